#include "testing/fake_clock.h"

#include <cmath>

namespace platform {

namespace {
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}
}  // namespace

FakeClock::FakeClock() { Set(2026, 12, 21, 12, 0, 0); }

void FakeClock::Set(int year, int month, int day, int hour, int minute,
                    int second) {
  now_ = ClockReading{year, month, day, hour, minute, second, 0};
}

void FakeClock::Advance(double seconds) {
  long long micros = static_cast<long long>(std::llround(seconds * 1e6));
  long long total = now_.microsecond + micros;
  long long whole = total / 1000000;
  now_.microsecond = static_cast<int>(total % 1000000);
  long long sod = SecondsOfDayOf(now_) + whole;
  while (sod >= 86400) {
    sod -= 86400;
    if (++now_.day > DaysInMonth(now_.year, now_.month)) {
      now_.day = 1;
      if (++now_.month > 12) {
        now_.month = 1;
        ++now_.year;
      }
    }
  }
  now_.hour = static_cast<int>(sod / 3600);
  now_.minute = static_cast<int>(sod / 60 % 60);
  now_.second = static_cast<int>(sod % 60);
}

void FakeClock::Sleep(double seconds) {
  if (seconds > 0) {
    Advance(seconds);
    slept_ += seconds;
  }
  if (on_sleep) on_sleep();
}

}  // namespace platform
