#include "platform/clock.h"

#include <cmath>
#include <cstdio>

namespace platform {

namespace {
constexpr double kTicksPerSecond = 1193180.0 / 65536.0;
}

std::string TimeText(const ClockReading& r) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", r.hour % 100, r.minute % 100,
                r.second % 100);
  return buf;
}

std::string DateText(const ClockReading& r) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", r.month % 100, r.day % 100,
                r.year % 10000);
  return buf;
}

int32_t SecondsOfDayOf(const ClockReading& r) {
  return r.hour * 3600 + r.minute * 60 + r.second;
}

int32_t TicksOf(const ClockReading& r) {
  double seconds = SecondsOfDayOf(r) + r.microsecond / 1e6;
  return static_cast<int32_t>(std::floor(seconds * kTicksPerSecond));
}

double TickStart(int32_t tick) { return tick / kTicksPerSecond; }

float TimerOf(const ClockReading& r) {
  return static_cast<float>(TickStart(TicksOf(r)));
}

}  // namespace platform
