// DOOR32.SYS: the drop file that BBSes write for a door that is handed the
// caller's socket or serial handle. Eleven lines; it is only read (the BBS
// expects the file back as it wrote it).

#include "dropfiles/line_file.h"
#include "dropfiles/readers.h"
#include "base/text.h"
#include "platform/platform.h"

namespace {

constexpr int16_t kReadLocation = 140;

enum Line {
  kCommTypeLine = 1,  // 0 no line named, 1 serial, 2 telnet
  kHandleLine,        // the inherited serial or socket descriptor, or -1
  kSpeedLine,
  kBbsLine,           // the BBS's name and version
  kUserRecordLine,
  kUserNameLine,      // the caller's real name
  kAliasLine,         // the caller's handle
  kSecurityLine,
  kMinutesLeftLine,
  kEmulationLine,     // 0 ASCII, 1 ANSI and above
  kNodeLine,
  kLineAfterLast
};
constexpr int kLines = kLineAfterLast - 1;

// Comm types. Type 0 names no line in the file: Linux BBS packages write it
// for a caller on the door's standard input and output.
constexpr int16_t kSerial = 1, kTelnet = 2;

// The environment's name for COM1, where a BBS that hands the door no
// handle says where the caller is.
const char kCom1Variable[] = "VELMARCH_COM1";

}  // namespace

void ReadDoor32Sys() {
  RunLineReader(kDoor32SysKind, kReadLocation, [] {
    LineTable t = ReadLineFile(Session.DropPath, kLines, AtEnd::kFail,
                               Blanks::kTrim);
    SessionRecord& s = Session;
    int16_t comm_type = IntValue(t[kCommTypeLine]);
    int32_t handle = LongValue(t[kHandleLine]);
    s.DropBbsName = t[kBbsLine];
    s.UserRecord = IntValue(t[kUserRecordLine]);
    s.UserName = t[kUserNameLine];
    s.Alias = t[kAliasLine];
    s.SecurityLevel = LongValue(t[kSecurityLine]);
    s.MinutesLeft = IntValue(t[kMinutesLeftLine]);
    if (IntValue(t[kEmulationLine]) >= 1) {
      s.AnsiOn = -1;
      s.ColorOn = -1;
    }
    s.NodeNumber = IntValue(t[kNodeLine]);
    if (s.NodeNumber < 1) s.NodeNumber = 1;
    s.ComPort = 1;
    bool handle_given =
        (comm_type == kSerial || comm_type == kTelnet) && handle >= 0;
    if (handle_given) {
      // The handle is the line, whatever the environment says; only a
      // socket the file names as telnet speaks telnet.
      s.ConnectBaud = t[kSpeedLine];
      platform::TheLine().Redirect("fd:" + Decimal(handle),
                                   comm_type == kTelnet);
    } else if (!platform::TheSystem().GetEnv(kCom1Variable).empty()) {
      // No line in the file: the caller is on COM1 as the environment
      // names it (stdio, a device, fd:N), raw.
      s.ConnectBaud = t[kSpeedLine];
    } else {
      s.ConnectBaud = "LOCAL";
    }
    s.LockedBaud = s.ConnectBaud;
    s.ScreenOn = -1;
    s.LoginTime = ClockHhMm();
    s.LoginMinute = HhMmToMinutes(s.LoginTime);
    s.TimesOn = 1;
    s.LastCallDate = "01-01-80";
  });
}
