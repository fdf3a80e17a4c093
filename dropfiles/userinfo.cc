// USERINFO.DAT: up to 19 lines that come with a DOOR.SYS in the same
// directory. The DOOR.SYS is read first; these lines then replace what it
// gave, and at the end the DOOR.SYS is rewritten from the merged session.
// USERINFO.DAT itself is never written.

#include <string>

#include "dropfiles/line_file.h"
#include "dropfiles/readers.h"
#include "base/text.h"

namespace {

constexpr int16_t kReadLocation = 75;
constexpr int kLines = 19;
// Lines 3, 7, 9 to 14 and 16 to 18 do not concern the door.
constexpr int kUserNameLine = 1;
constexpr int kConnectBaudLine = 2;  // "LOCAL" for a caller at the keyboard
constexpr int kAnsiNgLine = 4;
constexpr int kErrorCorrectedLine = 5;
constexpr int kLoginTimeLine = 6;  // starts with HH:MM
constexpr int kMinutesLeftLine = 8;
constexpr int kAliasLine = 15;
constexpr int kLastScanLine = 19;

}  // namespace

void ReadUserInfo() {
  RunLineReader(kUserInfoKind, kReadLocation, [] {
    LineTable t = ReadLineFile(Session.DropPath, kLines, AtEnd::kStop,
                               Blanks::kTrim);
    Session.UserName = t[kUserNameLine];
    Session.ConnectBaud = t[kConnectBaudLine];
    Session.AnsiNgFlag = t[kAnsiNgLine];
    Session.ErrorCorrected = YFlag(t[kErrorCorrectedLine]) ? 1 : 0;
    Session.LoginTime = TrimBlanks(LeftPart(t[kLoginTimeLine], 5));
    Session.LoginMinute = HhMmToMinutes(Session.LoginTime);
    Session.MinutesLeft = IntValue(t[kMinutesLeftLine]);
    Session.Alias = t[kAliasLine];
    Session.LastScanDate = t[kLastScanLine];
  });
}
