// DORINFOx.DEF: 12 or 13 short lines, the BBS and sysop names, the port and
// speed, the caller's names, city, graphics, security level and minutes
// left. The character after "DORINFO" in the file name is the node. Written
// back whole at the end, with the caller's remaining time; an optional 13th
// line comes back only when the BBS wrote one.

#include <string>
#include <vector>

#include "dropfiles/line_file.h"
#include "dropfiles/readers.h"
#include "base/text.h"

namespace {

constexpr int16_t kReadLocation = 40, kWriteLocation = 9920;

enum DorinfoLine : int {
  kBbsNameLine = 1,
  kSysopFirstLine,
  kSysopLastLine,
  kPortLine,          // "COM0" (or "0") for a local caller, "COM1" to "COM4"
  kBaudLine,          // the speed first, then a space: "2400 BAUD,N,8,1"
  kRecordLockingLine,
  kFirstNameLine,
  kLastNameLine,
  kCityLine,
  kGraphicsLine,      // "0" for none
  kSecurityLine,      // written back with one leading space
  kMinutesLeftLine,   // likewise
  kExtraLine,         // optional
  kLineAfterLast
};
constexpr int kLines = kLineAfterLast - 1;
static_assert(kLines == 13, "DORINFOx.DEF has up to 13 lines");

const char kLocalPort[] = "COM0";
// Linux BBS packages write the local port as a bare number.
const char kLocalPortBare[] = "0";
// The ports a remote caller can be on; their position is the port number.
const char* const kPorts[] = {"COM1", "COM2", "COM3", "COM4"};

// The node digit stands at this position of the name's last 12 characters
// ("DORINFO1.DEF").
constexpr size_t kNameLength = 12, kNodePosition = 8;

// Not negative: one leading space, as the BBS writes these numbers.
std::string SpacedNumber(long long n) {
  return n < 0 ? Decimal(n) : " " + Decimal(n);
}

}  // namespace

void ReadDorinfo() {
  RunLineReader(kDorinfoKind, kReadLocation, [] {
    LineTable t = ReadLineFile(Session.DropPath, kLines, AtEnd::kStop,
                               Blanks::kTrim);
    Session.DropBbsName = t[kBbsNameLine];
    Session.DorinfoSysopFirst = t[kSysopFirstLine];
    Session.DorinfoSysopLast = t[kSysopLastLine];
    Session.PortText = t[kPortLine];

    Session.BaudLine = t[kBaudLine];
    size_t space = Session.BaudLine.find(' ');
    if (space != std::string::npos) {
      Session.ConnectBaud = Session.BaudLine.substr(0, space);
    }

    Session.ComPort = 1;
    if (Session.PortText == kLocalPort || Session.PortText == kLocalPortBare) {
      Session.ConnectBaud = "LOCAL";
    } else {
      for (int16_t port = 1; port <= 4; ++port) {
        if (Session.PortText == kPorts[port - 1]) Session.ComPort = port;
      }
    }

    Session.RecordLockingText = t[kRecordLockingLine];
    Session.FirstName = t[kFirstNameLine];
    Session.LastName = t[kLastNameLine];
    Session.City = t[kCityLine];
    Session.GraphicsText = t[kGraphicsLine];
    Session.ColorOn = Session.GraphicsText == "0" ? 0 : -1;
    Session.SecurityLevel = LongValue(t[kSecurityLine]);
    Session.MinutesLeft = IntValue(t[kMinutesLeftLine]);
    Session.DorinfoLine13 = t[kExtraLine];
    Session.UserName = Session.FirstName + " " + Session.LastName;

    std::string name = RightPart(Session.DropPath, kNameLength);
    Session.NodeNumber = IntValue(MidPart(name, kNodePosition, 1));
    if (Session.NodeNumber < 1) Session.NodeNumber = 1;

    Session.ScreenOn = -1;
    Session.LockedBaud = Session.ConnectBaud;
    Session.LoginTime = ClockHhMm();
    Session.LoginMinute = HhMmToMinutes(Session.LoginTime);
    Session.TimesOn = 1;
    Session.LastCallDate = "01-01-80";
  });
}

void WriteDorinfo() {
  RunWriter(kWriteLocation, [] {
    std::vector<std::string> lines = {
        TrimBlanks(Session.DropBbsName),
        Session.DorinfoSysopFirst,
        Session.DorinfoSysopLast,
        Session.LocalMode == 1 ? std::string(kLocalPort) : Session.PortText,
        Session.BaudLine,
        Session.RecordLockingText,
        Session.FirstName,
        Session.LastName,
        Session.City,
        Session.GraphicsText,
        SpacedNumber(Session.SecurityLevel),
        SpacedNumber(Session.MinutesLeftNow),
    };
    if (!Session.DorinfoLine13.empty()) lines.push_back(Session.DorinfoLine13);
    WriteLineFile(Session.DropPath, lines);
  });
}
