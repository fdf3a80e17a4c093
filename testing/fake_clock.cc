/*
 * Keeps a wall reading and a microsecond counter that move together, except in ChangeWallClock,
 * which shifts the wall reading alone.
 */
#include "testing/fake_clock.h"

#include <cmath>

namespace platform {

FakeClock::FakeClock() {
  now_ = ClockReading{2026, 12, 21, 12, 0, 0, 0};
}

void FakeClock::Set(int year, int month, int day, int hour, int minute,
                    int second) {
  ClockReading next{year, month, day, hour, minute, second, 0};
  // Taken before now_ is replaced: going from 12:00:00 to 12:00:05 adds 5000000, and an earlier
  // time subtracts.
  monotonic_ += LocalMicrosOf(next) - LocalMicrosOf(now_);
  now_ = next;
  ForgetAnchor();
}

void FakeClock::Advance(double seconds) {
  int64_t micros = std::llround(seconds * 1e6);
  monotonic_ += micros;
  now_ = ReadingAtMicros(LocalMicrosOf(now_) + micros);
}

void FakeClock::ChangeWallClock(double seconds) {
  now_ = ReadingAtMicros(LocalMicrosOf(now_) + std::llround(seconds * 1e6));
}

void FakeClock::Sleep(double seconds) {
  if (seconds > 0) {
    Advance(seconds);
    slept_ += seconds;
  }
  // Runs for a zero or negative sleep too, when no time has moved.
  if (on_sleep) on_sleep();
}

}  // namespace platform
