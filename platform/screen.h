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

  const Cell& At(int row, int col) const;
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
  void SetAttr(uint8_t attr) { attr_ = attr; }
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

  void Print(const std::string& bytes);
  void ConsWrite(const std::string& bytes);

  // The 80 characters of a row, for tests and the null console.
  std::string RowText(int row) const;
  // Counts every change; a console redraws when it moved.
  uint64_t generation() const { return generation_; }

 private:
  void PutGlyph(uint8_t ch);
  void LineFeed();
  void ScrollUp();
  void EraseRow(int row, int from_col, int to_col);
  void Sgr(int n);
  void RunSequence(char final_byte);

  Cell cells_[kRows][kCols];
  int top_ = 1, bottom_ = kRows;
  int row_ = 1, col_ = 1;
  bool visible_ = true;
  uint8_t attr_ = 0x07;
  bool wrap_pending_ = false;
  int saved_row_ = 1, saved_col_ = 1;
  // ANSI parser state.
  enum class Parse { kText, kEsc, kCsi } parse_ = Parse::kText;
  std::string params_;
  uint64_t generation_ = 0;
};

}  // namespace platform

#endif  // QUORVANE_PLATFORM_SCREEN_H_
