#include "platform/clock.h"

#include <cmath>

namespace platform {

namespace {

constexpr double kTicksPerSecond = 1193180.0 / 65536.0;

// The last `digits` decimal digits of `n` (0 or more), zero-padded, at
// `out`. The status line asks for the time after every text the door shows:
// this is what printf's %02d would give, without its cost.
void PutDigits(char* out, int n, int digits) {
  if (n < 0) n = -n;
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + n % 10);
    n /= 10;
  }
}

}  // namespace

std::string TimeText(const ClockReading& r) {
  char buf[8] = {0, 0, ':', 0, 0, ':', 0, 0};
  PutDigits(buf, r.hour % 100, 2);
  PutDigits(buf + 3, r.minute % 100, 2);
  PutDigits(buf + 6, r.second % 100, 2);
  return std::string(buf, sizeof buf);
}

std::string DateText(const ClockReading& r) {
  char buf[10] = {0, 0, '-', 0, 0, '-', 0, 0, 0, 0};
  PutDigits(buf, r.month % 100, 2);
  PutDigits(buf + 3, r.day % 100, 2);
  PutDigits(buf + 6, r.year % 10000, 4);
  return std::string(buf, sizeof buf);
}

int32_t SecondsOfDayOf(const ClockReading& r) {
  return r.hour * 3600 + r.minute * 60 + r.second;
}

int32_t TicksOf(const ClockReading& r) {
  double seconds = SecondsOfDayOf(r) + r.microsecond / 1e6;
  return static_cast<int32_t>(std::floor(seconds * kTicksPerSecond));
}

double TickStart(int32_t tick) { return tick / kTicksPerSecond; }

int64_t DaysFromCivil(int year, int month, int day) {
  int64_t y = month <= 2 ? year - 1 : year;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t days, int* year, int* month, int* day) {
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t doe = days - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  *month = m;
  *day = d;
}

int64_t LocalMicrosOf(const ClockReading& r) {
  int64_t seconds = DaysFromCivil(r.year, r.month, r.day) * 86400 +
                    SecondsOfDayOf(r);
  return seconds * 1000000 + r.microsecond;
}

ClockReading ReadingAtMicros(int64_t local_micros) {
  constexpr int64_t kMicrosPerDay = 86400LL * 1000000;
  int64_t days = local_micros / kMicrosPerDay;
  int64_t rest = local_micros % kMicrosPerDay;
  if (rest < 0) {
    rest += kMicrosPerDay;
    --days;
  }
  int64_t sod = rest / 1000000;
  ClockReading r;
  CivilFromDays(days, &r.year, &r.month, &r.day);
  r.hour = static_cast<int>(sod / 3600);
  r.minute = static_cast<int>(sod / 60 % 60);
  r.second = static_cast<int>(sod % 60);
  r.microsecond = static_cast<int>(rest % 1000000);
  return r;
}

ClockReading Clock::SteadyNow() {
  if (!anchored_) {
    anchor_wall_ = LocalMicrosOf(Now());
    anchor_mono_ = Monotonic();
    anchored_ = true;
  }
  int64_t passed = std::llround((Monotonic() - anchor_mono_) * 1e6);
  return ReadingAtMicros(anchor_wall_ + passed);
}

float TimerOf(const ClockReading& r) {
  return static_cast<float>(TickStart(TicksOf(r)));
}

}  // namespace platform
