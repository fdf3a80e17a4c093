/*
 * Turns a key code from the local keyboard into a change of the Session record and redraws the
 * status rows through StatusLine or SysopHelp. A chat nests inside line input: GetInput hands a
 * key to SysopKey, F10 opens Chat, and Chat calls GetInput in turn, whose sysop keys come back
 * here. ESC then ends the inner input and, through Session.InputLine, the chat loop.
 * Session.ChatActive keeps a second chat from opening inside the first.
 */
#include "terminal/sysop_keys.h"

#include <cstdint>
#include <limits>

#include "base/time_and_files.h"
#include "frame/session_end.h"
#include "base/session_record.h"
#include "base/text.h"
#include "frame/time_watch.h"
#include "platform/platform.h"
#include "terminal/display.h"
#include "terminal/input.h"
#include "terminal/status_line.h"

namespace {

// A multiple of 256 keeps these codes apart from plain characters such as ESC, 27; constexpr lets
// them be case labels.
constexpr int32_t ExtendedCode(char scan) { return 256 * scan; }
constexpr int32_t kEscape = 27;

// The sysop's adjustments stop at the range of their fields instead of
// wrapping round (a caller granted the most time must not lose it all on one
// more key).
template <typename T>
T Stepped(T value, int64_t step) {
  // Added in 64 bits so that the sum itself cannot overflow before the range check: an int16_t at
  // -32766 stepped by -5 gives -32771 and comes back as -32768.
  int64_t next = static_cast<int64_t>(value) + step;
  if (next > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
  if (next < std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
  return static_cast<T>(next);
}

void Toggle(int16_t& flag) { flag = flag == -1 ? 0 : -1; }

void ToggleShown(int16_t& flag) {
  Toggle(flag);
  // With the flag at 0 SysopHelp takes its showing branch, so the legend appears, or stays up,
  // with the new mark.
  Session.HelpShown = 0;
  SysopHelp();
}

void TogglePcbFlag(const char* letter) {
  if (IsPcboardKind(Session.DropKind)) {
    Session.PcbSysopFlag = Session.PcbSysopFlag == letter ? " " : letter;
  }
  if (Session.ScreenOn == -1) StatusLine(1);
}

void Shell() {
  NewLines(1);
  ShowText("Sysop has exited to DOS ...", 12, 0, 0, 0, 0, 0, 1, 0, 0);
  NewLines(1);
  platform::Screen& screen = platform::TheScreen();
  screen.SetWindow(1, platform::Screen::kRows);
  screen.Clear();
  platform::TheConsole().Present(screen);
  platform::TheConsole().RunShell();
  screen.Clear();
  Session.LastKeyTime = SecondsOfDay();
  ClearScreen(0);
  NewLines(2);
  ShowText("I'm back. Thanks for waiting!", 11, 0, 0, 0, 0, 0, 1, 1, 0);
  NewLines(1);
  ShowText("Press ENTER to continue", 11, 0, 0, 0, 0, 0, 1, 1, 0);
}

void LocalDisplay() {
  platform::Screen& screen = platform::TheScreen();
  if (Session.ScreenOn == 0) {
    Session.ScreenOn = -1;
    screen.SetWindow(1, platform::Screen::kRows);
    PaintStatusRows();
    screen.SetColor(7, 0);
    screen.SetWindow(1, 23);
    screen.Locate(1, 1);
    screen.SetCursorVisible(true);
    StatusLine(1);
  } else {
    Session.ScreenOn = 0;
    screen.SetWindow(1, platform::Screen::kRows);
    screen.SetColor(7, 0);
    screen.Locate(1, 1);
    screen.SetCursorVisible(false);
    screen.Clear();
  }
}

void Chat() {
  SessionRecord& s = Session;
  platform::Screen& screen = platform::TheScreen();
  s.LastKeyTime = SecondsOfDay();
  int16_t screen_was = s.ScreenOn;
  // Turned on for the chat even when the sysop had it off. The earlier value comes back at the
  // end, whatever F9 did meanwhile.
  s.ScreenOn = -1;
  ClearScreen(0);
  ShowText("Sysop CHAT active at " + LeftPart(ClockTime(), 5), 15, 0, 0, 0,
           s.CursorRow, s.CursorCol, 1, 0, 0);
  int start = ClockMinuteOfDay();
  // Must be 1 before the loop: SysopKey stores the ESC that ends it only during an active chat.
  s.ChatActive = 1;
  s.CursorRow = 3;
  s.CursorCol = 1;
  screen.Locate(s.CursorRow, s.CursorCol);
  while (s.InputLine != "\x1b") {
    GetInput(0, 0, 10, 0);
    screen.Locate(s.CursorRow, s.CursorCol);
  }
  // Emptied so that the input which F10 interrupted does not find the ESC as its line.
  s.InputLine = "";
  s.LastKeyTime = SecondsOfDay();
  int32_t last_key = s.LastKeyTime;
  CheckTime(last_key);
  NewLines(2);
  ShowText("Sysop CHAT ended at " + LeftPart(ClockTime(), 5), 15, 0, 0, 0,
           s.CursorRow, s.CursorCol, 1, 0, 0);
  int minutes = ClockMinuteOfDay() - start;
  // Past midnight the difference is negative: 23:58 to 00:03 is 3 - 1438 = -1435, and 1440 more
  // gives 5. A negative TimeAdjust means time granted, so the minutes are subtracted from it.
  if (minutes < 0) minutes += 1440;
  s.TimeAdjust = Stepped(s.TimeAdjust, -minutes);
  StatusLine(2);
  s.ChatActive = 0;
  s.ScreenOn = screen_was;
  if (s.ScreenOn == 0) {
    screen.SetColor(7, 0);
    screen.SetWindow(1, platform::Screen::kRows);
    screen.Clear();
  }
}

}  // namespace

bool SysopKey(int32_t code) {
  using namespace platform::keys;
  SessionRecord& s = Session;
  switch (code) {
    case ExtendedCode(kUp):
      s.TimeAdjust = Stepped(s.TimeAdjust, -5);
      StatusLine(2);
      break;
    case ExtendedCode(kDown):
      s.TimeAdjust = Stepped(s.TimeAdjust, 5);
      StatusLine(2);
      break;
    case ExtendedCode(kRight):
      s.SecurityLevel = Stepped(s.SecurityLevel, 1);
      // The level is not one of the time fields, so mode 2 would leave the old one on the screen.
      StatusLine(1);
      break;
    case ExtendedCode(kLeft):
      s.SecurityLevel = Stepped(s.SecurityLevel, -1);
      StatusLine(1);
      break;
    case ExtendedCode(kHome): SysopHelp(); break;
    case ExtendedCode(kF3): ToggleShown(s.PrinterOn); break;
    case ExtendedCode(kF4): ToggleShown(s.PageBell); break;
    case ExtendedCode(kF5): Shell(); break;
    case ExtendedCode(kF7): ToggleShown(s.CallerAlarm); break;
    case ExtendedCode(kF8): EndSession("Y");
    case ExtendedCode(kF9): LocalDisplay(); break;
    case ExtendedCode(kF10):
      if (s.ChatActive != 1) Chat();
      break;
    case ExtendedCode(kAltX): TogglePcbFlag("X"); break;
    case ExtendedCode(kAltN): TogglePcbFlag("N"); break;
    case kEscape:
      if (s.ChatActive == 1) {
        s.InputLine = "\x1b";
        return true;
      }
      break;
    default: break;
  }
  return false;
}
