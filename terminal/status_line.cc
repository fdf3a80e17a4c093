/*
 * Turns the Session record into two rows of text at fixed columns on the local screen. StatusLine
 * recomputes the time first, then opens the window to all rows, draws, puts the cursor back from
 * Session.CursorRow and CursorCol and narrows the window to rows 1 to 23 again. SysopHelp draws a
 * key legend in the same two rows, and Session.HelpShown records that it is up, so that the next
 * StatusLine call wipes it. The rows are drawn only while Session.ScreenOn is -1.
 */
#include "terminal/status_line.h"

#include <cstdio>

#include "base/time_and_files.h"
#include "base/session_record.h"
#include "base/text.h"
#include "base/time_accounting.h"
#include "base/pc_colors.h"
#include "platform/platform.h"

namespace {

constexpr int kStatusRow = 24, kInfoRow = 25;
constexpr int kBlinkBlack = kBlink + kBlack;

// Writes `text` at (row, col) in fg on bg, cut at the end of the row so the
// status rows never wrap or scroll. Every byte is drawn as its glyph: a CR,
// LF, BS or BEL in a drop file's name or date shows as such and moves
// nothing. Leaves the local cursor after it (on column 80 when the text
// reaches it).
void WriteAt(int row, int col, const std::string& text, int fg, int bg) {
  platform::Screen& screen = platform::TheScreen();
  screen.SetColor(fg, bg);
  // Room falls below one when a long name pushes the title off the row: with the cursor at column
  // 80 the title is put at 82 and room is -1. Cast to size_t that would cut nothing, so the text
  // is dropped before the cast.
  int room = platform::Screen::kCols - col + 1;
  if (room <= 0) {
    screen.Locate(row, col);
    return;
  }
  std::string shown = text.substr(0, static_cast<size_t>(room));
  for (size_t i = 0; i < shown.size(); ++i) {
    screen.Put(row, col + static_cast<int>(i),
               static_cast<uint8_t>(shown[i]), screen.attr());
  }
  screen.Locate(row, col + static_cast<int>(shown.size()));
}

// Continues at the local cursor.
void WriteOn(const std::string& text, int fg, int bg) {
  platform::Screen& screen = platform::TheScreen();
  WriteAt(screen.row(), screen.col(), text, fg, bg);
}

std::string Pictured(int value, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%*d", width, value);
  return buf;
}

// Puts a comma after a digit that has a multiple of three digits behind it, except the last, then
// pads on the left: in 12345 three digits follow the 2, which gives 12,345.
std::string WithThousands(int value, int width) {
  std::string digits = Decimal(value);
  std::string out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    out += digits[i];
    if ((n - i - 1) % 3 == 0 && i != n - 1) out += ',';
  }
  while (static_cast<int>(out.size()) < width) out = " " + out;
  return out;
}

// Numbers from 0 to 9 get a blank on both sides, so 5 takes three columns while 42 takes two. The
// Up:Dn field follows at the cursor and shifts with this width.
std::string TimesOnText(int times) {
  if (times > 9999) return WithThousands(times, 6);
  if (times > 999) return WithThousands(times, 5);
  if (times > 99) return Pictured(times, 3);
  if (times > 9) return Pictured(times, 2);
  return times < 0 ? Decimal(times) + " " : " " + Decimal(times) + " ";
}

// Three positions at column 71, four at column 70 above 999. Column 70 is
// blanked for three digits, so that minutes left counting down past 1000
// do not show a stale leading digit ("1999").
void WriteMinutes(int row, int minutes) {
  if (minutes > 999) {
    WriteAt(row, 70, Pictured(minutes, 4), kBlack, kLightGrey);
  } else {
    WriteAt(row, 70, " " + Pictured(minutes, 3), kBlack, kLightGrey);
  }
}

// Pads one digit to two red cells and leaves the cursor behind the number, where WriteOn goes on
// with the speed or the legend.
void WriteNode() {
  std::string node = Decimal(Session.NodeNumber);
  if (Session.NodeNumber < 10) node += ' ';
  WriteAt(kStatusRow, 1, node, kYellow, kRed);
}

bool PcboardKind() { return IsPcboardKind(Session.DropKind); }

void WriteTimeFields() {
  WriteMinutes(kStatusRow, Session.MinutesUsed);
  WriteMinutes(kInfoRow, Session.MinutesLeftNow);
  WriteAt(kInfoRow, 75, LeftPart(ClockTime(), 5), kBlack, kLightGrey);
}

void WriteEverything() {
  const SessionRecord& s = Session;
  WriteNode();
  std::string speed = "(" + s.ConnectBaud;
  if (s.LocalMode == 0 && s.ErrorCorrected != 0) speed += "E";
  WriteOn(speed + ") " + s.UserName, kBlack, kLightGrey);
  std::string title = s.DoorName + s.DoorVersion;
  // Centres by the title's length: 13 characters start at (79 - 13) / 2 = 33. A name that takes
  // the cursor past that column moves the title to two columns beyond the cursor, from 55 to 57
  // for example.
  int centre = (79 - static_cast<int>(title.size())) / 2;
  int at = centre;
  int cursor = platform::TheScreen().col();
  if (cursor > centre) at = cursor + 2;
  WriteAt(kStatusRow, at, title, kBlack, kLightGrey);
  // Comes after the name and title so that the minutes, flag and login time overwrite whatever of
  // them reaches these columns.
  WriteMinutes(kStatusRow, s.MinutesUsed);
  if (PcboardKind()) {
    WriteAt(kStatusRow, 74, s.PcbSysopFlag, kBlinkBlack, kLightGrey);
  }
  WriteAt(kStatusRow, 75, s.LoginTime, kBlack, kLightGrey);

  WriteAt(kInfoRow, 1, s.AnsiOn == -1 ? "G" : "A", kBlack, kLightGrey);
  WriteAt(kInfoRow, 3, "(" + s.LastCallDate + ")  ", kBlack, kLightGrey);
  WriteAt(kInfoRow, 15, "Sec(0)=" + Decimal(s.SecurityLevel), kBlack, kLightGrey);
  WriteAt(kInfoRow, 27, "Times On=" + TimesOnText(s.TimesOn), kBlack, kLightGrey);
  WriteOn("  Up:Dn=" + Decimal(s.Uploads) + ":" + Decimal(s.Downloads), kBlack,
          kLightGrey);
  WriteAt(kInfoRow, 60, "HOME=Help", kBlack, kLightGrey);
  WriteMinutes(kInfoRow, s.MinutesLeftNow);
  WriteAt(kInfoRow, 75, LeftPart(ClockTime(), 5), kBlack, kLightGrey);
}

void BackToText() {
  platform::Screen& screen = platform::TheScreen();
  screen.SetWindow(1, 23);
  screen.SetColor(7, 0);
}

}  // namespace

void StatusLine(int mode) {
  // The int16_t variable selects the overload that takes a reference, which needs something to
  // store into. The caller of this one does not see a mode changed to 1.
  int16_t m = static_cast<int16_t>(mode);
  StatusLine(m);
}

void StatusLine(int16_t& mode) {
  RecomputeTime();
  if (Session.ScreenOn == -1) {
    platform::Screen& screen = platform::TheScreen();
    screen.SetWindow(1, platform::Screen::kRows);
    if (Session.HelpShown != 0) {
      mode = 1;
      Session.HelpShown = 0;
      PaintStatusRows();
    }
    if (mode == 2) {
      WriteTimeFields();
      screen.Locate(Session.CursorRow, Session.CursorCol);
    } else {
      WriteEverything();
      if (Session.CursorRow < 1) Session.CursorRow = 1;
      if (Session.CursorCol < 1) Session.CursorCol = 1;
      screen.Locate(Session.CursorRow, Session.CursorCol);
    }
  }
  BackToText();
}

void SysopHelp() {
  platform::Screen& screen = platform::TheScreen();
  if (Session.HelpShown == 0) {
    Session.HelpShown = 1;
    if (Session.ScreenOn != -1) return;
    screen.SetWindow(1, platform::Screen::kRows);
    PaintStatusRows();
    WriteNode();
    const std::string up(1, '\x18'), down(1, '\x19'), right(1, '\x1a'),
        left(1, '\x1b');
    std::string legend =
        PcboardKind()
            ? "ALT-N = NEXT   ALT-X = DOS    " + up + " = Time+   " + down +
                  " = Time-   " + right + " = Level+   " + left + " = Level-"
            : " " + up + " = Add Time     " + down + " = Subtract Time     " +
                  right + " = Add Level     " + left + " = Subtract Level ";
    WriteOn(legend, kBlack, kLightGrey);
    WriteAt(kInfoRow, 1,
            "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  "
            "F9=Display  F10=Chat",
            kBlack, kLightGrey);
    // Fills the blank between the brackets just drawn. Only -1 counts as on, so a 1 shows N.
    WriteAt(kInfoRow, 12, Session.PrinterOn == -1 ? "Y" : "N", kBlack, kLightGrey);
    WriteAt(kInfoRow, 24, Session.PageBell == -1 ? "Y" : "N", kBlack, kLightGrey);
    WriteAt(kInfoRow, 47, Session.CallerAlarm == -1 ? "Y" : "N", kBlack, kLightGrey);
    BackToText();
    // The text window ends at row 23, so a cursor stored below it is brought back inside.
    if (Session.CursorRow > 23) Session.CursorRow = 23;
    screen.Locate(Session.CursorRow, Session.CursorCol);
    screen.SetCursorVisible(true);
  } else {
    // Cleared before StatusLine(1), which would otherwise take the legend as still up and paint
    // the rows a second time.
    Session.HelpShown = 0;
    if (Session.ScreenOn != -1) return;
    screen.SetWindow(1, platform::Screen::kRows);
    PaintStatusRows();
    screen.SetWindow(1, 23);
    screen.Locate(Session.CursorRow, Session.CursorCol);
    screen.SetCursorVisible(true);
    StatusLine(1);
  }
}

void PaintStatusRows() {
  platform::Screen& screen = platform::TheScreen();
  for (int row = 24; row <= 25; ++row) {
    for (int col = 1; col <= platform::Screen::kCols; ++col) {
      screen.Put(row, col, ' ', 0x70);
    }
  }
}
