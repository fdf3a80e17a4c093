/*
 * Resets the session record once the fake platform member has been constructed.
 */
#include "testing/door_test.h"

#include "base/session_record.h"

DoorTest::DoorTest() { ResetSession(); }
