#include "platform/clock_posix.h"

#include <errno.h>
#include <sys/time.h>
#include <time.h>

namespace platform {

ClockReading SystemClock::Now() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm tm;
  time_t t = tv.tv_sec;
  localtime_r(&t, &tm);
  ClockReading r;
  r.year = tm.tm_year + 1900;
  r.month = tm.tm_mon + 1;
  r.day = tm.tm_mday;
  r.hour = tm.tm_hour;
  r.minute = tm.tm_min;
  r.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  r.microsecond = static_cast<int>(tv.tv_usec);
  r.utc_offset_seconds = static_cast<int>(tm.tm_gmtoff);
  return r;
}

double SystemClock::Monotonic() {
  // CLOCK_BOOTTIME counts a suspend of the machine too: that is real time
  // the caller spent in the door as well.
  struct timespec ts;
  if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) {
    clock_gettime(CLOCK_MONOTONIC, &ts);
  }
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

void SystemClock::Sleep(double seconds) {
  if (seconds <= 0) return;
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>((seconds - ts.tv_sec) * 1e9);
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
