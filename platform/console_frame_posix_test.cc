#include <gtest/gtest.h>

#include <string>

#include "platform/console_posix.h"
#include "testing/curses_console_test.h"

namespace platform {
namespace {

TEST_F(CursesConsoleTest, PresentDrawsCp437GlyphsInPcColours) {
  if (Open() == nullptr) return;
  // On an 8-colour xterm the background's colour number comes last before
  // each glyph.
  struct Case {
    const char* name;
    uint8_t code, attr;
    std::string glyph;       // in UTF-8
    std::string background;  // the end of what precedes it
  } cases[] = {
      {"shade, yellow on blue", 0xB0, 0x1E, "\xe2\x96\x91", "44m"},
      {"smile, black on cyan", 0x01, 0x30, "\xe2\x98\xba", "46m"},
      {"block, green on brown", 0xDB, 0x62, "\xe2\x96\x88", "43m"},
      {"letter, grey on red", 'Q', 0x47, "Q", "41m"},
  };
  Screen screen;
  int row = 1;
  for (const Case& c : cases) screen.Put(row++, 5, c.code, c.attr);
  console_->Present(screen);
  for (const Case& c : cases) {
    ASSERT_TRUE(Received(c.glyph)) << c.name;
    std::lock_guard<std::mutex> lock(mu_);
    std::string before = received_.substr(0, received_.find(c.glyph));
    ASSERT_GE(before.size(), c.background.size()) << c.name;
    EXPECT_EQ(c.background, before.substr(before.size() - c.background.size()))
        << c.name;
  }
}

TEST_F(CursesConsoleTest, OnlyChangedCellsAreDrawnAgain) {
  CursesConsole* curses = Open();
  if (curses == nullptr) return;
  Screen screen;
  screen.Put(1, 1, 'A', 0x07);
  console_->Present(screen);
  uint64_t all = curses->cells_drawn();
  EXPECT_EQ(uint64_t{Screen::kRows * Screen::kCols}, all);
  ASSERT_TRUE(Received("A"));

  Forget();
  screen.Put(3, 7, 'B', 0x1E);
  screen.Locate(3, 8);
  console_->Present(screen);
  EXPECT_EQ(all + 1, curses->cells_drawn());
  EXPECT_TRUE(Received("B"));

  // Unchanged: nothing is drawn.
  console_->Present(screen);
  EXPECT_EQ(all + 1, curses->cells_drawn());
}

// How many SGR sequences (ESC [ ... m) `bytes` holds.
int ColourSequences(const std::string& bytes) {
  int n = 0;
  for (size_t at = bytes.find(ESC "["); at != std::string::npos;
       at = bytes.find(ESC "[", at + 2)) {
    size_t end = bytes.find_first_not_of("0123456789;", at + 2);
    if (end != std::string::npos && bytes[end] == 'm') ++n;
  }
  return n;
}

// What goes to the terminal follows its own description: no padding marks
// from its capabilities, a colour sent where it changes and not per cell,
// and the last cell left alone on a terminal that would scroll for it.
TEST_F(CursesConsoleTest, FramesFollowTheTerminalsDescription) {
  struct Case {
    const char* term;
    bool last_cell_written;
  } cases[] = {
      {"xterm", true},          // delayed wrap
      {"vt100", true},          // padding in its capabilities
      {"ansi", false},          // automatic margins without delayed wrap
      {"xterm-256color", true}, // sixteen colours
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    ScopedEnv term("TERM", c.term);
    Forget();
    if (Open() == nullptr) return;
    Screen screen;
    for (int r = 1; r <= Screen::kRows; ++r)
      for (int col = 1; col <= Screen::kCols; ++col)
        screen.Put(r, col, 'x', 0x1E);
    screen.Put(25, 80, 0x01, 0x1E);  // a smile in the last cell
    screen.Put(1, 1, 'S', 0x1E);     // the first cell, drawn first
    screen.Locate(12, 40);
    console_->Present(screen);
    ASSERT_TRUE(Received("S"));
    // The cursor's last move ends the frame.
    ASSERT_TRUE(Received(ESC "[12;40H"));
    std::string got;
    {
      std::lock_guard<std::mutex> lock(mu_);
      got = received_;
    }
    EXPECT_EQ(got.find("$<"), std::string::npos);
    EXPECT_EQ(got.find(SMILE) != std::string::npos, c.last_cell_written);
    // One colour for 2,000 cells of one colour: its sequences are sent
    // once after the clear.
    std::string frame = got.substr(got.find('S'));
    EXPECT_EQ(0, ColourSequences(frame)) << frame.substr(0, 200);
    console_.reset();
  }
}

TEST_F(CursesConsoleTest, SmallTerminalShowsWhatFitsAndTheSizeNeeded) {
  struct Case {
    const char* name;
    unsigned short rows, cols;
    std::string note;
    int last_row_shown;
  } cases[] = {
      {"24 rows", 24, 80,
       "This window is 80x24: the door's screen needs 80x25.", 23},
      {"60 columns", 30, 60,
       "This window is 60x30: the door's screen needs 80x25.", 25},
  };
  for (const Case& c : cases) {
    struct winsize size = {c.rows, c.cols, 0, 0};
    ASSERT_EQ(0, ioctl(slave_, TIOCSWINSZ, &size));
    Forget();
    CursesConsole* curses = Open();
    if (curses == nullptr) return;
    Screen screen;
    screen.Put(1, 1, 'R', 0x07);
    screen.Put(c.last_row_shown, 2, 'L', 0x07);
    screen.Put(c.last_row_shown + 1, 3, 'X', 0x07);
    console_->Present(screen);
    EXPECT_TRUE(Received(c.note)) << c.name;
    EXPECT_TRUE(Received("L")) << c.name;
    {
      std::lock_guard<std::mutex> lock(mu_);
      EXPECT_EQ(std::string::npos, received_.find('X')) << c.name;
    }
    // Keys work as on a terminal of full size.
    Type("q");
    EXPECT_EQ("q", NextKey()) << c.name;
    console_.reset();
  }
}
}  // namespace
}  // namespace platform
