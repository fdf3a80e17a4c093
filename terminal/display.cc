#include "terminal/display.h"

#include "frame/session_record.h"
#include "frame/text.h"
#include "platform/platform.h"
#include "terminal/font8x8.h"
#include "terminal/port.h"
#include "terminal/status_line.h"

namespace {

const char kEsc = '\x1b';
const std::string kReset = "\x1b[0m";
const std::string kDelimiters = "~`@^|{}";

// The bright colour of each delimiter, in the order of kDelimiters.
int DelimiterColor(char d) {
  static const int kColors[] = {9, 10, 11, 12, 13, 14, 15};
  return kColors[kDelimiters.find(d)];
}

bool IsDelimiter(char c) { return kDelimiters.find(c) != std::string::npos; }

bool IsThreeCode(const std::string& p, size_t i) {
  return i + 2 < p.size() &&
         ((p[i] == '%' && p[i + 1] == '*') ||
          (p[i] == '*' && p[i + 1] == '%')) &&
         IsDelimiter(p[i + 2]);
}

bool IsTwoCode(const std::string& p, size_t i) {
  return i + 1 < p.size() && (p[i] == '*' || p[i] == '%') &&
         IsDelimiter(p[i + 1]);
}

void StripPass(std::string& p) {
  if (p.find_first_of("*%") == std::string::npos) return;
  size_t end = p.size();
  for (size_t i = p.find_first_of("*%"); i < end; ++i) {
    if (IsThreeCode(p, i)) p.erase(i, 3);
    if (IsTwoCode(p, i)) p.erase(i, 2);
  }
}

void EraseFirst(std::string& s, char c) {
  size_t at = s.find(c);
  if (at != std::string::npos) s.erase(at, 1);
}

// Turns markup pairs of `c` into colour sequences and drops their
// delimiters from `p`.
void ColorPass(std::string& c, std::string& p, int fore, int back, bool blink,
               const std::string& base) {
  for (;;) {
    size_t open = std::string::npos, close = std::string::npos;
    for (size_t i = 0; i < c.size(); ++i) {
      if (!IsDelimiter(c[i])) continue;
      size_t later = c.find(c[i], i + 1);
      if (later != std::string::npos) {
        open = i;
        close = later;
        break;
      }
    }
    if (open == std::string::npos) return;
    char delimiter = c[open];
    int k = DelimiterColor(delimiter);
    EraseFirst(p, delimiter);
    EraseFirst(p, delimiter);
    size_t prefix = 0;
    bool span_blinks = false;
    if (open >= 2 && ((c[open - 2] == '%' && c[open - 1] == '*') ||
                      (c[open - 2] == '*' && c[open - 1] == '%'))) {
      prefix = 2;
      span_blinks = true;
      k -= 8;
    } else if (open >= 1 && c[open - 1] == '*') {
      prefix = 1;
      k -= 8;
    } else if (open >= 1 && c[open - 1] == '%') {
      prefix = 1;
      span_blinks = true;
    }
    std::string head = c.substr(0, open - prefix);
    std::string tail = c.substr(close + 1);
    std::string span =
        ColorSequence(k, back) + c.substr(open + 1, close - open - 1);
    if (span_blinks) span = BlinkFront(span, k);
    tail = base + tail;
    if (blink) tail = BlinkFront(tail, fore);
    c = head + kReset + span + kReset + tail;
  }
}

std::string Position(int row, int col) {
  return std::string(1, kEsc) + "[" + Decimal(row) + ";" + Decimal(col) + "f";
}

}  // namespace

void AnsiColor(int foreground, int background, std::string& fore,
               std::string& back) {
  static const char* const kFore[] = {
      "[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;",
      "[0;33;", "[0;37;", "[1;30;", "[1;34;", "[1;32;", "[1;36;",
      "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
  static const char* const kBack[] = {"40m", "44m", "42m", "46m",
                                      "41m", "45m", "43m", "47m"};
  if (Session.ColorOn == 0) {
    foreground = 15;
    background = 0;
  }
  fore = std::string(1, kEsc) +
         (foreground >= 0 && foreground <= 15 ? kFore[foreground] : kFore[15]);
  back = background >= 0 && background <= 7 ? kBack[background] : kBack[0];
}

std::string ColorSequence(int foreground, int background) {
  std::string fore, back;
  AnsiColor(foreground, background, fore, back);
  return fore + back;
}

std::string BlinkFront(const std::string& s, int foreground) {
  std::string r = s;
  if (foreground > 7) {
    r = r.substr(0, 10) + r;
    if (r.size() > 12) r[12] = '5';
  } else if (r.size() > 2) {
    r[2] = '5';
  }
  return r;
}

void RenderMarkup(const std::string& text, int foreColor, int backColor,
                  bool blink, bool raw, std::string* coloured,
                  std::string* plain) {
  std::string base = ColorSequence(foreColor, backColor);
  std::string c = base + text;
  if (blink) c = BlinkFront(c, foreColor);
  std::string p = text;
  StripPass(p);
  if (!raw) ColorPass(c, p, foreColor, backColor, blink, base);
  *coloured = c;
  *plain = p;
}

std::string PlainForm(const std::string& text, bool raw) {
  std::string c, p;
  RenderMarkup(text, 15, 0, false, raw, &c, &p);
  return p;
}

std::string ColouredForm(const std::string& text, int foreColor, int backColor,
                         bool blink, bool raw) {
  std::string c, p;
  RenderMarkup(text, foreColor, backColor, blink, raw, &c, &p);
  return c;
}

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
          kReset;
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

void PaintStatusRows() {
  platform::Screen& screen = platform::TheScreen();
  for (int row = 24; row <= 25; ++row) {
    for (int col = 1; col <= platform::Screen::kCols; ++col) {
      screen.Put(row, col, ' ', 0x70);
    }
  }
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

void MakeAttribute(int foreground, int background, int& attribute) {
  attribute = ((foreground & 16) * 8) | ((background & 15) * 16) |
              (foreground & 15);
}

int MakeAttribute(int foreground, int background) {
  int attribute;
  MakeAttribute(foreground, background, attribute);
  return attribute;
}

void LocalBackspace(int16_t& row, int16_t& col) {
  platform::Screen& screen = platform::TheScreen();
  int r = screen.row(), c = screen.col();
  if (c > 1) {
    --c;
  } else if (r > 1) {
    --r;
    c = platform::Screen::kCols;
  }
  screen.Locate(r, c);
  screen.Print(" ");
  row = static_cast<int16_t>(r);
  col = static_cast<int16_t>(c);
}
