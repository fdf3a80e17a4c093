#ifndef QUORVANE_PLATFORM_CLOCK_POSIX_H_
#define QUORVANE_PLATFORM_CLOCK_POSIX_H_

#include "platform/clock.h"

namespace platform {

// The system clock in local time (TZ honoured), and the boot-time clock
// for the real time passed.
class SystemClock : public Clock {
 public:
  ClockReading Now() override;
  double Monotonic() override;
  void Sleep(double seconds) override;
};

}  // namespace platform

#endif  // QUORVANE_PLATFORM_CLOCK_POSIX_H_
