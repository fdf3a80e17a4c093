#ifndef QUORVANE_TESTING_FAKE_CLOCK_H_
#define QUORVANE_TESTING_FAKE_CLOCK_H_

#include <functional>

#include "platform/clock.h"

namespace platform {

// A clock for tests: it starts at the time it is set to and moves only when
// Advance or Sleep is called. Crossing midnight rolls the date on.
class FakeClock : public Clock {
 public:
  FakeClock();
  // Sets the date and time; microseconds start at 0.
  void Set(int year, int month, int day, int hour, int minute, int second);
  void Advance(double seconds);
  ClockReading Now() override { return now_; }
  void Sleep(double seconds) override;
  // Seconds slept in total, so tests can measure pauses.
  double slept() const { return slept_; }
  // Called after every Sleep, with the time reached (tests feed keys or drop
  // the carrier at a given moment this way).
  std::function<void()> on_sleep;

 private:
  ClockReading now_;
  double slept_ = 0;
};

}  // namespace platform

#endif  // QUORVANE_TESTING_FAKE_CLOCK_H_
