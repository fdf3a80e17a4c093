#include "platform/screen.h"

#include <algorithm>

namespace platform {

namespace {

constexpr uint8_t kBel = 7, kBs = 8, kTab = 9, kLf = 10, kCr = 13, kEsc = 27;

// SGR colour numbers come in ANSI order (red before blue); the attribute
// wants the PC order (blue before red).
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Bytes that draw their glyph in both writers, so that a run of them can be
// laid down in one go: all but the controls the writers act on and ESC.
struct GlyphTable {
  bool plain[256];
  constexpr GlyphTable() : plain() {
    for (int i = 0; i < 256; ++i) plain[i] = true;
    for (uint8_t c : {kBel, kBs, kTab, kLf, kCr, kEsc}) plain[c] = false;
  }
};
constexpr GlyphTable kGlyphs;

// The length of the run of plain glyphs at the start of [from, end).
size_t GlyphRun(const unsigned char* from, const unsigned char* end) {
  const unsigned char* p = from;
  while (p != end && kGlyphs.plain[*p]) ++p;
  return static_cast<size_t>(p - from);
}

}  // namespace

Screen::Screen() {
  for (int r = 0; r < kRows; ++r) order_[r] = static_cast<uint8_t>(r);
}

const Cell& Screen::At(int row, int col) const {
  static const Cell kBlank;
  if (row < 1 || row > kRows || col < 1 || col > kCols) return kBlank;
  return cells_[order_[row - 1]][col - 1];
}

void Screen::Put(int row, int col, uint8_t ch, uint8_t attr) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return;
  RowAt(row)[col - 1] = Cell{ch, attr};
  ++generation_;
}

void Screen::SetWindow(int top, int bottom) {
  if (top < 1 || bottom > kRows || top > bottom) return;
  top_ = top;
  bottom_ = bottom;
  ++generation_;
}

void Screen::SetColor(int foreground, int background) {
  attr_ = static_cast<uint8_t>(((foreground & 16) << 3) |
                               ((background & 7) << 4) | (foreground & 15));
  reversed_ = false;
  ++generation_;
}

void Screen::Locate(int row, int col) {
  row_ = Clamp(row, 1, kRows);
  col_ = Clamp(col, 1, kCols);
  wrap_pending_ = false;
  ++generation_;
}

void Screen::SetCursorVisible(bool visible) {
  visible_ = visible;
  ++generation_;
}

void Screen::Clear() {
  for (int r = top_; r <= bottom_; ++r) EraseRow(r, 1, kCols);
  row_ = top_;
  col_ = 1;
  wrap_pending_ = false;
  ++generation_;
}

void Screen::EraseRow(int row, int from_col, int to_col) {
  // The colour is taken once: the cells' stores could alias it.
  const Cell blank{' ', attr_};
  Cell* cells = RowAt(row);
  for (int c = from_col; c <= to_col; ++c) cells[c - 1] = blank;
}

void Screen::ScrollUp() {
  uint8_t leaving = order_[top_ - 1];
  for (int r = top_; r < bottom_; ++r) {
    order_[r - 1] = order_[r];
    row_changed_[r - 1] = generation_;
  }
  order_[bottom_ - 1] = leaving;
  EraseRow(bottom_, 1, kCols);
}

void Screen::LineFeed() {
  if (row_ == bottom_)
    ScrollUp();
  else if (row_ < kRows)
    ++row_;
}

void Screen::PutGlyph(uint8_t ch) {
  if (wrap_pending_) {
    wrap_pending_ = false;
    col_ = 1;
    LineFeed();
  }
  RowAt(row_)[col_ - 1] = Cell{ch, attr_};
  if (col_ == kCols)
    wrap_pending_ = true;
  else
    ++col_;
}

void Screen::PutGlyphs(const unsigned char* text, size_t n) {
  while (n > 0) {
    if (wrap_pending_) {
      wrap_pending_ = false;
      col_ = 1;
      LineFeed();
    }
    size_t room = static_cast<size_t>(kCols - col_ + 1);
    size_t take = n < room ? n : room;
    Cell* cell = RowAt(row_) + (col_ - 1);
    const uint8_t attr = attr_;
    for (size_t i = 0; i < take; ++i) cell[i] = Cell{text[i], attr};
    text += take;
    n -= take;
    if (take == room) {
      col_ = kCols;
      wrap_pending_ = true;
    } else {
      col_ += static_cast<int>(take);
    }
  }
}

// The controls both writers act on; any other byte draws its glyph.
void Screen::Control(uint8_t ch, bool console) {
  switch (ch) {
    case kCr:
      col_ = 1;
      wrap_pending_ = false;
      break;
    case kLf:
      wrap_pending_ = false;
      // The console device goes down to the screen's last row as the
      // caller's terminal does; it scrolls only there, and only a window
      // that reaches it.
      if (!console || row_ == kRows)
        LineFeed();
      else
        ++row_;
      break;
    case kBs:
      // With a wrap pending the cursor stands just past column 80.
      if (wrap_pending_)
        wrap_pending_ = false;
      else if (col_ > 1)
        --col_;
      break;
    case kTab:
      if (!wrap_pending_) col_ = std::min(kCols, (col_ - 1) / 8 * 8 + 9);
      break;
    case kBel:
      break;
    default:
      PutGlyph(ch);
  }
}

void Screen::Print(const std::string& bytes) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* end = p + bytes.size();
  while (p != end) {
    // ESC is a glyph here, but it cannot start a run.
    size_t run = GlyphRun(p, end);
    if (run == 0) {
      Control(*p++, false);
    } else {
      PutGlyphs(p, run);
      p += run;
    }
  }
  ++generation_;
}

void Screen::ConsWrite(const std::string& bytes) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* end = p + bytes.size();
  while (p != end) {
    if (parse_ == Parse::kText) {
      size_t run = GlyphRun(p, end);
      if (run > 0) {
        PutGlyphs(p, run);
        p += run;
        continue;
      }
      // A whole sequence of parameter bytes and a final byte, all here, is
      // taken in one go; any other goes byte by byte below.
      if (*p == kEsc && end - p > 2 && p[1] == '[') {
        const unsigned char* q = p + 2;
        while (q != end && *q >= 0x20 && *q <= 0x3F) ++q;
        size_t n = static_cast<size_t>(q - (p + 2));
        if (q != end && *q >= 0x40 && *q <= 0x7E && n <= kMaxParams) {
          std::copy(p + 2, q, params_);
          params_len_ = n;
          RunSequence(static_cast<char>(*q));
          p = q + 1;
          continue;
        }
      }
    }
    unsigned char ch = *p++;
    switch (parse_) {
      case Parse::kText:
        if (ch == kEsc)
          parse_ = Parse::kEsc;
        else
          Control(ch, true);
        break;
      case Parse::kEsc:
        if (ch == '[') {
          parse_ = Parse::kCsi;
          params_len_ = 0;
        } else if (ch < 0x20 && ch != kEsc) {
          parse_ = Parse::kText;  // a control cuts the escape short
          Control(ch, true);
        } else if (ch > 0x2F) {
          parse_ = Parse::kText;  // ESC 7, ESC ( B and the like: swallowed
        }
        break;
      case Parse::kCsi:
        if (ch >= 0x20 && ch <= 0x3F) {
          // A longer sequence is none the door or a screen file sends: its
          // surplus parameter bytes are dropped.
          if (params_len_ < kMaxParams)
            params_[params_len_++] = static_cast<char>(ch);
        } else if (ch >= 0x40 && ch <= 0x7E) {
          parse_ = Parse::kText;
          RunSequence(static_cast<char>(ch));
        } else if (ch == kEsc) {
          parse_ = Parse::kEsc;
        } else {
          // A control or 8-bit byte breaks the sequence off and counts as
          // text.
          parse_ = Parse::kText;
          Control(ch, true);
        }
        break;
    }
  }
  ++generation_;
}

void Screen::SwapForeBack() {
  attr_ = static_cast<uint8_t>((attr_ & 0x88) | ((attr_ & 0x07) << 4) |
                               ((attr_ >> 4) & 0x07));
}

void Screen::Sgr(int n) {
  if (n == 0) {
    attr_ = 0x07;
    reversed_ = false;
  } else if (n == 1) {
    attr_ |= 0x08;
  } else if (n == 5) {
    attr_ |= 0x80;
  } else if (n == 7) {
    if (!reversed_) SwapForeBack();
    reversed_ = true;
  } else if (n == 22) {
    attr_ &= ~0x08;
  } else if (n == 25) {
    attr_ &= ~0x80;
  } else if (n == 27) {
    if (reversed_) SwapForeBack();
    reversed_ = false;
  } else if ((n >= 30 && n <= 37) || n == 39 || (n >= 40 && n <= 47) ||
             n == 49) {
    bool fore = n < 40;
    uint8_t pc = (n == 39) ? 7 : (n == 49) ? 0 : kAnsiToPc[n % 10];
    // Under reverse video the colours trade places in the attribute.
    if (fore != reversed_)
      attr_ = static_cast<uint8_t>((attr_ & ~0x07) | pc);
    else
      attr_ = static_cast<uint8_t>((attr_ & ~0x70) | (pc << 4));
  }
}

void Screen::RunSequence(char final_byte) {
  // Private sequences (ESC[?7h, ESC[=7h and the like) change nothing here.
  if (params_len_ > 0 && (params_[0] < '0' || params_[0] > ';')) return;
  // Every ';' starts one more parameter; -1 marks one left out.
  int p[kMaxParams + 1];
  size_t count_p = 1;
  p[0] = -1;
  for (size_t i = 0; i < params_len_; ++i) {
    char c = params_[i];
    if (c >= '0' && c <= '9') {
      int& v = p[count_p - 1];
      if (v < 0) v = 0;
      if (v < 10000) v = v * 10 + (c - '0');
    } else if (c == ';') {
      p[count_p++] = -1;
    } else {
      return;  // intermediate bytes: not a sequence of ours
    }
  }
  // Parameter i, with `dflt` for a missing one.
  auto arg = [&p, count_p](size_t i, int dflt) {
    return i < count_p && p[i] >= 0 ? p[i] : dflt;
  };
  // A count of 0 moves as far as 1 does.
  auto count = [&arg]() { return std::max(1, arg(0, 1)); };

  switch (final_byte) {
    case 'H':
    case 'f':
      Locate(std::max(1, arg(0, 1)), std::max(1, arg(1, 1)));
      break;
    case 'A':
      Locate(row_ - count(), col_);
      break;
    case 'B':
      Locate(row_ + count(), col_);
      break;
    case 'C':
      Locate(row_, col_ + count());
      break;
    case 'D':
      Locate(row_, col_ - count());
      break;
    case 's':
      saved_row_ = row_;
      saved_col_ = col_;
      break;
    case 'u':
      Locate(saved_row_, saved_col_);
      break;
    case 'J':
      switch (arg(0, 0)) {
        case 0:
          EraseRow(row_, col_, kCols);
          for (int r = row_ + 1; r <= kRows; ++r) EraseRow(r, 1, kCols);
          break;
        case 1:
          for (int r = 1; r < row_; ++r) EraseRow(r, 1, kCols);
          EraseRow(row_, 1, col_);
          break;
        case 2:
          for (int r = 1; r <= kRows; ++r) EraseRow(r, 1, kCols);
          Locate(1, 1);
          break;
      }
      break;
    case 'K':
      switch (arg(0, 0)) {
        case 0:
          EraseRow(row_, col_, kCols);
          break;
        case 1:
          EraseRow(row_, 1, col_);
          break;
        case 2:
          EraseRow(row_, 1, kCols);
          break;
      }
      break;
    case 'm':
      for (size_t i = 0; i < count_p; ++i) Sgr(arg(i, 0));
      break;
    default:
      break;  // ESC[6n, ESC[h, ESC[l and the rest: swallowed
  }
}

std::string Screen::RowText(int row) const {
  std::string text(kCols, ' ');
  if (row < 1 || row > kRows) return text;
  for (int c = 0; c < kCols; ++c)
    text[c] = static_cast<char>(RowCells(row)[c].ch);
  return text;
}

}  // namespace platform
