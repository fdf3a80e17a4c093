#include "terminal/display.h"

#include "base/pc_colors.h"
#include "base/session_record.h"
#include "base/text.h"
#include "platform/platform.h"
#include "terminal/font8x8.h"
#include "terminal/markup.h"
#include "terminal/port.h"
#include "terminal/status_line.h"

namespace {

const char kEsc = '\x1b';

std::string Position(int row, int col) {
  return std::string(1, kEsc) + "[" + Decimal(row) + ";" + Decimal(col) + "f";
}

}  // namespace

void ShowText(const std::string& text, int16_t foreColor, int16_t backColor,
              int16_t blink, int16_t bell, int16_t row, int16_t col,
              int16_t newLine, int16_t center, int16_t caseMode) {
  std::string copy = text;
  ShowText(copy, foreColor, backColor, blink, bell, row, col, newLine, center,
           caseMode);
}

void ShowText(std::string& text, int16_t foreColor, int16_t backColor,
              int16_t blink, int16_t bell, int16_t row, int16_t col,
              int16_t newLine, int16_t center, int16_t caseMode) {
  SessionRecord& s = Session;
  if (row != 0) s.CursorRow = row;
  if (col != 0) s.CursorCol = col;
  if (caseMode == 1) text = UpperCase(text);
  if (caseMode == -1) text = LowerCase(text);

  std::string c, p;
  RenderMarkup(text, foreColor, backColor, blink != 0, s.RawText != 0, &c, &p);

  if (s.CursorRow < 1) s.CursorRow = 1;
  if (s.CursorRow > 23) s.CursorRow = 23;
  if (s.CursorCol < 1) s.CursorCol = 1;
  if (s.CursorCol > 80) s.CursorCol = 80;
  if (center == 1 && p.size() <= 80) {
    int centred = (80 - static_cast<int>(p.size())) / 2;
    s.CursorCol = static_cast<int16_t>(centred < 1 ? 1 : centred);
  }

  std::string out;
  if (s.AnsiOn == -1) {
    out = Position(s.CursorRow, s.CursorCol) + (s.ColorOn == -1 ? c : p) +
          kColorReset;
  } else {
    out = p;
  }
  if (s.ScreenOn == -1) {
    platform::Screen& screen = platform::TheScreen();
    screen.Locate(s.CursorRow, s.CursorCol);
    screen.ConsWrite(out);
  }
  if (s.LocalMode == 0) {
    if (bell != 0) out += '\a';
    PortSend(out);
  }
  int moved = s.CursorCol + static_cast<int>(p.size());
  s.CursorCol = static_cast<int16_t>(moved > 80 ? 80 : moved);
  if (newLine != 0) NewLines(1);
  platform::TheScreen().SetColor(15, 0);
  s.RawText = 0;
  StatusLine(2);
}

void ClearScreen(int background) {
  int16_t b = static_cast<int16_t>(background);
  ClearScreen(b);
}

void ClearScreen(int16_t& background) {
  SessionRecord& s = Session;
  s.CursorRow = 1;
  s.CursorCol = 1;
  if (background >= 8 && background <= 15) {
    background -= 8;
  } else if (background >= 16 && background <= 23) {
    background -= 16;
  } else if (background >= 24 && background <= 31) {
    background -= 24;
  } else if (background > 31) {
    background = 0;
  }
  std::string seq = ColorSequence(15, background) + "\x1b[2J";
  if (s.LocalMode == 0) PortSend(s.AnsiOn == -1 ? seq : std::string("\f"));
  if (s.ScreenOn == -1) {
    platform::Screen& screen = platform::TheScreen();
    screen.SetWindow(1, platform::Screen::kRows);
    screen.Locate(1, 1);
    screen.ConsWrite(seq + "\r\n");
    PaintStatusRows();
    screen.SetColor(7, 0);
    screen.SetWindow(1, 23);
    screen.Locate(1, 1);
    StatusLine(1);
  }
}

void CLREOL(int16_t row, int16_t col, int16_t background) {
  if (row < 1 || row > 23 || col < 1 || col > 79) return;
  SessionRecord& s = Session;
  s.CursorRow = row;
  s.CursorCol = col;
  std::string seq = ColorSequence(15, background) + "\x1b[0K";
  if (s.ScreenOn == -1) {
    platform::Screen& screen = platform::TheScreen();
    screen.Locate(row, col);
    // The line end moves to the next row but never scrolls the session's
    // text: on the window's last row it only returns to column 1.
    screen.ConsWrite(seq + (row < screen.window_bottom() ? "\r\n" : "\r"));
  }
  if (s.LocalMode == 0) {
    ShowText("", 0, 0, 0, 0, s.CursorRow, s.CursorCol, 0, 0, 0);
    PortSend(seq);
  }
}

void NewLines(int16_t count) {
  if (count < 1) return;
  SessionRecord& s = Session;
  for (int i = 0; i < count; ++i) {
    if (s.LocalMode == 0) PortSend(s.Crlf);
    if (s.ScreenOn == -1) platform::TheScreen().Print("\r\n");
    ++s.CursorRow;
    if (s.CursorRow > 23) {
      if (s.InputLine != "\r") PortSend(s.Crlf);
      s.CursorRow = 23;
    }
  }
  s.CursorCol = 1;
}

void VideoWrite(const std::string& text, const std::string& fill, int row,
                int col, int attribute) {
  if (text.empty()) return;
  uint8_t fill_char = fill.empty() ? 219 : static_cast<uint8_t>(fill[0]);
  platform::Screen& screen = platform::TheScreen();
  for (int g = 0; g < 8; ++g) {
    for (size_t i = 0; i < text.size(); ++i) {
      const uint8_t* glyph = Glyph8x8(static_cast<uint8_t>(text[i]));
      for (int b = 0; b < 8; ++b) {
        if (glyph[g] & (0x80 >> b)) {
          screen.Put(row + g, col + 8 * static_cast<int>(i) + b, fill_char,
                     static_cast<uint8_t>(attribute));
        }
      }
    }
  }
}

void ShowErrorBanner(const std::string& fill) {
  platform::Screen& screen = platform::TheScreen();
  screen.SetWindow(1, platform::Screen::kRows);
  screen.Clear();
  VideoWrite("ERROR!", fill, 8, 20, MakeAttribute(kBlink + kWhite, kRed));
  screen.Locate(20, 20);
}

void MakeAttribute(int foreground, int background, int& attribute) {
  attribute = ((foreground & 16) * 8) | ((background & 15) * 16) |
              (foreground & 15);
}

int MakeAttribute(int foreground, int background) {
  int attribute;
  MakeAttribute(foreground, background, attribute);
  return attribute;
}

void CellBefore(int16_t& row, int16_t& col) {
  if (col > 1) {
    --col;
  } else if (row > 1) {
    --row;
    col = platform::Screen::kCols;
  }
}

void LocalBackspace(int16_t& row, int16_t& col) {
  platform::Screen& screen = platform::TheScreen();
  row = static_cast<int16_t>(screen.row());
  col = static_cast<int16_t>(screen.col());
  CellBefore(row, col);
  screen.Locate(row, col);
  screen.Print(" ");
}
