// SFDOORS.DAT: up to 32 lines, "TRUE"/"FALSE" flags and times in seconds.
// Written back whole, always 32 lines, with the caller's remaining time and
// the sysop's changes.

#include <string>
#include <vector>

#include "dropfiles/line_file.h"
#include "dropfiles/readers.h"
#include "base/text.h"

namespace {

constexpr int16_t kReadLocation = 120, kWriteLocation = 9922;

// Values start at 1 so that each name equals its line number in the file and indexes the LineTable
// directly. Inserting or removing an entry renumbers all later ones. WriteSfDoors does not use
// these names, so its list has to be kept in the same order by hand.
enum SfDoorsLine : int {
  kUserRecordLine = 1,
  kUserNameLine,
  kPasswordLine,
  kFirstNameLine,
  kSpeedLine,            // 0 for a local caller
  kPortLine,
  kMinutesLeftLine,
  kLine8,
  kLine9,
  kGraphicsLine,         // "TRUE" in any case for ANSI
  kSecurityLine,
  kUploadsLine,
  kDownloadsLine,
  kTimeAllowedLine,
  kLogonSecondsLine,     // seconds since midnight
  kLine16,               // minutes, held as seconds
  kLine17,
  kLine18,
  kLine19,
  kLine20,
  kErrorCorrectedLine,   // "TRUE" in any case
  kLine22,
  kLine23,
  kNodeLine,
  kLine25,
  kFilesTodayLine,
  kUnusedCountLine,      // always written back as 0
  kDailyKLine,
  kUploadKLine,
  kDownloadKLine,
  kHomePhoneLine,
  kCityLine,
  kLineAfterLast
};
constexpr int kLines = kLineAfterLast - 1;
static_assert(kLines == 32, "SFDOORS.DAT has up to 32 lines");

const char kLocalSpeed[] = "0";

// Only the word itself counts, in any case: "true" passes, while "YES", "1" and an empty line do
// not.
bool IsTrue(const std::string& line) { return UpperCase(line) == "TRUE"; }

// Hours and minutes without leading zeros: 36300 seconds is "10:5".
std::string HoursMinutes(int32_t seconds) {
  // Both divisions drop the remainder, so odd seconds vanish: 50700 gives 14 hours and 300 seconds
  // over, shown as "14:5", and 59 gives "0:0".
  return Decimal(seconds / 3600) + ":" + Decimal(seconds % 3600 / 60);
}

}  // namespace

void ReadSfDoors() {
  RunLineReader(kSfDoorsKind, kReadLocation, [] {
    // Today as mm-dd-yy: the date is mm-dd-yyyy.
    std::string date = ClockDate();
    Session.ScreenOn = -1;
    // From "03-07-1994" the first six characters keep "03-07-" and the last two add "94".
    Session.LastCallDate = LeftPart(date, 6) + RightPart(date, 2);
    Session.LoginTime = ClockHhMm();
    // Has to be worked out while LoginTime still holds the clock's time, because the end of this
    // reader replaces LoginTime with the file's logon time.
    Session.LoginMinute = HhMmToMinutes(Session.LoginTime);
    Session.TimesOn = 1;

    // A file may end early. The lines it lacks then read as empty text, which becomes 0 in the
    // numeric fields.
    LineTable t = ReadLineFile(Session.DropPath, kLines, AtEnd::kStop,
                               Blanks::kTrim);
    Session.UserRecord = IntValue(t[kUserRecordLine]);
    Session.UserName = t[kUserNameLine];
    Session.Password = t[kPasswordLine];
    Session.FirstName = t[kFirstNameLine];
    // The test is on the number, not the text, so "0", "0.0", an empty line and "LOCAL" all mean a
    // local caller. "14400 ARQ" has a nonzero value and is kept whole.
    Session.ConnectBaud =
        NumberValue(t[kSpeedLine]) != 0 ? t[kSpeedLine] : "LOCAL";
    Session.ComPort = IntValue(t[kPortLine]);
    Session.MinutesLeft = IntValue(t[kMinutesLeftLine]);
    Session.SfLine8 = LongValue(t[kLine8]);
    Session.SfLine9 = t[kLine9];
    Session.SfGraphicsText = t[kGraphicsLine];
    // The flags are only ever turned on here; any other text leaves them as they were. The line
    // itself is kept in SfGraphicsText, so "true" is written back as "true".
    if (IsTrue(Session.SfGraphicsText)) {
      Session.AnsiOn = -1;
      Session.ColorOn = -1;
    }
    Session.SecurityLevel = LongValue(t[kSecurityLine]);
    Session.Uploads = LongValue(t[kUploadsLine]);
    Session.Downloads = LongValue(t[kDownloadsLine]);
    Session.TimeAllowed = IntValue(t[kTimeAllowedLine]);
    Session.LogonSeconds = LongValue(t[kLogonSecondsLine]);
    // Multiplying before the conversion keeps part minutes: "2.5" becomes 150 seconds. The
    // writer's whole division by 60 then gives back 2.
    Session.SfLogonSeconds = ToInt32(NumberValue(t[kLine16]) * 60);
    Session.SfLine17 = t[kLine17];
    Session.SfLine18 = t[kLine18];
    Session.SfLine19 = t[kLine19];
    Session.SfLine20 = t[kLine20];
    // The value has to be 1, since WriteSfDoors compares with exactly that to write "TRUE".
    if (IsTrue(t[kErrorCorrectedLine])) Session.ErrorCorrected = 1;
    Session.SfLine22 = t[kLine22];
    Session.SfLine23 = t[kLine23];
    Session.NodeNumber = IntValue(t[kNodeLine]);
    Session.SfLine25 = LongValue(t[kLine25]);
    Session.FilesToday = LongValue(t[kFilesTodayLine]);
    Session.DailyK = LongValue(t[kDailyKLine]);
    Session.UploadK = LongValue(t[kUploadKLine]);
    Session.DownloadK = LongValue(t[kDownloadKLine]);
    Session.HomePhone = t[kHomePhoneLine];
    Session.City = t[kCityLine];

    // The logon time is shown from the file; the minute the status line
    // counts from stays the clock's.
    Session.LoginTime = HoursMinutes(Session.LogonSeconds);
  });
}

// The old file is not consulted, so every line comes from Session or is fixed. MinutesLeftNow has
// to be set before the call, because ReadSfDoors fills only MinutesLeft.
void WriteSfDoors() {
  RunWriter(kWriteLocation, [] {
    // Position alone decides the line number, and nothing here checks the count against kLines.
    std::vector<std::string> lines = {
        Decimal(Session.UserRecord),
        Session.UserName,
        Session.Password,
        Session.FirstName,
        Session.ConnectBaud == "LOCAL" ? kLocalSpeed : Session.ConnectBaud,
        Decimal(Session.ComPort),
        Decimal(Session.MinutesLeftNow),
        Decimal(Session.SfLine8),
        Session.SfLine9,
        Session.SfGraphicsText,
        Decimal(Session.SecurityLevel),
        Decimal(Session.Uploads),
        Decimal(Session.Downloads),
        Decimal(Session.TimeAllowed),
        Decimal(Session.LogonSeconds),
        Decimal(Session.SfLogonSeconds / 60),
        Session.SfLine17,
        Session.SfLine18,
        Session.SfLine19,
        Session.SfLine20,
        Session.ErrorCorrected == 1 ? "TRUE" : "FALSE",
        Session.SfLine22,
        Session.SfLine23,
        Decimal(Session.NodeNumber),
        Decimal(Session.SfLine25),
        Decimal(Session.FilesToday),
        "0",
        Decimal(Session.DailyK),
        Decimal(Session.UploadK),
        Decimal(Session.DownloadK),
        Session.HomePhone,
        Session.City,
    };
    WriteLineFile(Session.DropPath, lines);
  });
}
