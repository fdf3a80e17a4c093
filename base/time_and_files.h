#ifndef QUORVANE_BASE_TIME_AND_FILES_H_
#define QUORVANE_BASE_TIME_AND_FILES_H_

#include <cstdint>
#include <string>

// The clock, pause and file-test helpers every part of the door shares.
//
// Everything the door counts with (time used and left, the keyboard
// time-out, wait limits, pauses, the oracle's timer, chat minutes) reads the
// steady time of day (Clock::SteadyNow): the wall clock as it was when the
// door first looked, moved on by the real time passed. A change of the wall
// clock during a session (summer time, set by hand, an NTP step) therefore
// neither ends it nor charges the caller for it, and midnight still comes
// when the real time reaches it. What the door shows and writes as a clock
// or date (status line, chat banner, error log, drop files) is the wall
// clock.

// The steady time of day as whole seconds since midnight, 0 to 86399, from
// one reading.
int32_t SecondsOfDay();
// "hh:mm:ss" and "mm-dd-yyyy" of the wall clock now.
std::string ClockTime();
std::string ClockDate();
// hours x 60 + minutes of the steady time of day.
int16_t ClockMinuteOfDay();
// The single-precision timer: steady seconds since midnight in whole BIOS
// ticks.
float Timer();

// Pauses for n x 18 changes of the BIOS tick count (the first one partial),
// about n seconds, by sleeping. Nothing is served meanwhile: no keys, no
// carrier check. n <= 0 returns at once.
void Delay(int n);

// Pauses up to `seconds`; a key on the local keyboard ends it early (and is
// taken). Used by the start-up and error stops.
void PauseForKey(int seconds);

// -1 when a file of that name (the whole path, however long) can be opened
// for reading, else 0. An empty name gives 0 without touching the disk.
int16_t FileExists(const std::string& name);

// The operating system's version; a major version 0 counts as 1.0.
void DosVersion(int16_t& major, int16_t& minor);

#endif  // QUORVANE_BASE_TIME_AND_FILES_H_
