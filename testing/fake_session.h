#ifndef QUORVANE_TESTING_FAKE_SESSION_H_
#define QUORVANE_TESTING_FAKE_SESSION_H_

#include "testing/fake_platform.h"

// Puts Session in the state start-up leaves for a caller on the (fake)
// line: ANSI colour, local screen on, 60 minutes left from the fake clock's
// time, keyboard time-out 240, the line open and watched.
void StartFakeRemoteSession(platform::FakePlatform& fake);
// The same for the sysop at the local keyboard (no line).
void StartFakeLocalSession(platform::FakePlatform& fake);

#endif  // QUORVANE_TESTING_FAKE_SESSION_H_
