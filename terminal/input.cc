#include "terminal/input.h"

#include <cmath>
#include <cstdlib>

#include "base/time_and_files.h"
#include "frame/session_end.h"
#include "base/session_record.h"
#include "frame/time_watch.h"
#include "platform/platform.h"
#include "terminal/display.h"
#include "terminal/port.h"
#include "terminal/status_line.h"
#include "terminal/sysop_keys.h"

namespace {

constexpr int32_t kDay = 86400;

int32_t SinceMidnightDiff(int32_t later, int32_t earlier) {
  int32_t d = later - earlier;
  return d < 0 ? d + kDay : d;
}

bool IsPrintable(const std::string& key) {
  if (key.size() != 1) return false;
  unsigned char c = static_cast<unsigned char>(key[0]);
  return c >= 32;
}

void EndLine() {
  if (Session.NoNewline == 1) {
    Session.NoNewline = 0;
    return;
  }
  NewLines(1);
}

void Echo(const std::string& text, int16_t fore, int16_t back, int16_t row,
          int16_t col) {
  Session.RawText = 1;
  ShowText(text, fore, back, 0, 0, row, col, 0, 0, 0);
}

// Moves a last word that reached the right margin to the next line. Returns
// true when it did (the line then ends without a line end).
bool WrapWord(int16_t fore, int16_t back) {
  SessionRecord& s = Session;
  if (s.CursorCol < 80) return false;
  size_t space = s.InputLine.rfind(' ');
  if (space == std::string::npos) return false;
  std::string word = s.InputLine.substr(space + 1);
  s.CursorCol = static_cast<int16_t>(s.CursorCol - word.size());
  Echo(std::string(word.size(), ' '), fore, back, s.CursorRow, s.CursorCol);
  NewLines(1);
  Echo(word, fore, back, s.CursorRow, s.CursorCol);
  return true;
}

void Wait(int32_t entry, int32_t waitLimit) {
  platform::ClockReading now = platform::TheClock().SteadyNow();
  double seconds = platform::SecondsOfDayOf(now) + now.microsecond / 1e6;
  double wait = SecondsToNextDue(seconds, Session.LastKeyTime, entry, waitLimit);
  platform::Line& line = platform::TheLine();
  if (Session.LocalMode == 0 && Session.PortOpened &&
      line.NeedsCarrierPolling() && wait > 1.0) {
    wait = 1.0 - now.microsecond / 1e6 + 0.001;
  }
  platform::Console& console = platform::TheConsole();
  console.Present(platform::TheScreen());
  int line_fd = Session.LocalMode == 0 && Session.PortOpened ? line.PollFd() : -1;
  if (!platform::TheSystem().WaitForInput(line_fd, console.KeyFd(), wait))
    console.KeyFdQuiet();
}

}  // namespace

int32_t KeyCode(const std::string& key) {
  int32_t first = key.empty() ? 0 : static_cast<unsigned char>(key[0]);
  int32_t second = key.size() < 2 ? 0 : static_cast<unsigned char>(key[1]);
  return first + 256 * second;
}

double SecondsToNextDue(double now, int32_t last_key, int32_t entry,
                        int32_t waitLimit) {
  int32_t second = static_cast<int32_t>(std::floor(now));
  double fraction = now - second;
  int32_t keytimeout = Session.KeyTimeout < 60 ? 300 : Session.KeyTimeout;
  // Candidate seconds of the day, each as a distance from this second.
  int32_t best = 30 - second % 30;
  auto consider = [&](int32_t at) {
    int32_t d = SinceMidnightDiff(((at % kDay) + kDay) % kDay, second);
    if (d > 0 && d < best) best = d;
  };
  consider(second + (181 - second % 181));
  consider(last_key + keytimeout + 1);
  // Every second of the line refresh windows is due: the refresh repeats
  // for as long as the caller stays idle inside one.
  for (int32_t idle = 50; idle <= 55; ++idle) consider(last_key + idle);
  for (int32_t idle = 110; idle <= 115; ++idle) consider(last_key + idle);
  if (waitLimit != 0) consider(entry + std::abs(waitLimit) + 1);
  return best - fraction + 0.001;
}

void GetInput(int16_t maxLen, int32_t waitLimit, int16_t foreColor,
              int16_t backColor) {
  SessionRecord& s = Session;
  platform::Screen& screen = platform::TheScreen();
  platform::Console& console = platform::TheConsole();
  screen.SetCursorVisible(true);
  s.InputLine = "";
  if (!s.IdleCarried) s.LastKeyTime = SecondsOfDay();
  s.IdleCarried = false;
  int32_t entry = SecondsOfDay();

  for (;;) {
    int32_t now = SecondsOfDay();
    if (now % 30 == 0) {
      StatusLine(2);
    } else if (now % 181 == 0) {
      StatusLine(1);
    }
    if (s.LocalMode == 0 && PortCarrierLost() != 0) CarrierLost();
    CarrierCheckpoint();
    int32_t last_key = s.LastKeyTime;
    CheckTime(last_key);

    std::string remote;
    if (s.LocalMode == 0) {
      int16_t c = PortReadKey();
      if (c != 0) remote = std::string(1, static_cast<char>(c));
    }
    std::string local = console.ReadKey();

    // A DEL from the caller is the Backspace key of Linux terminals.
    if (remote == "\x7f") remote = "\b";
    if (remote == "\b" || local == "\b") {
      if (!s.InputLine.empty()) {
        // The tracked position follows the caller's cursor back whether or
        // not the local screen shows it.
        if (s.ScreenOn == -1) {
          LocalBackspace(s.CursorRow, s.CursorCol);
        } else {
          CellBefore(s.CursorRow, s.CursorCol);
        }
        if (s.LocalMode == 0) PortSend("\b \b");
        s.InputLine.pop_back();
        screen.Locate(s.CursorRow, s.CursorCol);
        screen.SetCursorVisible(true);
      }
    } else if (remote == "\r" || local == "\r") {
      EndLine();
      return;
    } else if (IsPrintable(local) || IsPrintable(remote)) {
      std::string key = IsPrintable(local) ? local : remote;
      if (static_cast<unsigned char>(key[0]) <= 127) {
        s.LastKeyTime = SecondsOfDay();
        Echo(key, foreColor, backColor, 0, 0);
        s.InputLine += key;
        if (WrapWord(foreColor, backColor)) return;
        if (maxLen > 0 && static_cast<int>(s.InputLine.size()) >= maxLen) {
          EndLine();
          return;
        }
      }
    }

    if (!local.empty()) {
      s.LastKeyTime = SecondsOfDay();
      if (SysopKey(KeyCode(local))) return;
    }

    if (waitLimit != 0 &&
        SinceMidnightDiff(SecondsOfDay(), entry) > std::abs(waitLimit)) {
      s.InputLine = "-1";
      s.IdleCarried = true;
      return;
    }
    // A NUL or an escape sequence from the caller reads as nothing: look
    // again before sleeping.
    if (remote.empty() && local.empty() &&
        !(s.LocalMode == 0 && PortCharReady() != 0)) {
      Wait(entry, waitLimit);
    }
  }
}
