#include "base/time_and_files.h"

#include "platform/platform.h"

int32_t SecondsOfDay() {
  return platform::SecondsOfDayOf(platform::TheClock().SteadyNow());
}

std::string ClockTime() { return platform::TimeText(platform::TheClock().Now()); }

std::string ClockDate() { return platform::DateText(platform::TheClock().Now()); }

int16_t ClockMinuteOfDay() {
  platform::ClockReading r = platform::TheClock().SteadyNow();
  return static_cast<int16_t>(r.hour * 60 + r.minute);
}

float Timer() { return platform::TimerOf(platform::TheClock().SteadyNow()); }

void Delay(int n) {
  if (n <= 0) return;
  platform::Clock& clock = platform::TheClock();
  platform::TheConsole().Present(platform::TheScreen());
  // The pause ends when the tick count has changed 18n times: at the start
  // of tick (now + 18n). Sleep there at once (a sleep cut short goes on),
  // so a pause costs one wake-up, not one a tick. The count wraps at
  // midnight; counting days keeps the arithmetic straight.
  auto seconds = [](const platform::ClockReading& r) {
    return platform::SecondsOfDayOf(r) + r.microsecond / 1e6;
  };
  constexpr int32_t kTicksPerDay = 1573040;
  platform::ClockReading start = clock.SteadyNow();
  int64_t target = static_cast<int64_t>(platform::TicksOf(start)) + 18 * n;
  int day = 0;
  double previous = seconds(start);
  for (;;) {
    platform::ClockReading now = clock.SteadyNow();
    double sod = seconds(now);
    if (sod < previous) ++day;  // past midnight
    previous = sod;
    int64_t tick = platform::TicksOf(now) + static_cast<int64_t>(day) * kTicksPerDay;
    if (tick >= target) return;
    int64_t ticks_today = target - static_cast<int64_t>(day) * kTicksPerDay;
    double end = ticks_today >= kTicksPerDay
                     ? 86400.0 + platform::TickStart(static_cast<int32_t>(
                                     ticks_today - kTicksPerDay))
                     : platform::TickStart(static_cast<int32_t>(ticks_today));
    clock.Sleep(end - sod + 0.0005);
  }
}

void PauseForKey(int seconds) {
  platform::Console& console = platform::TheConsole();
  console.Present(platform::TheScreen());
  int32_t start = SecondsOfDay();
  for (;;) {
    if (!console.ReadKey().empty()) return;
    int32_t elapsed = SecondsOfDay() - start;
    if (elapsed < 0) elapsed += 86400;
    if (elapsed >= seconds) return;
    platform::TheSystem().WaitForInput(-1, console.KeyFd(), 1.0);
  }
}

int16_t FileExists(const std::string& name) {
  if (name.empty()) return 0;
  return platform::TheFiles().CanRead(name) ? -1 : 0;
}

void DosVersion(int16_t& major, int16_t& minor) {
  int ma = 0, mi = 0;
  platform::TheSystem().Version(&ma, &mi);
  if (ma == 0) {
    ma = 1;
    mi = 0;
  }
  major = static_cast<int16_t>(ma);
  minor = static_cast<int16_t>(mi);
}
