// GTUSER.BBS: one line of blank-separated fields. It names neither the
// port nor the node (the dispatch takes those from the door's configuration
// file first) and is never written back.

#include <string>

#include "dropfiles/line_file.h"
#include "dropfiles/readers.h"
#include "base/time_and_files.h"
#include "base/text.h"

namespace {

constexpr int16_t kReadLocation = 45;
constexpr int kLines = 1;
constexpr int kLine = 1;

// Word boundaries: the positions (1-based, 0 when missing) of the blanks
// s1 to s9, each looked for after the one before; the blank that ends the
// date, s7, from two past s6.
constexpr int kBlanks = 9;
constexpr int kDateEndBlank = 7, kDateEndSkip = 2;
// Fields by the blank that opens them; the next blank closes them.
constexpr int kFirstNameFrom = 1, kLastNameFrom = 2, kSpeedFrom = 4,
              kGraphicsFrom = 5, kDateFrom = 6, kMinutesLeftFrom = 7,
              kTimeLimitFrom = 8;
constexpr size_t kLoginTimeWidth = 5;  // HH:MM at the end of the line
constexpr char kNoLastName[] = ";";

constexpr int kDefaultLevel = 63;  // a level code of no known range

// The level a caller's first character stands for.
int32_t SecurityLevelFor(unsigned char c) {
  if (c >= '0' && c <= '9') return 110 - c;
  if (c >= 'A' && c <= 'Z') return 117 - c;
  if (c >= 'a' && c <= 'z') return 123 - c;
  return kDefaultLevel;
}

// The position of the first blank at or after `from` (1-based), 0 if none.
int BlankFrom(const std::string& line, int from) {
  size_t at = line.find(' ', static_cast<size_t>(from - 1));
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

// The text from position `from` up to just before `to`, trimmed. A missing
// blank makes a field of no start or negative length: code 5.
std::string Field(const std::string& line, int from, int to) {
  if (from < 1 || to < from) Fail(5);
  return TrimBlanks(MidPart(line, static_cast<size_t>(from),
                            static_cast<size_t>(to - from)));
}

}  // namespace

void ReadGtUser() {
  RunLineReader(kGtUserKind, kReadLocation, [] {
    LineTable t = ReadLineFile(Session.DropPath, kLines, AtEnd::kFail,
                               Blanks::kTrim);
    const std::string& line = t[kLine];
    if (line.empty()) Fail(5);
    Session.SecurityLevel =
        SecurityLevelFor(static_cast<unsigned char>(line[0]));

    int s[kBlanks + 1] = {};  // s[1] to s[9]
    s[1] = BlankFrom(line, 1);
    for (int i = 2; i <= kBlanks; ++i) {
      int from = s[i - 1] + (i == kDateEndBlank ? kDateEndSkip : 1);
      s[i] = BlankFrom(line, from);
    }
    auto field = [&](int from) { return Field(line, s[from], s[from + 1]); };

    Session.FirstName = field(kFirstNameFrom);
    Session.LastName = field(kLastNameFrom);
    if (Session.LastName == kNoLastName) Session.LastName = " ";
    Session.UserName = Session.FirstName + " " + Session.LastName;

    std::string speed = field(kSpeedFrom);
    size_t comma = speed.find(',');
    if (comma != std::string::npos) {
      Session.LockedBaud = TrimLeft(speed.substr(0, comma));
      Session.ConnectBaud = TrimRight(speed.substr(comma + 1));
    } else {
      Session.ConnectBaud = speed;
    }
    if (Contains(speed, "LOCAL")) Session.ConnectBaud = "LOCAL";

    Session.ColorOn = field(kGraphicsFrom) == "ANSI" ? -1 : 0;
    Session.LastCallDate = field(kDateFrom);
    Session.LoginTime = RightPart(line, kLoginTimeWidth);
    Session.LoginMinute = HhMmToMinutes(Session.LoginTime);

    int16_t minutes = IntValue(field(kMinutesLeftFrom));
    int16_t limit = IntValue(field(kTimeLimitFrom));
    if (limit < minutes) minutes = limit;
    // A logon before midnight has its minutes counted across it.
    int since_logon = ClockMinuteOfDay() - Session.LoginMinute;
    if (since_logon < 0) since_logon += 1440;
    Session.MinutesLeft = ToInt16(minutes - since_logon);

    Session.ScreenOn = -1;
    Session.TimesOn = 1;  // the file does not say
  });
}
