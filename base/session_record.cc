/*
 * Holds the one shared session record; a reset assigns a default-built one, so GoodbyeHoldEnds
 * returns to -1, not 0.
 */
#include "base/session_record.h"

SessionRecord Session;

void ResetSession() { Session = SessionRecord{}; }
