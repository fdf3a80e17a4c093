// TRIBBS.SYS: 18 lines, "Y"/"N" flags, "0" as the speed of a local caller.
// Its lines are taken as the BBS wrote them, blanks and all; only the flags,
// the expert mode and the sysop's name are trimmed. All 18 lines are written
// back at the end.

#include <string>
#include <vector>

#include "dropfiles/line_file.h"
#include "dropfiles/readers.h"
#include "base/time_and_files.h"
#include "base/text.h"

namespace {

constexpr int16_t kReadLocation = 73, kWriteLocation = 9950;

enum TriBbsLine : int {
  kUserRecordLine = 1,
  kUserNameLine,
  kPasswordLine,
  kSecurityLine,
  kExpertLine,
  kAnsiLine,            // Y/N
  kMinutesLeftLine,
  kPhoneLine,
  kCityLine,
  kBirthDateLine,
  kNodeLine,
  kPortLine,            // a number
  kConnectBaudLine,     // "0" for a local caller
  kLockedBaudLine,      // "0" when the connection fixes it
  kLine15,
  kErrorCorrectedLine,  // Y/N
  kBbsNameLine,
  kSysopNameLine,
  kLineAfterLast
};
constexpr int kLines = kLineAfterLast - 1;
static_assert(kLines == 18, "TRIBBS.SYS has 18 lines");

constexpr char kLocalSpeed[] = "0";
constexpr char kLastCallDate[] = "01-01-80";  // the file has none


// A speed as the file holds it: "0" for a local caller.
std::string SpeedLine(const std::string& speed) {
  return speed == "LOCAL" ? kLocalSpeed : speed;
}

}  // namespace

void ReadTriBbs() {
  RunLineReader(kTriBbsKind, kReadLocation, [] {
    LineTable t = ReadLineFile(Session.DropPath, kLines, AtEnd::kStop,
                               Blanks::kKeep);
    Session.UserRecord = IntValue(t[kUserRecordLine]);
    Session.UserName = t[kUserNameLine];
    size_t space = Session.UserName.find(' ');
    if (space != std::string::npos) {
      Session.FirstName = Session.UserName.substr(0, space);
    }
    Session.Password = t[kPasswordLine];
    Session.SecurityLevel = LongValue(t[kSecurityLine]);
    Session.ExpertMode = TrimBlanks(t[kExpertLine]);
    Session.AnsiOn = YFlag(TrimBlanks(t[kAnsiLine])) ? -1 : 0;
    Session.MinutesLeft = IntValue(t[kMinutesLeftLine]);
    Session.HomePhone = t[kPhoneLine];
    Session.City = t[kCityLine];
    Session.BirthDate = t[kBirthDateLine];
    Session.NodeNumber = IntValue(t[kNodeLine]);
    Session.ComPort = IntValue(t[kPortLine]);
    Session.ConnectBaud = t[kConnectBaudLine];
    if (Session.ConnectBaud == kLocalSpeed) Session.ConnectBaud = "LOCAL";
    Session.LockedBaud = t[kLockedBaudLine];
    if (Session.LockedBaud == kLocalSpeed) {
      Session.LockedBaud = Session.ConnectBaud;
    }
    Session.TriLine15 = t[kLine15];
    Session.ErrorCorrected = YFlag(TrimBlanks(t[kErrorCorrectedLine])) ? -1 : 0;
    Session.DropBbsName = t[kBbsNameLine];
    Session.SysopName = TrimBlanks(t[kSysopNameLine]);

    Session.ScreenOn = -1;
    Session.LoginTime = ClockHhMm();
    Session.LoginMinute = HhMmToMinutes(Session.LoginTime);
    Session.TimesOn = 1;
    Session.LastCallDate = kLastCallDate;
  });
}

void WriteTriBbs() {
  RunWriter(kWriteLocation, [] {
    std::vector<std::string> lines(kLines);
    auto put = [&lines](int line, std::string value) {
      lines[line - 1] = std::move(value);
    };
    put(kUserRecordLine, Decimal(Session.UserRecord));
    put(kUserNameLine, Session.UserName);
    put(kPasswordLine, Session.Password);
    put(kSecurityLine, Decimal(Session.SecurityLevel));
    put(kExpertLine, Session.ExpertMode);
    put(kAnsiLine, YesNo(Session.AnsiOn == -1));
    put(kMinutesLeftLine, Decimal(Session.MinutesLeftNow));
    put(kPhoneLine, Session.HomePhone);
    put(kCityLine, Session.City);
    put(kBirthDateLine, Session.BirthDate);
    put(kNodeLine, Decimal(Session.NodeNumber));
    put(kPortLine, Decimal(Session.ComPort));
    put(kConnectBaudLine, SpeedLine(Session.ConnectBaud));
    put(kLockedBaudLine, SpeedLine(Session.LockedBaud));
    put(kLine15, Session.TriLine15);
    put(kErrorCorrectedLine, YesNo(Session.ErrorCorrected == -1));
    put(kBbsNameLine, Session.DropBbsName);
    put(kSysopNameLine, Session.SysopName);
    WriteLineFile(Session.DropPath, lines);
  });
}
