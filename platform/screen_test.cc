#include "platform/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

#define ESC "\x1b"
#define CSI ESC "["

// A row's text from column 1, blanks at the end dropped.
std::string Trimmed(const Screen& s, int row) {
  std::string t = s.RowText(row);
  return t.erase(t.find_last_not_of(' ') + 1);
}

// `n` rows of 80 glyphs, row k all of the letter 'A' + k % 26.
std::string LetterRows(int n) {
  std::string rows;
  for (int k = 0; k < n; ++k) rows += std::string(80, static_cast<char>('A' + k % 26));
  return rows;
}

struct ScreenTest : testing::Test {
  Screen screen;
};

TEST_F(ScreenTest, ConsWriteLaysOutText) {
  struct Row {
    int row;
    std::string text;
  };
  struct Case {
    const char* name;
    int top, bottom;                  // text window
    std::vector<std::string> writes;  // ConsWrite calls, in order
    std::vector<Row> rows;            // rows checked (trailing blanks cut)
    int cursor_row, cursor_col;
  } cases[] = {
      {"position", 1, 25, {CSI "5;10HX"}, {{5, "         X"}}, 5, 11},
      {"position f, defaults 1", 1, 25, {"abc" CSI "fZ"}, {{1, "Zbc"}}, 1, 2},
      {"row alone", 1, 25, {CSI "3HR"}, {{3, "R"}}, 3, 2},
      {"moves A B C D", 1, 25,
       {CSI "10;10H" CSI "2A" CSI "3C" "a" CSI "B" CSI "4D" "b"},
       {{8, "            a"}, {9, "         b"}}, 9, 11},
      {"moves stop at the edges", 1, 25, {CSI "3;3H" CSI "9A" CSI "99D" "e"},
       {{1, "e"}}, 1, 2},
      {"2J clears all and homes", 1, 23,
       {CSI "3;1Hhello" CSI "25;1Hstatus" CSI "2J" "x"},
       {{1, "x"}, {3, ""}, {25, ""}}, 1, 2},
      {"save and restore", 1, 25,
       {CSI "10;20H" CSI "s" CSI "1;1Hxx" CSI "uY"},
       {{1, "xx"}, {10, std::string(19, ' ') + "Y"}},
       10, 21},
      {"CR LF BS TAB", 1, 25, {"ab\rc\n\bd\te"},
       {{1, "cb"}, {2, "d       e"}}, 2, 10},
      {"K erases to the end of the line", 1, 25,
       {CSI "2;1H0123456789" CSI "2;4H" CSI "K"}, {{2, "012"}}, 2, 4},
      {"1K and 2K", 1, 25,
       {CSI "2;1H0123456789" CSI "2;4H" CSI "1K" CSI "3;1Habc" CSI "2K"},
       {{2, "    456789"}, {3, ""}}, 3, 4},
      {"wrap at column 80", 1, 25, {CSI "1;75HABCDEFGH"},
       {{1, std::string(74, ' ') + "ABCDEF"}, {2, "GH"}}, 2, 3},
      {"column 80 written, no wrap yet", 1, 25, {CSI "1;80HZ"},
       {{1, std::string(79, ' ') + "Z"}, {2, ""}}, 1, 80},
      {"80-column line then CR LF is one line", 1, 25,
       {std::string(80, '=') + "\r\nnext"},
       {{1, std::string(80, '=')}, {2, "next"}}, 2, 5},
      {"line end leaves the window's bottom row unscrolled", 1, 23,
       {CSI "1;1Hfirst" CSI "23;1Hlast\r\nnew"},
       {{1, "first"}, {23, "last"}, {24, "new"}}, 24, 4},
      {"line end on row 25 scrolls a whole-screen window", 1, 25,
       {CSI "1;1Hfirst\r\nsecond" CSI "25;1Hlast\r\nnew"},
       {{1, "second"}, {24, "last"}, {25, "new"}}, 25, 4},
      {"line end on row 25 below the window scrolls nothing", 1, 23,
       {CSI "23;1Htext" CSI "25;1Hstatus\r\n"},
       {{23, "text"}, {25, "status"}}, 25, 1},
      {"wrap at the window's bottom scrolls", 1, 23,
       {CSI "25;1Hkeep" CSI "23;79Hxyz"},
       {{22, std::string(78, ' ') + "xy"}, {23, "z"}, {25, "keep"}}, 23, 2},
      {"sequence split across writes", 1, 25, {ESC, "[1", "2;3", "HQ"},
       {{12, "  Q"}}, 12, 4},
      {"unknown sequences swallowed", 1, 25,
       {"A" CSI "?7hB" CSI "6nC" CSI "=7hD" ESC "7E" CSI "2;5rF" ESC "(BG"},
       {{1, "ABCDEFG"}}, 1, 8},
      {"controls 1-31 draw glyphs", 1, 25, {"\x01\x10\x1a"},
       {{1, "\x01\x10\x1a"}}, 1, 4},
      {"a run longer than a row wraps twice", 1, 25,
       {CSI "1;71H" + std::string(100, 'a')},
       {{1, std::string(70, ' ') + std::string(10, 'a')},
        {2, std::string(80, 'a')},
        {3, std::string(10, 'a')}},
       3, 11},
      {"many scrolls leave the rows below the window", 1, 23,
       {CSI "24;1Hmid" CSI "25;1Hkeep" CSI "23;1H" + LetterRows(30)},
       {{1, std::string(80, 'H')},
        {22, std::string(80, 'C')},
        {23, std::string(80, 'D')},
        {24, "mid"},
        {25, "keep"}},
       23, 80},
  };
  for (const Case& c : cases) {
    Screen s;
    s.SetWindow(c.top, c.bottom);
    for (const std::string& w : c.writes) s.ConsWrite(w);
    for (const Row& r : c.rows)
      EXPECT_EQ(r.text, Trimmed(s, r.row)) << c.name << ", row " << r.row;
    EXPECT_EQ(c.cursor_row, s.row()) << c.name;
    EXPECT_EQ(c.cursor_col, s.col()) << c.name;
  }
}

// Whatever the pieces a stream comes in, the screen ends the same: runs of
// glyphs and sequences split anywhere, in either writer.
TEST_F(ScreenTest, TheSameStreamInAnyPiecesGivesTheSameScreen) {
  const std::vector<std::string> parts = {
      "x", "\xdb\xb0\xb1", std::string(97, 'w'), "\r", "\n", "\b", "\t",
      "\a", "\x01", ESC, CSI "1;3", "1m", CSI "0;44m", CSI "7m", CSI "K",
      CSI "2J", CSI "s", CSI "u", CSI "24;79H", CSI "3A", CSI "?7h", ESC "7"};
  auto same = [](const Screen& a, const Screen& b) {
    for (int r = 1; r <= Screen::kRows; ++r)
      for (int c = 1; c <= Screen::kCols; ++c)
        if (!(a.At(r, c) == b.At(r, c))) return false;
    return a.row() == b.row() && a.col() == b.col() && a.attr() == b.attr();
  };
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) % n;
  };
  for (int trial = 0; trial < 50; ++trial) {
    std::string stream;
    while (stream.size() < 3000) stream += parts[next(parts.size())];
    for (bool console : {true, false}) {
      Screen whole, bytes, pieces;
      for (Screen* s : {&whole, &bytes, &pieces}) s->SetWindow(1, 23);
      auto write = [console](Screen& s, const std::string& text) {
        if (console)
          s.ConsWrite(text);
        else
          s.Print(text);
      };
      write(whole, stream);
      for (char ch : stream) write(bytes, std::string(1, ch));
      for (size_t at = 0; at < stream.size();) {
        size_t n = 1 + next(200);
        write(pieces, stream.substr(at, n));
        at += n;
      }
      EXPECT_TRUE(same(whole, bytes)) << "trial " << trial << " " << console;
      EXPECT_TRUE(same(whole, pieces)) << "trial " << trial << " " << console;
    }
  }
}

TEST_F(ScreenTest, SgrMapsAnsiColoursToPcAttributes) {
  struct Case {
    const char* name;
    const char* sequence;  // written before the glyph "x"
    uint8_t attr;          // the glyph's attribute
  } cases[] = {
      {"reset", CSI "0m", 0x07},
      {"empty is reset", CSI "1;31m" CSI "m", 0x07},
      {"red on blue", CSI "0;31;44m", 0x14},
      {"blue on red", CSI "0;34;41m", 0x41},
      {"cyan is PC 3", CSI "0;36;40m", 0x03},
      {"brown on cyan", CSI "0;33;46m", 0x36},
      {"yellow is bright brown", CSI "1;33;40m", 0x0E},
      {"white", CSI "1;37;40m", 0x0F},
      {"blink keeps bold", CSI "1;37;40m" CSI "5;37;40m", 0x8F},
      {"blinking red", CSI "5;31;40m", 0x84},
      {"22 and 25 undo bold and blink", CSI "1;5;32m" CSI "22;25m", 0x02},
      {"39 and 49 defaults", CSI "1;35;42m" CSI "39;49m", 0x0F},
      {"reverse", CSI "0m" CSI "7m", 0x70},
      {"colour under reverse", CSI "0;7m" CSI "31m", 0x40},
      {"27 undoes reverse", CSI "0;32;44;7m" CSI "27m", 0x12},
      {"bright blue on red", CSI "1;34;41m", 0x49},
  };
  for (const Case& c : cases) {
    Screen s;
    s.ConsWrite(c.sequence);
    s.ConsWrite("x");
    EXPECT_EQ(c.attr, s.At(1, 1).attr) << c.name;
    EXPECT_EQ('x', s.At(1, 1).ch) << c.name;
  }
}

TEST_F(ScreenTest, LongSequencesKeepTheirFirst32ParameterBytes) {
  struct Case {
    const char* name;
    std::string sequence;
    uint8_t attr;
  } cases[] = {
      {"33 empty parameters reset", CSI "1;31m" CSI + std::string(32, ';') + "m",
       0x07},
      {"15 parameters in 31 bytes", CSI "1;5;31;44;1;1;1;1;1;1;1;1;1;1;1m",
       0x9C},
      {"the 33rd byte and on are dropped",
       CSI "0;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;31m", 0x07},
  };
  for (const Case& c : cases) {
    Screen s;
    s.ConsWrite(c.sequence + "x");
    EXPECT_EQ(c.attr, s.At(1, 1).attr) << c.name;
    EXPECT_EQ('x', s.At(1, 1).ch) << c.name;
  }
}

TEST_F(ScreenTest, ClearingUsesTheCurrentColour) {
  screen.ConsWrite(CSI "1;1Hab" CSI "0;37;44m" CSI "2J");
  EXPECT_EQ((Cell{' ', 0x17}), screen.At(1, 1));
  EXPECT_EQ((Cell{' ', 0x17}), screen.At(25, 80));

  screen.SetWindow(1, 23);
  screen.Put(24, 1, 'S', 0x70);
  screen.SetColor(15, 4);
  screen.Locate(10, 10);
  screen.Clear();
  EXPECT_EQ((Cell{' ', 0x4F}), screen.At(23, 80));
  EXPECT_EQ((Cell{'S', 0x70}), screen.At(24, 1));
  EXPECT_EQ(1, screen.row());
  EXPECT_EQ(1, screen.col());
}

TEST_F(ScreenTest, PrintIsPlainTeletype) {
  screen.Print("a" ESC "[2Jb\x07\x01");
  EXPECT_EQ("a\x1b[2Jb\x01", Trimmed(screen, 1));
  screen.Locate(23, 80);
  screen.SetWindow(1, 23);
  screen.Put(24, 1, 'S', 0x70);
  screen.Print("yz");
  EXPECT_EQ(std::string(79, ' ') + "y", Trimmed(screen, 22));
  EXPECT_EQ("z", Trimmed(screen, 23));
  // A line end on the window's bottom row scrolls the window alone.
  screen.Print("\r\nnext");
  EXPECT_EQ(std::string(79, ' ') + "y", Trimmed(screen, 21));
  EXPECT_EQ("z", Trimmed(screen, 22));
  EXPECT_EQ("next", Trimmed(screen, 23));
  EXPECT_EQ("S", Trimmed(screen, 24));
}

TEST_F(ScreenTest, SetColorBuildsTheAttribute) {
  screen.SetColor(31, 4);
  EXPECT_EQ(207, screen.attr());
  screen.SetColor(14, 9);
  EXPECT_EQ(0x1E, screen.attr());
}

TEST_F(ScreenTest, EveryChangeMovesTheGeneration) {
  uint64_t g = screen.generation();
  screen.Put(1, 1, 'x', 7);
  EXPECT_GT(screen.generation(), g);
  g = screen.generation();
  screen.ConsWrite("y");
  EXPECT_GT(screen.generation(), g);
  g = screen.generation();
  screen.Locate(3, 3);
  EXPECT_GT(screen.generation(), g);
  g = screen.generation();
  screen.SetCursorVisible(false);
  EXPECT_GT(screen.generation(), g);
}

// A console draws only the rows changed since its last frame: every row
// whose cells an operation may change counts as changed, and no other.
TEST_F(ScreenTest, RowsChangedSinceAGenerationAreTheRowsWritten) {
  std::vector<int> all, window;
  for (int r = 1; r <= Screen::kRows; ++r) all.push_back(r);
  for (int r = 1; r <= 23; ++r) window.push_back(r);
  const struct {
    const char* name;
    void (*op)(Screen&);
    std::vector<int> rows;
  } cases[] = {
      {"a cell", [](Screen& s) { s.Put(3, 5, 'x', 7); }, {3}},
      {"text wrapping to the next row",
       [](Screen& s) {
         s.Locate(2, 79);
         s.ConsWrite("abc");
       },
       {2, 3}},
      {"erase to the end of the row",
       [](Screen& s) {
         s.Locate(5, 10);
         s.ConsWrite(CSI "K");
       },
       {5}},
      {"erase below",
       [](Screen& s) {
         s.Locate(24, 1);
         s.ConsWrite(CSI "J");
       },
       {24, 25}},
      {"the whole screen erased",
       [](Screen& s) { s.ConsWrite(CSI "2J"); },
       all},
      {"the window scrolled",
       [](Screen& s) {
         s.SetWindow(1, 23);
         s.Locate(23, 1);
         s.Print("\n");
       },
       window},
      {"the window cleared",
       [](Screen& s) {
         s.SetWindow(1, 23);
         s.Clear();
       },
       window},
      {"colour, cursor and window only",
       [](Screen& s) {
         s.SetColor(14, 1);
         s.Locate(9, 9);
         s.SetWindow(2, 20);
         s.ConsWrite(CSI "1;33m" CSI "4;4H");
       },
       {}},
  };
  for (const auto& c : cases) {
    Screen s;
    for (int r = 1; r <= Screen::kRows; ++r)
      for (int col = 1; col <= Screen::kCols; ++col)
        s.Put(r, col, static_cast<uint8_t>('A' + r), 7);
    uint64_t since = s.generation();
    c.op(s);
    std::vector<int> changed;
    for (int r = 1; r <= Screen::kRows; ++r)
      if (s.RowChangedSince(r, since)) changed.push_back(r);
    EXPECT_EQ(c.rows, changed) << c.name;
  }
}

TEST_F(ScreenTest, OutOfRangeIsIgnored) {
  screen.Put(26, 1, 'x', 7);
  screen.Put(1, 0, 'x', 7);
  screen.SetWindow(20, 10);
  EXPECT_EQ(1, screen.window_top());
  EXPECT_EQ(25, screen.window_bottom());
  screen.Locate(40, 99);
  EXPECT_EQ(25, screen.row());
  EXPECT_EQ(80, screen.col());
  EXPECT_EQ(' ', screen.At(0, 0).ch);
}

}  // namespace
}  // namespace platform
