// DOOR.SYS: 52 lines, one value a line. Read whole into the session and
// written back whole, with the caller's remaining time and the sysop's
// changes filled in and every other line as it was read. A USERINFO.DAT
// session reads and rewrites the DOOR.SYS beside it through the same code.

#include <string>
#include <vector>

#include "dropfiles/line_file.h"
#include "dropfiles/readers.h"
#include "base/text.h"

namespace {

// These numbers are reported as the location of a failure, and so tell a failed read from a failed
// write.
constexpr int16_t kReadLocation = 30, kWriteLocation = 9919;

enum DoorSysLine : int {
  kPortLine = 1,       // "COM1:" to "COM4:" (or without the colon), anything
                       // else for a local caller
  kBaudLine,           // connect speed
  kDataBitsLine,
  kNodeLine,
  kLockedBaudLine,     // port (DTE) speed
  kScreenLine,         // Y/N flags of the BBS
  kPrinterLine,
  kPageBellLine,
  kCallerAlarmLine,
  kUserNameLine,
  kCityLine,
  kHomePhoneLine,
  kDataPhoneLine,
  kPasswordLine,
  kSecurityLine,
  kTimesOnLine,
  kLastCallDateLine,   // mm/dd/yy, written back as mm-dd-yy; a value that is
                       // no date (a first visit's "Never.") as it was read
  kSecondsLeftLine,    // carried, never recomputed
  kMinutesLeftLine,
  kGraphicsLine,       // "GR" for colour
  kPageLengthLine,
  kExpertLine,
  kConferencesLine,
  kConferenceLine,
  kExpireLine,
  kUserRecordLine,
  kProtocolLine,
  kUploadsLine,
  kDownloadsLine,
  kDailyKLine,
  kDailyKLimitLine,
  kBirthDateLine,
  kMainDirLine,
  kGenDirLine,
  kSysopNameLine,
  kAliasLine,
  kEventTimeLine,
  kErrorCorrectedLine,
  kAnsiNgLine,
  kRecordLockingLine,
  kDefaultColorLine,
  kTimeCreditsLine,
  kLastScanLine,
  kLoginTimeLine,      // HH:MM of this call
  kLastCallTimeLine,
  kDailyFileLimitLine,
  kFilesTodayLine,
  kUploadKLine,
  kDownloadKLine,
  kCommentLine,
  kDoorsOpenedLine,
  kMessagesLeftLine,
  kLineAfterLast
};
constexpr int kLines = kLineAfterLast - 1;
static_assert(kLines == 52, "DOOR.SYS has 52 lines");

// The ports a remote caller can be on; their position is the port number.
// Linux BBS packages leave the colon out.
const char* const kPorts[] = {"COM1", "COM2", "COM3", "COM4"};

// Session switches use -1 for on; the writer compares with -1, so the two must agree.
int16_t MinusOneIf(bool flag) { return flag ? -1 : 0; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A date as BBSes write it: two digits, a separator (any character that is
// not a digit), two digits, a separator, and two or four digits.
bool IsDate(const std::string& text) {
  if (text.size() != 8 && text.size() != 10) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool separator = i == 2 || i == 5;
    if (IsDigit(text[i]) == separator) return false;
  }
  return true;
}

// mm/dd/yy (or mm/dd/yyyy) as mm-dd-yy: characters 1-2, 4-5 and the last
// two, whatever separators the BBS used. Anything that is not such a date
// stays as it is.
std::string DashedDate(const std::string& date) {
  if (!IsDate(date)) return date;
  return LeftPart(date, 2) + "-" + MidPart(date, 4, 2) + "-" +
         RightPart(date, 2);
}

}  // namespace

void ReadDoorSys() {
  RunLineReader(kDoorSysKind, kReadLocation, [] {
    // The whole file is read before any field is set below, so a file with fewer than 52 lines
    // fails without leaving a half-filled session.
    LineTable t = ReadLineFile(Session.DropPath, kLines, AtEnd::kFail,
                               Blanks::kTrim);
    // The speed is kept twice: ConnectBaud may be replaced by LOCAL further down, while BaudText
    // keeps the text that WriteDoorSys puts back.
    Session.BaudText = t[kBaudLine];
    Session.ConnectBaud = t[kBaudLine];
    Session.LockedBaud = t[kLockedBaudLine];

    Session.PortText = t[kPortLine];
    // 0 stands for no port and is what the check after the loop looks for, so a value from an
    // earlier read must not survive.
    Session.ComPort = 0;
    for (int16_t port = 1; port <= 4; ++port) {
      std::string name = kPorts[port - 1];
      // The whole text must match, with or without one colon: "COM3:" and "COM3" give port 3,
      // while "COM0:" or "com3" leaves 0.
      if (Session.PortText == name + ":" || Session.PortText == name) {
        Session.ComPort = port;
        break;
      }
    }
    // Has to follow the assignment of ConnectBaud above, which would otherwise overwrite LOCAL
    // with the speed from the file.
    if (Session.ComPort == 0) Session.ConnectBaud = "LOCAL";

    Session.DataBits = IntValue(t[kDataBitsLine]);
    Session.NodeNumber = IntValue(t[kNodeLine]);
    Session.ScreenOn = MinusOneIf(YFlag(t[kScreenLine]));
    Session.PrinterOn = MinusOneIf(YFlag(t[kPrinterLine]));
    Session.PageBell = MinusOneIf(YFlag(t[kPageBellLine]));
    Session.CallerAlarm = MinusOneIf(YFlag(t[kCallerAlarmLine]));
    Session.UserName = t[kUserNameLine];
    Session.City = t[kCityLine];
    Session.HomePhone = t[kHomePhoneLine];
    Session.DataPhone = t[kDataPhoneLine];
    Session.Password = t[kPasswordLine];
    Session.SecurityLevel = LongValue(t[kSecurityLine]);
    Session.TimesOn = IntValue(t[kTimesOnLine]);
    Session.LastCallDate = DashedDate(t[kLastCallDateLine]);
    Session.SecondsLeftText = t[kSecondsLeftLine];
    // The time at logon. The writer does not use this field but MinutesLeftNow, which must be set
    // between reading and writing.
    Session.MinutesLeft = IntValue(t[kMinutesLeftLine]);
    Session.GraphicsText = t[kGraphicsLine];
    // Only the exact text GR switches colour on. The text itself is kept in GraphicsText for the
    // writer.
    Session.ColorOn = MinusOneIf(t[kGraphicsLine] == "GR");
    Session.PageLength = IntValue(t[kPageLengthLine]);
    Session.ExpertMode = t[kExpertLine];
    Session.Conferences = t[kConferencesLine];
    Session.Conference = t[kConferenceLine];
    Session.ExpireDate = t[kExpireLine];
    Session.UserRecord = IntValue(t[kUserRecordLine]);
    Session.Protocol = t[kProtocolLine];
    Session.Uploads = LongValue(t[kUploadsLine]);
    Session.Downloads = LongValue(t[kDownloadsLine]);
    Session.DailyK = LongValue(t[kDailyKLine]);
    Session.DailyKLimit = LongValue(t[kDailyKLimitLine]);
    Session.BirthDate = t[kBirthDateLine];
    Session.MainDir = t[kMainDirLine];
    Session.GenDir = t[kGenDirLine];
    Session.DoorSysopName = t[kSysopNameLine];
    Session.Alias = t[kAliasLine];
    Session.EventTime = t[kEventTimeLine];
    // The writer tests this field for 1, so the value stored here and that test must change
    // together.
    Session.ErrorCorrected = YFlag(t[kErrorCorrectedLine]) ? 1 : 0;
    Session.AnsiNgFlag = t[kAnsiNgLine];
    Session.RecordLockingText = t[kRecordLockingLine];
    Session.DefaultColor = IntValue(t[kDefaultColorLine]);
    Session.TimeCredits = IntValue(t[kTimeCreditsLine]);
    Session.LastScanDate = t[kLastScanLine];
    Session.LoginTime = t[kLoginTimeLine];
    // Uses the LoginTime stored on the line before; "14:05" gives 845 minutes after midnight.
    Session.LoginMinute = HhMmToMinutes(Session.LoginTime);
    Session.LastCallTime = t[kLastCallTimeLine];
    Session.DailyFileLimit = IntValue(t[kDailyFileLimitLine]);
    Session.FilesToday = LongValue(t[kFilesTodayLine]);
    Session.UploadK = LongValue(t[kUploadKLine]);
    Session.DownloadK = LongValue(t[kDownloadKLine]);
    Session.Comment = t[kCommentLine];
    Session.DoorsOpened = IntValue(t[kDoorsOpenedLine]);
    Session.MessagesLeft = IntValue(t[kMessagesLeftLine]);
  });
}

void WriteDoorSys() {
  RunWriter(kWriteLocation, [] {
    // The table starts with all 52 lines empty, so a line without a put below would go out blank
    // and the lines after it would still keep their places.
    std::vector<std::string> lines(kLines);
    // Takes the 1-based line number of the enum and turns it into an index, so the order of the
    // calls does not matter.
    auto put = [&lines](int line, std::string value) {
      lines[line - 1] = std::move(value);
    };
    put(kPortLine, Session.PortText);
    put(kBaudLine, Session.BaudText);
    // Numeric lines are written from the parsed value and not from the text, so "08" comes back as
    // "8".
    put(kDataBitsLine, Decimal(Session.DataBits));
    put(kNodeLine, Decimal(Session.NodeNumber));
    put(kLockedBaudLine, Session.LockedBaud);
    // Any value other than -1 is written as N.
    put(kScreenLine, YesNo(Session.ScreenOn == -1));
    put(kPrinterLine, YesNo(Session.PrinterOn == -1));
    put(kPageBellLine, YesNo(Session.PageBell == -1));
    put(kCallerAlarmLine, YesNo(Session.CallerAlarm == -1));
    put(kUserNameLine, Session.UserName);
    put(kCityLine, Session.City);
    put(kHomePhoneLine, Session.HomePhone);
    put(kDataPhoneLine, Session.DataPhone);
    put(kPasswordLine, Session.Password);
    // Taken from the session, so a level the sysop changed during the door reaches the file.
    put(kSecurityLine, Decimal(Session.SecurityLevel));
    put(kTimesOnLine, Decimal(Session.TimesOn));
    put(kLastCallDateLine, Session.LastCallDate);
    put(kSecondsLeftLine, Session.SecondsLeftText);
    // The time left at the moment of writing. With 45 minutes read and 28 left, this line becomes
    // 28 while the seconds line above keeps its old text.
    put(kMinutesLeftLine, Decimal(Session.MinutesLeftNow));
    // The text as read, not ColorOn, so switching colour during the session does not alter the
    // file.
    put(kGraphicsLine, Session.GraphicsText);
    put(kPageLengthLine, Decimal(Session.PageLength));
    put(kExpertLine, Session.ExpertMode);
    put(kConferencesLine, Session.Conferences);
    put(kConferenceLine, TrimLeft(Session.Conference));
    put(kExpireLine, Session.ExpireDate);
    put(kUserRecordLine, Decimal(Session.UserRecord));
    put(kProtocolLine, Session.Protocol);
    put(kUploadsLine, Decimal(Session.Uploads));
    put(kDownloadsLine, Decimal(Session.Downloads));
    put(kDailyKLine, Decimal(Session.DailyK));
    put(kDailyKLimitLine, Decimal(Session.DailyKLimit));
    put(kBirthDateLine, Session.BirthDate);
    put(kMainDirLine, Session.MainDir);
    put(kGenDirLine, Session.GenDir);
    put(kSysopNameLine, Session.DoorSysopName);
    put(kAliasLine, Session.Alias);
    put(kEventTimeLine, Session.EventTime);
    // Compares with 1, the value the reader stores; -1 would be written as N.
    put(kErrorCorrectedLine, YesNo(Session.ErrorCorrected == 1));
    put(kAnsiNgLine, Session.AnsiNgFlag);
    put(kRecordLockingLine, Session.RecordLockingText);
    put(kDefaultColorLine, Decimal(Session.DefaultColor));
    put(kTimeCreditsLine, Decimal(Session.TimeCredits));
    put(kLastScanLine, Session.LastScanDate);
    put(kLoginTimeLine, Session.LoginTime);
    put(kLastCallTimeLine, Session.LastCallTime);
    put(kDailyFileLimitLine, Decimal(Session.DailyFileLimit));
    put(kFilesTodayLine, Decimal(Session.FilesToday));
    put(kUploadKLine, Decimal(Session.UploadK));
    put(kDownloadKLine, Decimal(Session.DownloadK));
    put(kCommentLine, Session.Comment);
    put(kDoorsOpenedLine, Decimal(Session.DoorsOpened));
    put(kMessagesLeftLine, Decimal(Session.MessagesLeft));
    // The file is written only after all the values have been gathered, in one call, to the path
    // DropPath holds at that time. For a USERINFO.DAT session the caller has pointed it at the
    // DOOR.SYS.
    WriteLineFile(Session.DropPath, lines);
  });
}
