// CHAIN.TXT: up to 29 lines, times in seconds. Only read: the door leaves
// the file as the BBS wrote it. Lines 1, 2, 4 to 7, 9, 10, 12, 13, 15, 17 to
// 19, 22 to 24, 26 and 28 are not used.

#include <string>

#include "dropfiles/line_file.h"
#include "dropfiles/readers.h"
#include "base/text.h"

namespace {

constexpr int16_t kReadLocation = 130;
constexpr int kLines = 29;

constexpr int kUserNameLine = 3;
constexpr int kLastCallDateLine = 8;    // as the BBS wrote it
constexpr int kSecurityLine = 11;
constexpr int kAnsiLine = 14;           // a "1" anywhere for ANSI
constexpr int kSecondsLeftLine = 16;
constexpr int kSpeedLine = 20;          // "KB" anywhere for a local caller
constexpr int kPortLine = 21;
constexpr int kSecondsUsedLine = 25;
constexpr int kUploadsLine = 27;
constexpr int kDownloadsLine = 29;
static_assert(kDownloadsLine == kLines, "the last line used is the last read");

// Whole minutes of a line of seconds; the seconds are first rounded to a
// long, the quotient must fit an int.
int16_t MinutesOfSeconds(const std::string& line) {
  return ToInt16(LongValue(line) / 60);
}

}  // namespace

void ReadChainTxt() {
  RunLineReader(kChainTxtKind, kReadLocation, [] {
    LineTable t = ReadLineFile(Session.DropPath, kLines, AtEnd::kStop,
                               Blanks::kTrim);
    Session.UserName = t[kUserNameLine];
    Session.LastCallDate = t[kLastCallDateLine];
    Session.SecurityLevel = LongValue(t[kSecurityLine]);
    if (Contains(t[kAnsiLine], "1")) Session.ColorOn = -1;
    Session.MinutesLeft = MinutesOfSeconds(t[kSecondsLeftLine]);
    Session.ConnectBaud =
        Contains(t[kSpeedLine], "KB") ? "LOCAL" : t[kSpeedLine];
    Session.ComPort = IntValue(t[kPortLine]);
    Session.MinutesUsed = MinutesOfSeconds(t[kSecondsUsedLine]);
    Session.Uploads = LongValue(t[kUploadsLine]);
    Session.Downloads = LongValue(t[kDownloadsLine]);

    Session.ScreenOn = -1;
    Session.NodeNumber = 1;
    // The file gives no logon time and no count of calls: the logon is
    // taken as now, the call as the first.
    Session.LoginTime = ClockHhMm();
    Session.LoginMinute = HhMmToMinutes(Session.LoginTime);
    Session.TimesOn = 1;
  });
}
