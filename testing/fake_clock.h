#ifndef QUORVANE_TESTING_FAKE_CLOCK_H_
#define QUORVANE_TESTING_FAKE_CLOCK_H_

#include <cstdint>
#include <functional>

#include "platform/clock.h"

namespace platform {

// A clock for tests: it starts at the time it is set to and moves only when
// Set, Advance, Sleep or ChangeWallClock is called. Crossing midnight rolls
// the date on.
class FakeClock : public Clock {
 public:
  FakeClock();
  // Time passes to this date and time (or back to it): the wall clock reads
  // it, the monotonic clock moves by the same amount, and the steady time of
  // day reads it too, whatever wall-clock changes came before. Microseconds
  // start at 0.
  void Set(int year, int month, int day, int hour, int minute, int second);
  // Real time passes: wall and monotonic clock move on together.
  void Advance(double seconds);
  // The wall clock alone moves by `seconds` (negative: back), as when summer
  // time begins or ends or the sysop sets the clock; the real time passed
  // does not change.
  void ChangeWallClock(double seconds);
  ClockReading Now() override { return now_; }
  double Monotonic() override { return monotonic_ / 1e6; }
  void Sleep(double seconds) override;
  // Seconds slept in total, so tests can measure pauses.
  double slept() const { return slept_; }
  // Called after every Sleep, with the time reached (tests feed keys or drop
  // the carrier at a given moment this way).
  std::function<void()> on_sleep;

 private:
  ClockReading now_;
  int64_t monotonic_ = 1000000000;  // microseconds
  double slept_ = 0;
};

}  // namespace platform

#endif  // QUORVANE_TESTING_FAKE_CLOCK_H_
