// The sysop's console, drawing its frames from the terminal's description:
// CursesConsole's Present and the members that build and send a frame
// (their contracts are in console_posix.h).

#include <curses.h>
#include <term.h>
#undef cursor_visible  // a terminfo name that Screen uses too
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <memory>

#include "platform/console_posix.h"
#include "platform/console_terminfo_posix.h"
#include "platform/cp437.h"

namespace platform {

namespace {

constexpr int kMinRows = Screen::kRows, kMinCols = Screen::kCols;
// PC colour order (blue first) to curses colour numbers (red first).
constexpr short kPcToCurses[8] = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                  COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                  COLOR_YELLOW, COLOR_WHITE};

// The line shown in place of the last row that fits when the terminal is
// smaller than the screen.
std::string SizeNote(int rows, int cols) {
  return "This window is " + std::to_string(cols) + "x" +
         std::to_string(rows) + ": the door's screen needs " +
         std::to_string(kMinCols) + "x" + std::to_string(kMinRows) + ".";
}

// The modes a look may switch on.
constexpr uint8_t kBold = 1, kBlink = 2, kReverse = 4;

// The parameterized capability `cap` with the given numbers, unpadded.
std::string WithNumbers(const std::string& cap, int a, int b = 0) {
  if (cap.empty()) return "";
  const char* s = tiparm(cap.c_str(), a, b);
  return s != nullptr ? WithoutPadding(s) : "";
}

// Whether the cursor address capability `cap` (without padding) is made
// only of characters, %i, %p1%d, %p2%d (each once) and %%, the ANSI
// terminals' form; if so, its three texts around the two numbers, what
// %i adds to them, and whether the column (%p2) comes first.
bool PlainAddress(const std::string& cap, std::string text[3], int* add,
                  bool* column_first) {
  int numbers = 0, first = 0;
  *add = 0;
  for (int i = 0; i < 3; ++i) text[i].clear();
  for (size_t i = 0; i < cap.size(); ++i) {
    if (cap[i] != '%') {
      text[numbers] += cap[i];
    } else if (i + 1 < cap.size() && cap[i + 1] == '%') {
      text[numbers] += '%';
      ++i;
    } else if (i + 1 < cap.size() && cap[i + 1] == 'i') {
      *add = 1;
      ++i;
    } else if ((cap.compare(i, 5, "%p1%d") == 0 ||
                cap.compare(i, 5, "%p2%d") == 0) &&
               numbers < 2 && cap[i + 2] - '0' != first) {
      if (numbers == 0) first = cap[i + 2] - '0';
      ++numbers;
      i += 4;
    } else {
      return false;
    }
  }
  *column_first = first == 2;
  return numbers == 2;
}

// Writes `v` in decimal at `out`; gives the end.
char* Decimal(char* out, unsigned v) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

}  // namespace

void CursesConsole::LearnTerminal() {
  for (int code = 0; code < 256; ++code) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    size_t n = std::wcrtomb(
        bytes, static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(code))),
        &state);
    Glyph& glyph = glyphs_[code];
    if (n != static_cast<size_t>(-1) && n <= sizeof glyph.bytes) {
      std::memcpy(glyph.bytes, bytes, n);
      glyph.size = static_cast<uint8_t>(n);
    } else {
      glyph.bytes[0] = (code >= 0x20 && code < 0x7F) ? static_cast<char>(code)
                                                      : '?';
      glyph.size = 1;
    }
  }
  for (int attr = 0; attr < 256; ++attr) {
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    Look& look = look_of_[attr];
    look = Look();
    if (attr & 0x80) look.modes |= kBlink;
    if (colors_ == 16) {
      look.fg = static_cast<int8_t>(kPcToCurses[fg & 7] + (fg & 8));
      look.bg = static_cast<int8_t>(kPcToCurses[bg]);
    } else if (colors_ == 8) {
      look.fg = static_cast<int8_t>(kPcToCurses[fg & 7]);
      look.bg = static_cast<int8_t>(kPcToCurses[bg]);
      if (fg & 8) look.modes |= kBold;
    } else {
      if (fg & 8) look.modes |= kBold;
      if (bg != 0) look.modes |= kReverse;
    }
  }
  sgr0_ = WithoutPadding(Capability("sgr0"));
  bold_ = WithoutPadding(Capability("bold"));
  blink_ = WithoutPadding(Capability("blink"));
  rev_ = WithoutPadding(Capability("rev"));
  cup_ = Capability("cup");
  cup_plain_ = PlainAddress(WithoutPadding(cup_), cup_text_, &cup_add_,
                            &cup_column_first_);
  for (int n = 0; n < 16; ++n)
    setaf_[n] = n < colors_ ? WithNumbers(Capability("setaf"), n) : "";
  for (int n = 0; n < 8; ++n)
    setab_[n] = colors_ > 0 ? WithNumbers(Capability("setab"), n) : "";
  for (std::string& whole : looks_) whole.clear();
  bottom_right_scrolls_ = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
}

void CursesConsole::MoveTo(int row, int col) {
  if (row == at_row_ && col == at_col_) return;
  if (cup_plain_ && row >= 0 && col >= 0) {
    // Expanding the capability costs more than the rest of a cell's
    // drawing: the plain form is written here.
    size_t most = cup_text_[0].size() + cup_text_[1].size() +
                  cup_text_[2].size() + 20;
    if (frame_size_ + most > frame_room_) Grow(most);
    char* out = frame_.get() + frame_size_;
    unsigned first = static_cast<unsigned>(cup_column_first_ ? col : row);
    unsigned second = static_cast<unsigned>(cup_column_first_ ? row : col);
    auto text = [&out](const std::string& t) {
      std::memcpy(out, t.data(), t.size());
      out += t.size();
    };
    text(cup_text_[0]);
    out = Decimal(out, first + static_cast<unsigned>(cup_add_));
    text(cup_text_[1]);
    out = Decimal(out, second + static_cast<unsigned>(cup_add_));
    text(cup_text_[2]);
    frame_size_ = static_cast<size_t>(out - frame_.get());
  } else {
    Add(WithNumbers(cup_, row, col));
  }
  at_row_ = row;
  at_col_ = col;
}

void CursesConsole::SetLook(uint8_t attr) {
  if (look_known_ && attr == look_) return;
  const Look& to = look_of_[attr];
  const Look& from = look_of_[look_];
  if (!look_known_ || to.modes != from.modes) {
    // Modes are only ever switched off all at once; that resets the
    // colours too. Each attribute's whole look is put together once.
    std::string& whole = looks_[attr];
    if (whole.empty()) {
      whole = sgr0_;
      if (to.modes & kBold) whole += bold_;
      if (to.modes & kBlink) whole += blink_;
      if (to.modes & kReverse) whole += rev_;
      if (to.fg >= 0) whole += setaf_[to.fg];
      if (to.bg >= 0) whole += setab_[to.bg];
    }
    Add(whole);
  } else {
    if (to.fg != from.fg) Add(setaf_[to.fg]);
    if (to.bg != from.bg) Add(setab_[to.bg]);
  }
  look_ = attr;
  look_known_ = true;
}

void CursesConsole::Grow(size_t n) {
  size_t room = std::max<size_t>(frame_room_ * 2, 16384);
  while (room < frame_size_ + n) room *= 2;
  std::unique_ptr<char[]> bigger(new char[room]);
  if (frame_size_ > 0) std::memcpy(bigger.get(), frame_.get(), frame_size_);
  frame_ = std::move(bigger);
  frame_room_ = room;
}

void CursesConsole::SendFrame() {
  size_t at = 0;
  int fd = fileno(out_);
  while (at < frame_size_) {
    ssize_t n = write(fd, frame_.get() + at, frame_size_ - at);
    if (n > 0)
      at += static_cast<size_t>(n);
    else if (!(n < 0 && errno == EINTR))
      break;  // a terminal gone: ReadKey finds it hung up
  }
  frame_size_ = 0;
}

void CursesConsole::Present(const Screen& screen) {
  if (screen_ == nullptr) return;
  FollowSize();
  if (!redraw_ && drawn_ == &screen && drawn_generation_ == screen.generation())
    return;
  // A terminal smaller than the screen shows its top-left corner, with the
  // note of the size it needs on the row below what is shown.
  bool small = rows_ < kMinRows || cols_ < kMinCols;
  int rows = std::min(rows_, kMinRows), cols = std::min(cols_, kMinCols);
  if (small && rows_ <= kMinRows) --rows;
  if (redraw_) {
    // Curses clears the terminal (and takes it back after the shell); the
    // cells are drawn here, so curses never draws them itself.
    werase(stdscr);
    clearok(curscr, TRUE);
    CursesSizeScope size(rows_, cols_);
    wrefresh(stdscr);
    at_row_ = at_col_ = -1;
    look_known_ = false;
  }
  // Rows the screen has not changed since the last frame of it are not
  // even looked at: a frame touches what changed, not all the screen.
  bool since_last = !redraw_ && drawn_ == &screen;
  for (int r = 1; r <= rows; ++r) {
    if (since_last && !screen.RowChangedSince(r, drawn_generation_)) continue;
    const Cell* row = screen.RowCells(r);
    Cell* drawn = drawn_cells_[r - 1];
    if (!redraw_ && std::memcmp(row, drawn, cols * sizeof(Cell)) == 0)
      continue;
    int c = 0;
    while (c < cols) {
      if (!redraw_ && row[c] == drawn[c]) {
        ++c;
        continue;
      }
      // A run of changed cells in one look: one move and one look at most
      // go before it, its glyphs follow one another.
      int start = c;
      uint8_t attr = row[c].attr;
      while (c < cols && row[c].attr == attr &&
             (redraw_ || !(row[c] == drawn[c])))
        ++c;
      std::memcpy(drawn + start, row + start, (c - start) * sizeof(Cell));
      cells_drawn_ += static_cast<uint64_t>(c - start);
      // On a terminal that scrolls when its last cell is written, that
      // cell stays as it is.
      int end = c;
      if (bottom_right_scrolls_ && r == rows_ && end == cols_) --end;
      if (end <= start) continue;
      if (r - 1 != at_row_ || start != at_col_) MoveTo(r - 1, start);
      if (!look_known_ || attr != look_) SetLook(attr);
      // Each glyph's whole slot is copied in one go; only its size counts.
      size_t most = static_cast<size_t>(end - start) * sizeof(Glyph);
      if (frame_size_ + most > frame_room_) Grow(most);
      char* out = frame_.get() + frame_size_;
      for (int k = start; k < end; ++k) {
        const Glyph& glyph = glyphs_[row[k].ch];
        std::memcpy(out, &glyph, sizeof glyph);
        out += glyph.size;
      }
      frame_size_ = static_cast<size_t>(out - frame_.get());
      // Past the last column the terminal's cursor is where it wraps to.
      at_col_ = end;
      if (at_col_ >= cols_) at_row_ = at_col_ = -1;
    }
  }
  if (small && redraw_) {
    std::string note = SizeNote(rows_, cols_);
    note.resize(std::min<size_t>(note.size(), static_cast<size_t>(cols_)));
    MoveTo(rows, 0);
    Add(sgr0_ + rev_ + note + sgr0_);
    at_row_ = at_col_ = -1;
    look_known_ = false;
  }
  bool inside = screen.row() <= rows && screen.col() <= cols;
  if (inside) MoveTo(screen.row() - 1, screen.col() - 1);
  SendFrame();
  int shown = screen.cursor_visible() && inside ? 1 : 0;
  if (shown != cursor_shown_) {
    curs_set(shown);
    cursor_shown_ = shown;
  }
  drawn_ = &screen;
  drawn_generation_ = screen.generation();
  redraw_ = false;
}

}  // namespace platform
