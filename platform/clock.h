#ifndef QUORVANE_PLATFORM_CLOCK_H_
#define QUORVANE_PLATFORM_CLOCK_H_

#include <cstdint>
#include <string>

namespace platform {

// One reading of the wall clock, in the local time zone.
struct ClockReading {
  int year = 0, month = 0, day = 0;      // calendar date, month and day 1-based
  int hour = 0, minute = 0, second = 0;  // time of day, 24-hour
  int microsecond = 0;                   // 0 to 999999 within the second
  // How far the local time zone is ahead of UTC at this reading, in
  // seconds (negative west of Greenwich); 0 for a clock that knows none.
  int utc_offset_seconds = 0;
};

// The door's clock. Production reads the system clock; tests use FakeClock,
// which only moves when the test (or a sleep) moves it.
class Clock {
 public:
  virtual ~Clock() = default;
  // The wall clock: what the sysop's clock shows now. It may jump (summer
  // time, a clock set by hand or stepped by NTP).
  virtual ClockReading Now() = 0;
  // Seconds on a clock that moves only with the real time passed and never
  // jumps with the wall clock; only differences between readings mean
  // anything.
  virtual double Monotonic() = 0;
  // Blocks the calling thread for about `seconds` (never spins). A fake
  // clock advances itself by that amount instead.
  virtual void Sleep(double seconds) = 0;

  // The time of day the door counts with: the wall clock as it read at the
  // first call, moved on by the real time passed since (Monotonic). It
  // crosses midnight when the real time does; a later change of the wall
  // clock never moves it. While the wall clock does not jump, it reads as
  // Now does.
  ClockReading SteadyNow();

 protected:
  // The next SteadyNow starts again from the wall clock (a fake clock that a
  // test sets).
  void ForgetAnchor() { anchored_ = false; }

 private:
  bool anchored_ = false;
  int64_t anchor_wall_ = 0;  // microseconds since 1970-01-01 00:00 local
  double anchor_mono_ = 0;
};

// Days from 1970-01-01 to the given date of the proleptic Gregorian
// calendar (negative before it), and back.
int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(int64_t days, int* year, int* month, int* day);
// A reading as microseconds since 1970-01-01 00:00 of its own (local)
// calendar, and back.
int64_t LocalMicrosOf(const ClockReading& r);
ClockReading ReadingAtMicros(int64_t local_micros);

// "hh:mm:ss", the time of day as the door shows and logs it.
std::string TimeText(const ClockReading& r);
// "mm-dd-yyyy", the date as the door shows and logs it.
std::string DateText(const ClockReading& r);
// hours x 3600 + minutes x 60 + seconds: 0 to 86399.
int32_t SecondsOfDayOf(const ClockReading& r);
// The PC timer: seconds since midnight in single precision with the
// resolution of one BIOS tick (1/18.2 second).
float TimerOf(const ClockReading& r);
// The BIOS tick count: seconds since midnight x 1193180/65536, whole ticks,
// 0 to 1573039.
int32_t TicksOf(const ClockReading& r);
// Seconds since midnight (with fraction) at which tick number `tick` begins.
double TickStart(int32_t tick);

}  // namespace platform

#endif  // QUORVANE_PLATFORM_CLOCK_H_
