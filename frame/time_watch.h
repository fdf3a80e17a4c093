#ifndef QUORVANE_FRAME_TIME_WATCH_H_
#define QUORVANE_FRAME_TIME_WATCH_H_

#include <cstdint>
#include <string>

// The checks line input runs on every pass of its wait, in order: the
// keyboard time-out (idle longer than KeyTimeout seconds, which is raised to
// 300 when below 60), the time limit (MinutesLeftNow below 2), both ending
// the session with their message and the goodbye; then the local cursor is
// put back; then, while the caller has been idle 50-55 or 110-115 seconds in
// a remote session, the line is closed and opened again (a lost carrier then
// ends the session). `last_key` is a copy of LastKeyTime; a value below 1 is
// taken as now.
void CheckTime(int32_t& last_key);

// The keyboard time-out message for `seconds`: "Keyboard timeout after 4.0
// minutes . . ." for 240.
std::string KeyboardTimeoutText(int seconds);

#endif  // QUORVANE_FRAME_TIME_WATCH_H_
