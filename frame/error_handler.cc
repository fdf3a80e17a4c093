#include "frame/error_handler.h"

#include "base/failure.h"
#include "base/pc_colors.h"
#include "base/time_and_files.h"
#include "base/session_record.h"
#include "base/text.h"
#include "frame/session_end.h"
#include "platform/platform.h"
#include "terminal/display.h"
#include "terminal/port.h"

namespace {

const char kErrorLog[] = "VLMRCH.ERR";

std::string Numbered(int n) {
  return (n < 0 ? "-" + Decimal(-static_cast<long long>(n))
                : " " + Decimal(n)) + " ";
}

}  // namespace

std::string ErrorLogLine(int code, int location, const std::string& date,
                         const std::string& time) {
  return "Velmarch: ERROR # " + Numbered(code) + " in Line" +
         Numbered(location) + " ON " + date + " AT " + time;
}

void ErrorHandler(int16_t code, int16_t location) {
  Session.Ending = true;
  platform::Screen& screen = platform::TheScreen();
  screen.SetColor(kLightGrey, kBlack);
  ShowErrorBanner(" ");
  screen.SetColor(kBlink + kLightRed, kBlack);
  screen.Print(MessageForCode(code));
  screen.SetColor(kWhite, kBlack);
  screen.Print("  Aborting.......\r\n");
  PauseForKey(2);
  // The log line is best effort: a full disk or a read-only directory must
  // not stop the door from releasing the line and ending.
  platform::TheFiles().Append(
      kErrorLog,
      ErrorLogLine(code, location, ClockDate(), ClockTime()) + "\r\n");
  PortClose();
  throw ProgramEnd{};
}

std::string FailureInWords(const FailureReport& failure) {
  std::string what = failure.doing.empty() ? "failed" : "cannot " + failure.doing;
  return "quorvane: " + what + ": " + WordsForCode(failure.code) +
         " (error " + Decimal(failure.code) + " at line " +
         Decimal(failure.location) + ")";
}

void LogForSysop(const std::string& line) {
  int line_fd = platform::System::kLineNotKnown;
  if (Session.PortOpened) {
    line_fd = platform::TheLine().PollFd();
  } else if (LocalCommandTail()) {
    line_fd = -1;  // the sysop's own session: no caller anywhere
  }
  platform::TheSystem().LogLine(line, line_fd);
}

namespace {

[[noreturn]] void Report(const FailureReport& failure) {
  LogForSysop(FailureInWords(failure));
  ErrorHandler(failure.code, failure.location);
}

}  // namespace

int RunDoor(void (*body)()) {
  try {
    try {
      body();
    } catch (const FailureReport& f) {
      Report(f);
    } catch (const ProgramEnd&) {
      throw;
    } catch (...) {
      // A library failure outside every trap.
      try {
        FailForCurrentException();
      } catch (const FailureReport& f) {
        Report(f);
      }
    }
  } catch (const ProgramEnd&) {
  }
  platform::TheConsole().Present(platform::TheScreen());
  return 0;
}
