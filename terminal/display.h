#ifndef QUORVANE_TERMINAL_DISPLAY_H_
#define QUORVANE_TERMINAL_DISPLAY_H_

#include <cstdint>
#include <string>

// The output writer: the one way the door's texts reach the caller (through
// the caller's line, as ANSI sequences or plain text) and the sysop's local
// screen at once, with one tracked position (Session.CursorRow 1-23,
// Session.CursorCol 1-80) for both.
//
// Colours are PC numbers (base/pc_colors.h); texts may carry the colour
// markup of terminal/markup.h.

// Writes `text` to both screens. row/col nonzero move the tracked position
// first; center 1 centres a text of at most 80 plain characters; newLine
// nonzero ends the line afterwards; bell puts a BEL after the caller's copy;
// caseMode 1/-1 rewrites `text` in upper/lower case. The column moves on by
// the plain length (never past 80). Consumes Session.RawText (1 = markup
// shown as typed). Refreshes the status line's time fields.
void ShowText(std::string& text, int16_t foreColor, int16_t backColor,
              int16_t blink, int16_t bell, int16_t row, int16_t col,
              int16_t newLine, int16_t center, int16_t caseMode);
void ShowText(const std::string& text, int16_t foreColor, int16_t backColor,
              int16_t blink, int16_t bell, int16_t row, int16_t col,
              int16_t newLine, int16_t center, int16_t caseMode);

// Clears both screens in `background` (folded into 0-7 in place), puts the
// position at row 1, column 1, lays out the local status rows and redraws
// the status line.
void ClearScreen(int16_t& background);
void ClearScreen(int background);

// Clears from (row, col) to the end of the line on both screens; does
// nothing unless row is 1-23 and col 1-79.
void CLREOL(int16_t row, int16_t col, int16_t background);

// Writes `count` line ends to both screens; the row stops at 23 (the caller
// then gets a second line end so that the screen scrolls), the column goes
// back to 1.
void NewLines(int16_t count);

// Draws `text` on the local screen in large 8x8 letters made of the first
// character of `fill` (a full block when empty) in `attribute`, the top-left
// corner of the first letter at (row, col). Clear pixels leave the cells.
void VideoWrite(const std::string& text, const std::string& fill, int row,
                int col, int attribute);

// The local screen of a failure stop: the whole screen as one window,
// cleared, "ERROR!" in large letters of `fill` blinking white on red at row
// 8, column 20, the cursor at row 20, column 20 for the message.
void ShowErrorBanner(const std::string& fill);

// ((fg AND 16) x 8) OR ((bg AND 15) x 16) OR (fg AND 15): 31, 4 gives 207.
void MakeAttribute(int foreground, int background, int& attribute);
int MakeAttribute(int foreground, int background);

// Moves (row, col) to the cell before it: one column left, from column 1
// the last column of the row above; row 1, column 1 stays.
void CellBefore(int16_t& row, int16_t& col);

// Blanks the local cell left of the local cursor (from column 1 the last
// column of the row above; never before row 1, column 1) and returns its
// position in row and col.
void LocalBackspace(int16_t& row, int16_t& col);

#endif  // QUORVANE_TERMINAL_DISPLAY_H_
