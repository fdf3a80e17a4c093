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
};

// The door's clock. Production reads the system clock; tests use FakeClock,
// which only moves when the test (or a sleep) moves it.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockReading Now() = 0;
  // Blocks the calling thread for about `seconds` (never spins). A fake
  // clock advances itself by that amount instead.
  virtual void Sleep(double seconds) = 0;
};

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
