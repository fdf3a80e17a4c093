#include "terminal/prompts.h"

#include <algorithm>
#include <string>

#include "base/time_and_files.h"
#include "base/session_record.h"
#include "platform/platform.h"
#include "terminal/charset.h"
#include "terminal/display.h"
#include "terminal/input.h"
#include "terminal/port.h"

namespace {

// The probe's character: a braille pattern, one column wide on every UTF-8
// terminal (not of the East Asian ambiguous width), sent as three bytes of
// 0xA0 and up, which a CP437 or Latin-1 terminal draws as three glyphs.
const char kProbeGlyph[] = "\xE2\xA3\xBF";  // U+28FF
constexpr double kProbeWait = 2.0;
constexpr int kLastColumn = 80;
// A cursor report is "ESC [ row ; col R"; anything longer is no report.
constexpr size_t kMaxReport = 16;
// What the detection reads after its wait, looking for the report's "[": a
// terminal answers at once, so the report is among the first bytes unless
// the caller typed a great deal before it. A caller who goes on sending
// cannot keep the detection reading for longer than this.
constexpr size_t kMaxAnswerBytes = 1 << 20;
constexpr double kAnswerReadTime = 0.5;

// Parses the digits "row;col" of a cursor report (the part after "[" up to
// the "R"). False for anything else.
bool ParseReport(const std::string& body, int* row, int* col) {
  size_t semi = body.find(';');
  if (semi == std::string::npos || semi == 0 || semi + 1 >= body.size())
    return false;
  int v[2] = {0, 0};
  for (size_t i = 0, k = 0; i < body.size(); ++i) {
    char c = body[i];
    if (i == semi) {
      k = 1;
    } else if (c >= '0' && c <= '9' && v[k] < 1000) {
      v[k] = v[k] * 10 + (c - '0');
    } else {
      return false;
    }
  }
  *row = v[0];
  *col = v[1];
  return *row > 0 && *col > 0;
}

// Reads the rest of a cursor report whose "[" was read: the bytes up to the
// "R", waiting for them until `deadline` (now: only what is there).
bool ReadReportBody(double deadline, int* row, int* col) {
  std::string body;
  while (body.size() < kMaxReport) {
    int c = PortReadCharBy(deadline);
    if (c < 0) return false;
    if (c == 'R') return ParseReport(body, row, col);
    body += static_cast<char>(c);
  }
  return false;
}

// Waits up to `wait` seconds for a whole cursor report (ESC [ row ; col R),
// skipping what comes before its "[".
bool ReadReport(double wait, int* row, int* col) {
  double deadline = platform::TheClock().Monotonic() + wait;
  for (size_t skipped = 0; skipped < kMaxReport; ++skipped) {
    int c = PortReadCharBy(deadline);
    if (c < 0) return false;
    if (c == '[') return ReadReportBody(deadline, row, col);
  }
  return false;
}

std::string CursorTo(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// The auto probe: at the position the detection reported, writes one
// character as UTF-8, asks where the cursor went and erases what was drawn.
// One column on means UTF-8; no answer, or any other, CP437.
void ProbeCharset(int row, int col) {
  PortSend(std::string(kProbeGlyph) + "\x1b[6n");
  int after_row = 0, after_col = 0;
  bool answered = ReadReport(kProbeWait, &after_row, &after_col);
  bool utf8 = answered && after_row == row && after_col == col + 1;
  // Blanks over what was drawn: the columns the cursor moved, or the three
  // a terminal that reported nothing useful may have drawn, never past the
  // last column (a blank there would wrap, and on the last row scroll).
  int drawn = answered && after_row == row && after_col > col
                  ? after_col - col
                  : 3;
  drawn = std::max(1, std::min(drawn, kLastColumn - col + 1));
  PortSend(CursorTo(row, col) + std::string(drawn, ' ') + CursorTo(row, col));
  PortFlushInput();
  Session.CallerCharset = utf8 ? kCharsetUtf8 : kCharsetCp437;
}

}  // namespace

void DetectAnsi() {
  if (Session.LocalMode == 1) {
    Session.AnsiOn = -1;
    return;
  }
  PortFlushInput();
  PortSend(" ");
  PortSend("\x1b[6n");
  Delay(2);
  platform::Clock& clock = platform::TheClock();
  double deadline = clock.Monotonic() + kAnswerReadTime;
  size_t taken = 0;
  while (PortCharReady() != 0) {
    if (taken++ == kMaxAnswerBytes || clock.Monotonic() >= deadline) {
      // Still coming: what is there goes, without waiting for the end.
      PortFlushInput();
      break;
    }
    if (PortReadChar() == '[') {
      Session.AnsiOn = -1;
      int row = 0, col = 0;
      bool placed = ReadReportBody(clock.Monotonic(), &row, &col);
      PortFlushInput();
      if (Session.CallerCharset == kCharsetAuto) {
        if (placed)
          ProbeCharset(row, col);
        else
          Session.CallerCharset = kCharsetCp437;
      }
      return;
    }
  }
  // No terminal that answers: nothing to probe.
  if (Session.CallerCharset == kCharsetAuto)
    Session.CallerCharset = kCharsetCp437;
}

void MorePrompt() {
  SessionRecord& s = Session;
  if (s.CursorRow == 23) {
    NewLines(1);
  } else {
    CLREOL(23, 1, 0);
  }
  int16_t row = 23, col = 1;
  if (s.AnsiOn == -1) {
    row = s.CursorRow;
    col = s.CursorCol;
    ShowText(" Press <%}ENTER}> to Continue or <%}E}> to Exit ", 12, 0, 0, 0,
             23, 1, 0, 1, 0);
  } else {
    ShowText(std::string(20, ' ') + "Press <ENTER> to Continue or <E> to Exit",
             15, 0, 0, 0, 0, 0, 1, 0, 0);
  }
  s.NoNewline = 1;
  GetInput(1, 0, 10, 0);
  if (s.AnsiOn == -1) {
    CLREOL(23, 1, 0);
    s.CursorRow = row;
    s.CursorCol = col;
  }
}
