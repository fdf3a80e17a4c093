#include "frame/session_end.h"

#include <cmath>
#include <sstream>

#include "dropfiles/dispatch.h"
#include "base/failure.h"
#include "base/session_record.h"
#include "base/text.h"
#include "base/time_accounting.h"
#include "platform/platform.h"
#include "terminal/display.h"
#include "terminal/port.h"

namespace {

// (80 - L) / 2 rounded half to even, with L counted as at most 78.
std::string LeadingBlanks(const std::string& visible) {
  int length = static_cast<int>(visible.size());
  if (length > 78) length = 78;
  int blanks = static_cast<int>(std::nearbyint((80 - length) / 2.0));
  return std::string(static_cast<size_t>(blanks), ' ');
}

void Goodbye() {
  SessionRecord& s = Session;
  NewLines(1);
  std::string thanks = "Thank you for using ^" + s.DoorName + "^";
  if (s.AnsiOn == -1) {
    ShowText(thanks, 14, 0, 0, 0, 0, 0, 1, 1, 0);
  } else {
    ShowText(LeadingBlanks("Thank you for using " + s.DoorName) + thanks, 14,
             0, 0, 0, 0, 0, 1, 0, 0);
  }
  NewLines(1);
  std::string bbs = TrimBlanks(s.BbsName);
  std::string reload = "Please wait while |" + bbs + "| reloads.";
  if (s.AnsiOn == -1) {
    ShowText(reload, 11, 0, 0, 0, 0, 0, 0, 1, 0);
  } else {
    ShowText(LeadingBlanks("Please wait while " + bbs + " reloads.") + reload,
             11, 0, 0, 0, 0, 0, 0, 0, 0);
  }
  ShowText(" ", 15, 0, 0, 0, 0, 0, 1, 0, 0);
}

}  // namespace

bool HeldSendGivesUp() {
  SessionRecord& s = Session;
  if (s.Ending || s.EndAnnounced) {
    double now = platform::TheClock().Monotonic();
    if (s.GoodbyeHoldEnds < 0) s.GoodbyeHoldEnds = now + kGoodbyeHoldSeconds;
    return now >= s.GoodbyeHoldEnds;
  }
  RecomputeTime();
  return s.MinutesLeftNow < 2;
}

bool LocalCommandTail() {
  std::istringstream words(UpperCase(platform::TheSystem().CommandTail()));
  std::string word;
  while (words >> word) {
    if (word == "LOCAL") return true;
  }
  return false;
}

void EndSession(const std::string& mode) {
  Session.Ending = true;
  if (LocalCommandTail()) {
    platform::TheScreen().Print("\r\nReturning you to DOS\r\n");
  } else {
    if (UpperCase(mode) == "Y") Goodbye();
    WriteDropFile();
  }
  PortClose();
  throw ProgramEnd{};
}

void CarrierLost() {
  Session.Ending = true;
  if (Session.ScreenOn == -1) {
    ClearScreen(0);
    platform::Screen& screen = platform::TheScreen();
    screen.SetColor(12, 0);
    screen.Locate(10, 20);
    screen.Print("Carrier lost ...");
    screen.SetColor(11, 0);
    screen.Print(" Loading " + Session.BbsName + "\r\n");
  }
  EndSession("N");
}

void CarrierCheckpoint() {
  // At the local keyboard there is no carrier to watch, but SIGHUP or
  // SIGTERM (the sysop's terminal gone, the door killed) still end the
  // session the same way.
  bool watched = Session.CarrierWatch || Session.LocalMode == 1;
  if (watched && !Session.Ending && platform::CarrierEventRaised()) {
    CarrierLost();
  }
}
