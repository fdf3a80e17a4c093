#ifndef QUORVANE_PLATFORM_SCREEN_H_
#define QUORVANE_PLATFORM_SCREEN_H_

#include <cstdint>
#include <string>

namespace platform {

// One character cell of the local text screen: a CP437 code and a PC text
// attribute (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell& o) const { return ch == o.ch && attr == o.attr; }
};
static_assert(sizeof(Cell) == 2, "rows of cells are compared byte for byte");

// The sysop's local screen as the PC text mode has it: 25 rows of 80 cells,
// a cursor with a visibility flag, a text window (rows top..bottom) inside
// which output wraps and scrolls, and a current colour. Rows and columns are
// 1-based. Pure data: nothing here touches a terminal; a Console draws it.
//
// Two ways write text: Print is the plain teletype output (CR, LF, BS and BEL
// act, every other byte draws its glyph), ConsWrite is the console device
// "CONS:", an interpreter of the ANSI sequences the door and its screen files
// send (cursor position H/f, moves A-D, save/restore s/u, erase J and K,
// colours m; other sequences are swallowed). A sequence may be split across
// ConsWrite calls.
class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  Screen();

  // The cell at (row, col); outside the screen a blank cell.
  const Cell& At(int row, int col) const;
  // The kCols cells of `row` (1 to kRows, unchecked), for a console that
  // compares whole rows with what it drew.
  const Cell* RowCells(int row) const { return cells_[order_[row - 1]]; }
  // Whether a cell of `row` (1 to kRows, unchecked) may have changed since
  // generation() gave `since`: false only when none has.
  bool RowChangedSince(int row, uint64_t since) const {
    return row_changed_[row - 1] >= since;
  }
  // Writes one cell directly (outside the text window too); out-of-range
  // positions are ignored. Moves no cursor.
  void Put(int row, int col, uint8_t ch, uint8_t attr);

  // The text window; bad ranges are ignored.
  void SetWindow(int top, int bottom);
  int window_top() const { return top_; }
  int window_bottom() const { return bottom_; }

  // Current colour for Print and Clear: foreground 0-31 (16 and up blink),
  // background 0-7 (higher values taken modulo 8).
  void SetColor(int foreground, int background);
  void SetAttr(uint8_t attr) {
    attr_ = attr;
    reversed_ = false;
    ++generation_;
  }
  uint8_t attr() const { return attr_; }

  // Cursor; positions are clamped to the screen.
  void Locate(int row, int col);
  int row() const { return row_; }
  int col() const { return col_; }
  void SetCursorVisible(bool visible);
  bool cursor_visible() const { return visible_; }

  // Blanks the rows of the text window in the current colour and puts the
  // cursor at the window's top-left.
  void Clear();

  // Teletype output in the current colour: CR goes to column 1, LF to the
  // next row (same column), BS one column left, TAB to the next tab stop
  // (columns 9, 17, ... 73, then 80), BEL does nothing; every other byte,
  // NUL, ESC and 1-31 included, draws its glyph. After column 80 the cursor
  // stays there and the next glyph goes to column 1 of the next row (a CR
  // or LF first cancels that). Moving down from the window's
  // bottom row scrolls the window up one row; rows outside it never move.
  void Print(const std::string& bytes);
  // The console device: as Print, but a LF moves down to the next row even
  // from the window's bottom row (as the caller's terminal does) and scrolls
  // only on row 25, when the window reaches it; a glyph past column 80 still
  // wraps and scrolls inside the window. ESC starts an ANSI sequence. Known:
  // ESC[r;cH and ESC[r;cf (screen positions, defaults 1), A B C D moves,
  // s and u save and restore the cursor, 0J 1J 2J (2J blanks all 25 rows in
  // the current colour and homes the cursor), 0K 1K 2K, and m with 0 1 5 7
  // 22 25 27 30-37 39 40-47 49 (ANSI colour order, mapped to PC order).
  // Everything else, ESC[?7h and ESC[6n among it, is swallowed.
  void ConsWrite(const std::string& bytes);

  // The 80 characters of a row, for tests and the null console.
  std::string RowText(int row) const;
  // Counts every change (cells, cursor, colour, window, parser state); a
  // console redraws when it moved.
  uint64_t generation() const { return generation_; }

 private:
  // The cells of `row` to write: the row counts as changed.
  Cell* RowAt(int row) {
    row_changed_[row - 1] = generation_;
    return cells_[order_[row - 1]];
  }
  void PutGlyph(uint8_t ch);
  // Draws `n` glyphs from the cursor on, exactly as `n` PutGlyph calls.
  void PutGlyphs(const unsigned char* text, size_t n);
  void LineFeed();
  void ScrollUp();
  void EraseRow(int row, int from_col, int to_col);
  void Sgr(int n);
  void RunSequence(char final_byte);
  void Control(uint8_t ch, bool console);
  void SwapForeBack();

  // The rows as stored, and which stored row each screen row shows: a
  // scroll moves the row numbers, not the cells.
  Cell cells_[kRows][kCols];
  uint8_t order_[kRows];
  uint64_t row_changed_[kRows] = {};  // generation_ at each row's last change
  int top_ = 1, bottom_ = kRows;
  int row_ = 1, col_ = 1;
  bool visible_ = true;
  uint8_t attr_ = 0x07;
  bool reversed_ = false;  // SGR 7 in force: attr_ has fore and back swapped
  bool wrap_pending_ = false;
  int saved_row_ = 1, saved_col_ = 1;
  // ANSI parser state: the parameter bytes of the sequence being read, in a
  // buffer of fixed size so that a sequence costs no allocation.
  static constexpr size_t kMaxParams = 32;
  enum class Parse { kText, kEsc, kCsi } parse_ = Parse::kText;
  char params_[kMaxParams];
  size_t params_len_ = 0;
  uint64_t generation_ = 0;
};

}  // namespace platform

#endif  // QUORVANE_PLATFORM_SCREEN_H_
