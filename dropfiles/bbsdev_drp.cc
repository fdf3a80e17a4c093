// BBSDEV.DRP: the drop file of format 1.x that says how the caller is
// connected, the caller's character set and the time the caller must be
// logged off. Nineteen lines of UTF-8; the BBS names the file in the
// environment and deletes it when the door ends, so it is only read.

#include <cstdint>
#include <string>

#include "base/text.h"
#include "dropfiles/line_file.h"
#include "dropfiles/readers.h"
#include "platform/platform.h"
#include "terminal/charset.h"

namespace {

constexpr int16_t kReadLocation = 150;

enum Line {
  kVersionLine = 1,  // "1.0": any 1.x is read as 1.0
  kCommTypeLine,     // local, stdio, socket, serial (and the DOS kinds)
  kCommParamsLine,   // the socket's or serial line's descriptor
  kAliasLine,        // the caller's name, UTF-8
  kUserKeyLine,
  kWidthLine,
  kHeightLine,
  kAnsiLine,  // Y or N
  kRipLine,
  kCtermLine,
  kLogoffLine,   // RFC 3339, or empty for no time of its own
  kCharsetLine,  // IANA name of the caller's character set
  kLanguageLine,
  kSoftwareLine,
  kBoardNameLine,
  kSysopNameLine,
  kAccessLine,  // sysop, cosysop or a number
  kNodeLine,
  kSeparateDisplayLine,
  kLineAfterLast
};
constexpr int kLines = kLineAfterLast - 1;

// The variable in which the BBS names the file.
const char kPathVariable[] = "BBSDEV_DRP";
// The sysop's own choice of character set, which wins over the file's.
const char kCharsetVariable[] = "VELMARCH_CHARSET";

// A caller with no logoff time in the file gets the door's own hour.
constexpr int16_t kMinutesWithoutLogoff = 60;
// The levels the door gives the file's two roles: the top of the 0-255
// range in which BBS packages keep their levels, and one below it. They fit
// the status line's level field, which a level near the field's 32-bit
// limit would overrun.
constexpr int32_t kSysopLevel = 255, kCoSysopLevel = 254;

// Codes of a file that is not what the format says: a field that does not
// parse (or a version the door does not read), and a line the door cannot
// take on this system.
constexpr int16_t kNoSuchValue = 13;      // "Type Mismatch"
constexpr int16_t kLineUnavailable = 68;  // "Device unavailable"

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool SameName(const std::string& a, const char* b) {
  return UpperCase(a) == UpperCase(b);
}

// Names the line being read, for the words of a failure.
class Reading {
 public:
  Reading(int line, const char* what)
      : doing_("read the drop file " + Session.DropPath + ", line " +
               Decimal(line) + " (" + what + ")") {}

 private:
  Doing doing_;
};

// A decimal number of digits only; code 13 otherwise, 6 when the field
// cannot hold it.
int32_t Whole(const std::string& text) {
  if (!AllDigits(text)) Fail(kNoSuchValue);
  return LongValue(text);
}

void CheckVersion(const std::string& text) {
  Reading reading(kVersionLine, "the format version");
  if (text.size() < 3 || text.compare(0, 2, "1.") != 0 ||
      !AllDigits(text.substr(2))) {
    Fail(kNoSuchValue);
  }
}

// The text as the door shows it: UTF-8 decoded, each character in code
// page 437 where the code page has it and '?' where it has not (controls
// and broken sequences too, so nothing in a name acts on a terminal).
std::string Cp437Text(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    size_t length = lead < 0x80             ? 1
                    : (lead & 0xE0) == 0xC0 ? 2
                    : (lead & 0xF0) == 0xE0 ? 3
                    : (lead & 0xF8) == 0xF0 ? 4
                                            : 0;
    char32_t code = length == 1   ? lead
                    : length == 2 ? lead & 0x1F
                    : length == 3 ? lead & 0x0F
                                  : lead & 0x07;
    size_t taken = 1;
    while (length > 1 && taken < length && i + taken < utf8.size() &&
           (static_cast<unsigned char>(utf8[i + taken]) & 0xC0) == 0x80) {
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + taken]) & 0x3F);
      ++taken;
    }
    i += taken;
    if (length == 0 || taken != length) {
      out += '?';
    } else if (code >= 0x20 && code < 0x7F) {
      out += static_cast<char>(code);
    } else {
      uint8_t high = code >= 0x80 ? Cp437HighCodeFor(code) : 0;
      out += high != 0 ? static_cast<char>(high) : '?';
    }
  }
  return out;
}

// Two digits of `s` at `at` as a number from `low` to `high`; -1 otherwise.
int Digits2(const std::string& s, size_t at, int low, int high) {
  if (at + 2 > s.size() || !AllDigits(s.substr(at, 2))) return -1;
  int n = (s[at] - '0') * 10 + (s[at + 1] - '0');
  return n >= low && n <= high ? n : -1;
}

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// An RFC 3339 date and time ("2026-09-14T21:30:00+02:00", a fraction of a
// second and a lower-case t or z allowed) as microseconds since 1970-01-01
// 00:00 UTC. Code 13 for anything else.
int64_t UtcMicrosOf(const std::string& s) {
  if (s.size() < 20 || s[4] != '-' || s[7] != '-' ||
      (s[10] != 'T' && s[10] != 't') || s[13] != ':' || s[16] != ':' ||
      !AllDigits(s.substr(0, 4))) {
    Fail(kNoSuchValue);
  }
  int year = std::stoi(s.substr(0, 4));
  int month = Digits2(s, 5, 1, 12);
  int day = month < 0 ? -1 : Digits2(s, 8, 1, DaysInMonth(year, month));
  int hour = Digits2(s, 11, 0, 23), minute = Digits2(s, 14, 0, 59);
  int second = Digits2(s, 17, 0, 60);  // 60: a leap second
  if (day < 0 || hour < 0 || minute < 0 || second < 0) Fail(kNoSuchValue);
  size_t at = 19;
  int64_t micros = 0;
  if (s[at] == '.') {
    size_t digits = 0;
    for (++at; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at, ++digits) {
      if (digits < 6) micros = micros * 10 + (s[at] - '0');
    }
    if (digits == 0) Fail(kNoSuchValue);
    for (; digits < 6; ++digits) micros *= 10;
  }
  int offset = 0;
  std::string zone = s.substr(at);
  if (zone == "Z" || zone == "z") {
    offset = 0;
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') &&
             zone[3] == ':' && Digits2(zone, 1, 0, 23) >= 0 &&
             Digits2(zone, 4, 0, 59) >= 0) {
    offset = (Digits2(zone, 1, 0, 23) * 60 + Digits2(zone, 4, 0, 59)) * 60;
    if (zone[0] == '-') offset = -offset;
  } else {
    Fail(kNoSuchValue);
  }
  int64_t seconds = platform::DaysFromCivil(year, month, day) * 86400 +
                    hour * 3600 + minute * 60 + second - offset;
  return seconds * 1000000 + micros;
}

// The whole minutes from now until the logoff time: 0 for a time past, at
// most what the field holds.
int16_t MinutesUntil(const std::string& logoff) {
  Reading reading(kLogoffLine, "the time of logoff");
  if (logoff.empty()) return kMinutesWithoutLogoff;
  int64_t then = UtcMicrosOf(logoff);
  platform::ClockReading now = platform::TheClock().Now();
  int64_t now_utc =
      platform::LocalMicrosOf(now) - int64_t{now.utc_offset_seconds} * 1000000;
  int64_t minutes = (then - now_utc) / 60000000;
  if (then < now_utc) return 0;
  return static_cast<int16_t>(minutes > 32767 ? 32767 : minutes);
}

// The caller's character set. The sysop's VELMARCH_CHARSET, when set, is
// left for the line's opening to apply.
void TakeCharset(const std::string& name) {
  if (!TrimBlanks(platform::TheSystem().GetEnv(kCharsetVariable)).empty()) {
    return;
  }
  bool utf8 = SameName(name, "UTF-8") || SameName(name, "csUTF8");
  Session.CallerCharset = utf8 ? kCharsetUtf8 : kCharsetCp437;
}

int32_t AccessLevel(const std::string& text) {
  Reading reading(kAccessLine, "the access level");
  if (SameName(text, "sysop")) return kSysopLevel;
  if (SameName(text, "cosysop")) return kCoSysopLevel;
  return Whole(text);
}

// The caller's line, from the communications type and its parameter.
void TakeLine(const std::string& named_type, const std::string& params) {
  Reading reading(kCommTypeLine, "the communications type");
  std::string type = LowerCase(named_type);
  SessionRecord& s = Session;
  s.ComPort = 1;
  if (type == "local") {
    s.ConnectBaud = "LOCAL";
  } else if (type == "stdio") {
    s.ConnectBaud = "STDIO";
    platform::TheLine().Redirect("stdio", false);
  } else if (type == "socket" || type == "serial") {
    Reading parameter(kCommParamsLine, "the communications parameters");
    std::string line;
    if (AllDigits(params)) {
      line = "fd:" + Decimal(Whole(params));
    } else if (type == "serial" && !params.empty() && params[0] == '/') {
      line = params;  // a serial device by its path
    } else {
      Fail(kNoSuchValue);
    }
    s.ConnectBaud = UpperCase(type);
    // The BBS speaks to the caller: the door's bytes go through as they are.
    platform::TheLine().Redirect(line, false);
  } else if (type == "winserial" || type == "uart" || type == "fossil") {
    // A Windows handle, a PC's serial chip or a DOS driver: no line this
    // door can take.
    Fail(kLineUnavailable);
  } else {
    Fail(kNoSuchValue);
  }
  s.LockedBaud = s.ConnectBaud;
}

// What the door took from each field it reads, for the set-up check.
void NoteFields(const LineTable& t) {
  const SessionRecord& s = Session;
  auto note = [&t](int line, const char* what, const std::string& took) {
    std::string value = t[line].empty() ? "(empty)" : Cp437Text(t[line]);
    Session.DropFileNotes.push_back(Decimal(line) + " (" + what + ") " +
                                    value + ": " + took);
  };
  std::string type = LowerCase(t[kCommTypeLine]);
  note(kVersionLine, "format version", "read as 1.0");
  note(kCommTypeLine, "communications type",
       type == "local" ? "a local logon"
       : type == "stdio"
           ? "the caller's line is standard input and output"
           : "the caller's line is " + platform::TheLine().NameOf(1) +
                 ", raw");
  note(kAliasLine, "alias", "the caller's name " + s.UserName);
  note(kHeightLine, "screen height", "page length " + Decimal(s.PageLength));
  note(kAnsiLine, "ANSI", s.AnsiOn == -1 ? "ANSI and colour on" : "no ANSI");
  note(kLogoffLine, "logoff time",
       Decimal(s.MinutesLeft) + " minutes left" +
           (t[kLogoffLine].empty() ? " (the door's own limit)" : ""));
  bool sysop_charset =
      !TrimBlanks(platform::TheSystem().GetEnv(kCharsetVariable)).empty();
  note(kCharsetLine, "character set",
       sysop_charset ? "VELMARCH_CHARSET is set and wins"
       : s.CallerCharset == kCharsetUtf8 ? "UTF-8"
                                         : "code page 437");
  auto named = [](const std::string& name, const std::string& from_file) {
    return name == from_file ? name : name + " (the configuration's)";
  };
  note(kBoardNameLine, "board's name",
       "the BBS's name " + named(s.BbsName, Cp437Text(t[kBoardNameLine])));
  note(kSysopNameLine, "sysop's name",
       "the sysop's name " +
           named(s.SysopName, Cp437Text(t[kSysopNameLine])));
  note(kAccessLine, "access level", "level " + Decimal(s.SecurityLevel));
  note(kNodeLine, "node", "node " + Decimal(s.NodeNumber));
}

}  // namespace

void ReadBbsdevDrp() {
  std::string named = platform::TheSystem().GetEnv(kPathVariable);
  if (!named.empty()) Session.DropPath = named;
  Doing doing("read the drop file " + Session.DropPath);
  RunLineReader(kBbsdevDrpKind, kReadLocation, [] {
    LineTable t =
        ReadLineFile(Session.DropPath, kLines, AtEnd::kFail, Blanks::kTrim);
    SessionRecord& s = Session;
    CheckVersion(t[kVersionLine]);
    TakeLine(t[kCommTypeLine], t[kCommParamsLine]);
    s.Alias = Cp437Text(t[kAliasLine]);
    s.UserName = s.Alias;
    {
      Reading reading(kWidthLine, "the screen width");
      Whole(t[kWidthLine]);
    }
    {
      Reading reading(kHeightLine, "the screen height");
      s.PageLength = ToInt16(Whole(t[kHeightLine]));
    }
    {
      Reading reading(kAnsiLine, "ANSI");
      const std::string& ansi = t[kAnsiLine];
      if (ansi != "Y" && ansi != "N") Fail(kNoSuchValue);
      s.AnsiOn = s.ColorOn = YFlag(ansi) ? -1 : 0;
    }
    s.MinutesLeft = MinutesUntil(t[kLogoffLine]);
    TakeCharset(t[kCharsetLine]);
    // The configuration's names win; the file's fill what it leaves empty.
    if (s.BbsName.empty()) s.BbsName = Cp437Text(t[kBoardNameLine]);
    if (s.SysopFirstName.empty() && s.SysopLastName.empty()) {
      s.SysopName = Cp437Text(t[kSysopNameLine]);
      size_t space = s.SysopName.find(' ');
      s.SysopFirstName = s.SysopName.substr(0, space);
      if (space != std::string::npos) {
        s.SysopLastName = TrimBlanks(s.SysopName.substr(space + 1));
      }
    }
    s.SecurityLevel = AccessLevel(t[kAccessLine]);
    {
      Reading reading(kNodeLine, "the node");
      s.NodeNumber = ToInt16(Whole(t[kNodeLine]));
      if (s.NodeNumber < 1) s.NodeNumber = 1;
    }
    s.ScreenOn = -1;
    s.LoginTime = ClockHhMm();
    s.LoginMinute = HhMmToMinutes(s.LoginTime);
    s.TimesOn = 1;
    s.LastCallDate = "01-01-80";
    NoteFields(t);
  });
}
