/*
 * Derives the session's minute counts from the steady clock and the start, logon and allowance
 * fields already in Session.
 */
#include "base/time_accounting.h"

#include "base/time_and_files.h"
#include "base/session_record.h"

void RecomputeTime() {
  int now = ClockMinuteOfDay();
  // Started at 1430 and now 10: 1450, so 20 minutes in the door.
  if (now < Session.StartMinute) now += 1440;
  Session.NowMinute = static_cast<int16_t>(now);
  Session.MinutesInDoor = static_cast<int16_t>(now - Session.StartMinute);
  int used = now - Session.LoginMinute;
  // Logon at 1430 but door start after midnight, now 5: -1425 becomes 15.
  if (used < 0) used += 1440;
  Session.MinutesUsed = static_cast<int16_t>(used);
  int left = Session.MinutesLeft - Session.TimeAdjust - Session.MinutesInDoor;
  if (left < 1) left = 0;
  if (left > 32767) left = 32767;
  Session.MinutesLeftNow = static_cast<int16_t>(left);
}
