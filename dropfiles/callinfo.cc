// CALLINFO.BBS: up to 36 lines, the connection speed as a one-digit code.
// Older BBSes leave out the last six lines. Written back whole, always 36
// lines, with the caller's remaining time, the minutes used and the
// sysop's changes.

#include <string>
#include <vector>

#include "dropfiles/line_file.h"
#include "dropfiles/readers.h"
#include "base/text.h"

namespace {

constexpr int16_t kReadLocation = 20, kWriteLocation = 9917;

enum CallInfoLine : int {
  kUserNameLine = 1,
  kSpeedCodeLine,      // "0" to "5", see kSpeeds
  kCityLine,
  kSecurityLine,
  kMinutesLeftLine,
  kGraphicsLine,       // "COLOR" for ANSI colour
  kPasswordLine,
  kUserRecordLine,
  kMinutesUsedLine,
  kLine10,
  kLogonLine,          // starts with the logon time, HH:MM
  kConferencesLine,
  kFilesTodayLine,
  kDailyKLimitLine,
  kDailyKLine,
  kLine16,
  kHomePhoneLine,
  kLastCallLine,       // starts with the date of the last call, mm/dd/yy
  kExpertLine,
  kProtocolLine,
  kLastScanLine,
  kTimesOnLine,
  kPageLengthLine,
  kLine24,
  kUploadsLine,
  kDownloadsLine,
  kDataBitsLine,
  kLocalRemoteLine,    // "LOCAL" in any case for a local caller
  kPortLine,           // "COM1" to "COM4", a colon may follow; or "1" to "4"
  kBirthDateLine,
  // Lines that older BBSes leave out; each is taken only when not empty.
  kLockedBaudLine,
  kLine32,
  kModemTypeLine,      // holds "MNP" for an error-correcting connection
  kLine34,
  kNodeLine,
  kLine36,
  kLineAfterLast
};
constexpr int kLines = kLineAfterLast - 1;
static_assert(kLines == 36, "CALLINFO.BBS has up to 36 lines");

// The speed codes of line 2; a code's position is its digit.
const char* const kSpeeds[] = {"2400", "300", "1200", "9600", "19200",
                               "LOCAL"};
constexpr int kSpeedCount = sizeof kSpeeds / sizeof kSpeeds[0];

const char* const kPorts[] = {"COM1", "COM2", "COM3", "COM4"};

// The speed for a code; any other text as it is.
std::string SpeedOfCode(const std::string& code) {
  for (int i = 0; i < kSpeedCount; ++i) {
    if (code == Decimal(i)) return kSpeeds[i];
  }
  return code;
}

// The code for a speed; any other speed as it is.
std::string CodeOfSpeed(const std::string& speed) {
  for (int i = 0; i < kSpeedCount; ++i) {
    if (speed == kSpeeds[i]) return Decimal(i);
  }
  return speed;
}

// The port number of "COM1" to "COM4", "COM1:" to "COM4:" or a bare "1" to
// "4" (as Linux BBS packages write it), else 0.
int16_t PortNumber(const std::string& text) {
  for (int16_t port = 1; port <= 4; ++port) {
    std::string name = kPorts[port - 1];
    if (text == name || text == name + ":" || text == Decimal(port)) {
      return port;
    }
  }
  return 0;
}

// mm/dd/yy at the start of the line as mm-dd-yy.
std::string DashedDate(const std::string& line) {
  std::string date = LeftPart(line, 8);
  for (char& c : date) {
    if (c == '/') c = '-';
  }
  return date;
}

}  // namespace

void ReadCallInfo() {
  RunLineReader(kCallInfoKind, kReadLocation, [] {
    LineTable t = ReadLineFile(Session.DropPath, kLines, AtEnd::kStop,
                               Blanks::kTrim);
    Session.UserName = t[kUserNameLine];
    Session.ConnectBaud = SpeedOfCode(t[kSpeedCodeLine]);
    Session.City = t[kCityLine];
    Session.SecurityLevel = LongValue(t[kSecurityLine]);
    Session.MinutesLeft = IntValue(t[kMinutesLeftLine]);
    Session.GraphicsText = t[kGraphicsLine];
    Session.ColorOn = Session.GraphicsText == "COLOR" ? -1 : 0;
    Session.Password = t[kPasswordLine];
    Session.UserRecord = IntValue(t[kUserRecordLine]);
    Session.MinutesUsed = IntValue(t[kMinutesUsedLine]);
    Session.CallInfo10 = t[kLine10];
    Session.CallInfo11 = t[kLogonLine];
    Session.LoginTime = TrimBlanks(LeftPart(Session.CallInfo11, 5));
    Session.LoginMinute = HhMmToMinutes(Session.LoginTime);
    Session.Conferences = t[kConferencesLine];
    Session.FilesToday = LongValue(t[kFilesTodayLine]);
    Session.DailyKLimit = LongValue(t[kDailyKLimitLine]);
    Session.DailyK = LongValue(t[kDailyKLine]);
    Session.CallInfo16 = LongValue(t[kLine16]);
    Session.HomePhone = t[kHomePhoneLine];
    Session.CallInfo18 = t[kLastCallLine];
    Session.LastCallDate = DashedDate(Session.CallInfo18);
    Session.ExpertMode = t[kExpertLine];
    Session.Protocol = t[kProtocolLine];
    Session.LastScanDate = t[kLastScanLine];
    Session.TimesOn = IntValue(t[kTimesOnLine]);
    Session.PageLength = IntValue(t[kPageLengthLine]);
    Session.CallInfo24 = t[kLine24];
    Session.Uploads = LongValue(t[kUploadsLine]);
    Session.Downloads = LongValue(t[kDownloadsLine]);
    Session.DataBitsText = t[kDataBitsLine];
    Session.LocalRemoteText = t[kLocalRemoteLine];
    if (UpperCase(Session.LocalRemoteText) == "LOCAL") {
      Session.ConnectBaud = "LOCAL";
    }
    Session.PortText = t[kPortLine];
    Session.ComPort = PortNumber(Session.PortText);
    if (Session.ComPort == 0) Session.ConnectBaud = "LOCAL";
    Session.BirthDate = t[kBirthDateLine];

    Session.NodeNumber = 1;
    auto given = [&t](int line) { return !t[line].empty(); };
    if (given(kLockedBaudLine)) Session.LockedBaud = t[kLockedBaudLine];
    if (given(kLine32)) Session.CallInfo32 = t[kLine32];
    if (given(kModemTypeLine)) {
      Session.ModemType = t[kModemTypeLine];
      if (Contains(Session.ModemType, "MNP")) Session.ErrorCorrected = -1;
    }
    if (given(kLine34)) Session.CallInfo34 = t[kLine34];
    if (given(kNodeLine)) {
      Session.NodeNumber = IntValue(t[kNodeLine]);
      if (Session.NodeNumber < 1) Session.NodeNumber = 1;
    }
    if (given(kLine36)) Session.CallInfo36 = t[kLine36];

    Session.ScreenOn = -1;
  });
}

void WriteCallInfo() {
  RunWriter(kWriteLocation, [] {
    std::vector<std::string> lines = {
        Session.UserName,
        CodeOfSpeed(Session.ConnectBaud),
        Session.City,
        Decimal(Session.SecurityLevel),
        Decimal(Session.MinutesLeftNow),
        Session.GraphicsText,
        Session.Password,
        Decimal(Session.UserRecord),
        Decimal(Session.MinutesUsed),
        Session.CallInfo10,
        Session.CallInfo11,
        Session.Conferences,
        Decimal(Session.FilesToday),
        Decimal(Session.DailyKLimit),
        Decimal(Session.DailyK),
        Decimal(Session.CallInfo16),
        Session.HomePhone,
        Session.CallInfo18,
        Session.ExpertMode,
        Session.Protocol,
        Session.LastScanDate,
        Decimal(Session.TimesOn),
        Decimal(Session.PageLength),
        Session.CallInfo24,
        Decimal(Session.Uploads),
        Decimal(Session.Downloads),
        Session.DataBitsText,
        Session.LocalRemoteText,
        Session.PortText,
        Session.BirthDate,
        Session.LockedBaud,
        Session.CallInfo32,
        Session.ModemType,
        Session.CallInfo34,
        Decimal(Session.NodeNumber),
        Session.CallInfo36,
    };
    WriteLineFile(Session.DropPath, lines);
  });
}
