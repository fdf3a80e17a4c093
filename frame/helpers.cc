#include "frame/helpers.h"

#include "platform/platform.h"

int32_t SecondsOfDay() {
  return platform::SecondsOfDayOf(platform::TheClock().Now());
}

std::string ClockTime() { return platform::TimeText(platform::TheClock().Now()); }

std::string ClockDate() { return platform::DateText(platform::TheClock().Now()); }

int16_t ClockMinuteOfDay() {
  platform::ClockReading r = platform::TheClock().Now();
  return static_cast<int16_t>(r.hour * 60 + r.minute);
}

float Timer() { return platform::TimerOf(platform::TheClock().Now()); }

void Delay(int n) {
  if (n <= 0) return;
  platform::Clock& clock = platform::TheClock();
  platform::TheConsole().Present(platform::TheScreen());
  int32_t last = platform::TicksOf(clock.Now());
  for (int changes = 0; changes < n * 18;) {
    platform::ClockReading now = clock.Now();
    int32_t tick = platform::TicksOf(now);
    if (tick != last) {
      last = tick;
      ++changes;
      continue;
    }
    // Sleep to the start of the next tick (a little past it, so one sleep
    // sees one change).
    double sod = platform::SecondsOfDayOf(now) + now.microsecond / 1e6;
    double wait = platform::TickStart(tick + 1) - sod;
    if (tick + 1 >= 1573040) wait = 86400.0 - sod;
    clock.Sleep(wait + 0.0005);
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
  return platform::TheFiles().CanRead(name.substr(0, 79)) ? -1 : 0;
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
