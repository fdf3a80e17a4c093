#ifndef QUORVANE_BASE_TIME_ACCOUNTING_H_
#define QUORVANE_BASE_TIME_ACCOUNTING_H_

// Recomputes NowMinute (plus 1440 once the clock has passed midnight since
// the door started), MinutesInDoor, MinutesUsed (since the logon, across
// midnight) and MinutesLeftNow (MinutesLeft - TimeAdjust - MinutesInDoor,
// never below 0) from the clock.
void RecomputeTime();

#endif  // QUORVANE_BASE_TIME_ACCOUNTING_H_
