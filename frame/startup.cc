#include "frame/startup.h"

#include "dropfiles/dispatch.h"
#include "dropfiles/line_file.h"
#include "base/failure.h"
#include "base/time_and_files.h"
#include "frame/session_end.h"
#include "base/session_record.h"
#include "base/text.h"
#include "platform/platform.h"
#include "terminal/display.h"
#include "terminal/port.h"
#include "terminal/status_line.h"

namespace {

constexpr int16_t kConfigLocation = 10;
constexpr int kConfigLines = 6;  // lines 5 and 6 serve GTUSER.BBS sessions
constexpr int kDropPathLine = 1, kBbsNameLine = 2, kSysopFirstLine = 3,
              kSysopLastLine = 4, kFirstExtraLine = 5;

void LocalSetup() {
  SessionRecord& s = Session;
  s.UserName = "SysOp";
  s.FirstName = "SysOp";
  s.MinutesLeft = 999;
  s.TimesOn = 1;
  s.BbsName = "Local";
  s.ComPort = 1;
  s.LocalMode = 1;
  s.NodeNumber = 1;
  s.ScreenOn = -1;
  s.LoginTime = ClockHhMm();
  s.LoginMinute = HhMmToMinutes(s.LoginTime);
  std::string date = ClockDate();  // mm-dd-yyyy
  s.LastCallDate = date.substr(0, 2) + date.substr(3, 2) + date.substr(8, 2);
  s.ConnectBaud = "LOCAL";
  s.LockedBaud = "LOCAL";
  s.AnsiOn = -1;
  s.ColorOn = -1;
}

[[noreturn]] void NoConfiguration() {
  platform::TheSystem().LogLine(
      "quorvane: no configuration file named on the command line",
      platform::System::kLineNotKnown);
  ShowErrorBanner("#");
  platform::TheScreen().Print("No Configuration file has been specified!");
  PauseForKey(5);
  throw ProgramEnd{};
}

std::string ReplaceFirst(const std::string& s, const std::string& what,
                         const std::string& with) {
  size_t at = s.find(what);
  if (at == std::string::npos) return s;
  return s.substr(0, at) + with + s.substr(at + what.size());
}

}  // namespace

std::string OpeningTheLine() {
  int16_t port = Session.ComPort;
  std::string name = platform::TheLine().NameOf(port);
  std::string words = "open the caller's line";
  if (port > 0) words += " COM" + Decimal(port);
  return name.empty() ? words : words + " (" + name + ")";
}

void ReadSession(SessionReading* read) {
  SessionRecord& s = Session;
  platform::System& system = platform::TheSystem();
  SessionReading& reading = *read;

  s.TimeAdjust = 0;
  s.Crlf = "\r\n";
  s.StartMinute = ClockMinuteOfDay();
  s.LastKeyTime = SecondsOfDay();

  std::string tail = TrimLeft(UpperCase(system.CommandTail()));
  size_t slash = tail.find('/');
  if (slash != std::string::npos) {
    s.IrqNumber = Contains(tail, "%IRQ%") ? IntValue(system.GetEnv("IRQ"))
                                          : IntValue(tail.substr(slash + 1, 1));
  }
  std::string config_path = tail;
  size_t blank = tail.find(' ');
  if (blank != std::string::npos) config_path = tail.substr(0, blank + 1);

  if (LocalCommandTail()) {
    LocalSetup();
  } else {
    config_path = TrimBlanks(config_path);
    if (config_path.empty()) NoConfiguration();
    reading.config_path = config_path;
    LineTable& config = reading.config;
    {
      Trap trap(kConfigLocation);
      Doing doing("read the configuration file " + config_path);
      Trapped([&] {
        config = ReadLineFile(config_path, kConfigLines, AtEnd::kStop,
                              Blanks::kKeep);
        if (config.count() < kSysopLastLine) Fail(62);
      });
    }
    std::string drop = UpperCase(TrimBlanks(config[kDropPathLine]));
    if (Contains(drop, "%PCBDRIVE%")) {
      drop = ReplaceFirst(drop, "%PCBDRIVE%", system.GetEnv("PCBDRIVE"));
    }
    if (Contains(drop, "%PCBDIR%")) {
      drop = ReplaceFirst(drop, "%PCBDIR%", system.GetEnv("PCBDIR"));
    }
    s.DropPath = drop;
    s.BbsName = TrimBlanks(config[kBbsNameLine]);
    s.SysopFirstName = TrimBlanks(config[kSysopFirstLine]);
    s.SysopLastName = TrimBlanks(config[kSysopLastLine]);
    s.SysopName = s.SysopFirstName + " " + s.SysopLastName;
    SelectDropReader(config, kFirstExtraLine);
  }

  if (s.FirstName.empty()) {
    size_t space = s.UserName.find(' ');
    if (space != std::string::npos) s.FirstName = s.UserName.substr(0, space);
  }
  s.LocalMode = s.ConnectBaud == "LOCAL" ? 1 : 0;
  // BBS packages write a local logon into the drop file for a door they
  // run with the caller on its standard input and output: a drop file's
  // "local" is the sysop's own session only when nobody can be there.
  reading.local_by_drop_file = s.LocalMode == 1 && !LocalCommandTail();
  if (reading.local_by_drop_file && system.StandardInputIsLine()) {
    platform::TheLine().Redirect("stdio", false);
    s.LocalMode = 0;
    reading.caller_on_stdio = true;
  }
}

void StartSession() {
  SessionRecord& s = Session;

  int16_t major = 0, minor = 0;
  DosVersion(major, minor);
  if (major < 3) {
    platform::Screen& screen = platform::TheScreen();
    screen.SetWindow(1, platform::Screen::kRows);
    screen.Clear();
    screen.Print("\r\nThis program requires the use of DOS 3.x and above!!\r\n");
    screen.SetWindow(1, platform::Screen::kRows);
    PauseForKey(5);
    EndSession("N");
  }

  SessionReading reading;
  ReadSession(&reading);
  bool local_by_drop_file = reading.local_by_drop_file;
  StatusLine(1);
  platform::Console& console = platform::TheConsole();
  if (s.LocalMode != 1) {
    // A send the caller's line holds gives up when the caller's time is
    // out (and, once the session ends, after a bounded wait).
    platform::TheLine().SetHoldCheck(&HeldSendGivesUp);
    try {
      Doing doing(OpeningTheLine());
      PortOpen(s.ComPort, s.IrqNumber, 8, 0, 0, 3);
    } catch (const FailureReport&) {
      // A line that cannot be opened is nobody's terminal: the sysop sees
      // why the door ends.
      console.LineKnown(platform::Console::kLineUnopened);
      throw;
    }
    s.CarrierWatch = true;
  }
  // Only now is it known where the caller is: the sysop's console is chosen
  // so that it is never the caller's line. A drop file that calls the
  // session local is no proof that nobody is on standard input and output;
  // only LOCAL on the command line is the sysop's own session.
  int line_fd = platform::TheLine().PollFd();
  if (s.LocalMode == 1) {
    line_fd = local_by_drop_file ? platform::Console::kNoLineNamed
                                 : platform::Console::kNoLine;
  }
  console.LineKnown(line_fd);
  ClearScreen(0);
}
