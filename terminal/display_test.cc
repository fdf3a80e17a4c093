/*
 * Checks the output writer from both ends: the exact bytes a remote caller receives and the cells
 * that appear on the local screen. The fixture starts a fake remote session, and the tests then
 * change session fields such as AnsiOn, ColorOn and LocalMode to choose the output path. Sent
 * bytes pile up in the fake line, so tests that make several calls clear the record before the one
 * they measure. The tracked cursor is checked as well, since later output depends on it. The last
 * tests cover large letters and attribute arithmetic, which need only the local screen or no
 * screen.
 */
#include "terminal/display.h"

#include <string>

#include <gtest/gtest.h>

#include "base/session_record.h"
#include "terminal/markup.h"
#include "testing/fake_session.h"
#include "testing/door_test.h"

namespace {

// What an ANSI caller receives, piece by piece.
std::string Pos(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "f";
}
const std::string kReset = "\x1b[0m";
const std::string kClearAll = "\x1b[2J";
const std::string kClearEol = "\x1b[0K";
const std::string kBlack = "\x1b[0;30;40m";
const std::string kCyan = "\x1b[0;36;40m";
const std::string kLightRed = "\x1b[1;31;40m";
const std::string kWhite = "\x1b[1;37;40m";
// Has no code for bold. In the prompt test it follows kWhite, whose bold setting stays in force,
// and so the local attribute is 8F: blink plus bright white.
const std::string kBlinkWhite = "\x1b[5;37;40m";

// PC attributes of the local screen.
constexpr uint8_t kAttrLightRed = 0x0C, kAttrBlinkWhite = 0x8F;

struct DisplayTest : DoorTest {
  DisplayTest() {
    // A fixed clock, set before the session starts, keeps the time shown on the status line the
    // same in each run.
    fake.clock.Set(2026, 12, 21, 16, 20, 5);
    StartFakeRemoteSession(fake);
  }
  // Returns a reference to the live record, so each call sees what has been sent up to that
  // moment.
  const std::string& Sent() const { return fake.line.sent; }
  void BlankRow(int row) {
    for (int c = 1; c <= platform::Screen::kCols; ++c)
      fake.screen.Put(row, c, ' ', 0x07);
  }
  // Fills every cell of the local screen with `ch` in light grey on black.
  void FillScreen(char ch) {
    for (int r = 1; r <= platform::Screen::kRows; ++r)
      for (int c = 1; c <= platform::Screen::kCols; ++c)
        fake.screen.Put(r, c, static_cast<uint8_t>(ch), 0x07);
  }
};

TEST_F(DisplayTest, ContinuePromptReachesTheCallerByteForByte) {
  // A column left over from earlier output, which the centring must override.
  Session.CursorCol = 4;
  ShowText(" Press <%}ENTER}> to Continue ", 12, 0, 0, 0, 23, 1, 0, 1, 0);

  // The plain form has 27 characters, so it starts at (80 - 27) / 2 = 26 and leaves the column at
  // 26 + 27 = 53.
  EXPECT_EQ(Sent(), Pos(23, 26) + kLightRed + " Press <" + kReset + kWhite +
                        kBlinkWhite + "ENTER" + kReset + kLightRed +
                        "> to Continue " + kReset);
  EXPECT_EQ(Session.CursorRow, 23);
  EXPECT_EQ(Session.CursorCol, 53);

  // The sysop sees the same text, at the same place, in the same colours.
  EXPECT_EQ(fake.screen.RowText(23).substr(25, 27),
            " Press <ENTER> to Continue ");
  // " Press <" fills columns 26 to 33, "ENTER" 34 to 38, and ">" stands at 39. The checks sit on
  // both sides of each colour change.
  EXPECT_EQ(fake.screen.At(23, 33).attr, kAttrLightRed);
  EXPECT_EQ(fake.screen.At(23, 34).attr, kAttrBlinkWhite);
  EXPECT_EQ(fake.screen.At(23, 38).attr, kAttrBlinkWhite);
  EXPECT_EQ(fake.screen.At(23, 39).attr, kAttrLightRed);
}

TEST_F(DisplayTest, AnAnsiCallerGetsTheColouredFormAndOthersThePlainForm) {
  struct Case {
    const char* name;
    std::string text;
    int16_t fore, blink, raw;
  } cases[] = {
      {"light cyan span", "a@b@c", 15, 0, 0},
      {"blinking base", "a@b@c", 12, 1, 0},
      {"raw text", "*@x@", 15, 0, 1},
  };
  for (const Case& c : cases) {
    std::string coloured, plain;
    // The expected strings come from RenderMarkup itself, so this test covers which form ShowText
    // chooses and what it puts around it, not the markup rules.
    RenderMarkup(c.text, c.fore, 0, c.blink != 0, c.raw != 0, &coloured,
                 &plain);
    fake.line.sent.clear();
    Session.AnsiOn = -1;
    // Set again before each call, because ShowText clears it.
    Session.RawText = c.raw;
    ShowText(c.text, c.fore, 0, c.blink, 0, 5, 1, 0, 0, 0);
    EXPECT_EQ(Sent(), Pos(5, 1) + coloured + kReset) << c.name;
    EXPECT_EQ(Session.CursorCol, 1 + static_cast<int>(plain.size())) << c.name;
    EXPECT_EQ(Session.RawText, 0) << c.name;

    fake.line.sent.clear();
    Session.AnsiOn = 0;
    Session.RawText = c.raw;
    ShowText(c.text, c.fore, 0, c.blink, 0, 7, 1, 0, 0, 0);
    EXPECT_EQ(Sent(), plain) << c.name;
    EXPECT_EQ(fake.screen.RowText(7), plain + std::string(80 - plain.size(), ' '))
        << c.name;
    // Plain output does not erase the rest of the row, so it is blanked here to keep one case's
    // characters out of the next comparison.
    BlankRow(7);
  }
}

TEST_F(DisplayTest, RawTextLastsForOneCall) {
  Session.RawText = 1;
  ShowText("*@x@", 15, 0, 0, 0, 5, 1, 0, 0, 0);
  fake.line.sent.clear();
  // The same text without the flag: the asterisk no longer shows and the "x" comes out in cyan,
  // which proves that the first call used the flag up.
  ShowText("*@x@", 15, 0, 0, 0, 5, 1, 0, 0, 0);
  EXPECT_EQ(Sent(), Pos(5, 1) + kWhite + kReset + kCyan + "x" + kReset +
                        kWhite + kReset);
}

// An ANSI caller gets the position and the reset even when there is nothing to show, while a plain
// caller gets nothing but a requested bell. The column stays at 4 because no visible character was
// written.
TEST_F(DisplayTest, EmptyText) {
  struct Case {
    const char* name;
    int16_t ansi, color, bell;
    std::string sent;
  } cases[] = {
      {"ANSI colour", -1, -1, 0, Pos(9, 4) + kWhite + kReset},
      {"ANSI without colour", -1, 0, 0, Pos(9, 4) + kReset},
      {"ANSI colour with bell", -1, -1, 1, Pos(9, 4) + kWhite + kReset + "\a"},
      {"plain", 0, -1, 0, ""},
      {"plain with bell", 0, -1, 1, "\a"},
  };
  for (const Case& c : cases) {
    fake.line.sent.clear();
    Session.AnsiOn = c.ansi;
    Session.ColorOn = c.color;
    ShowText("", 15, 0, 0, c.bell, 9, 4, 0, 0, 0);
    EXPECT_EQ(Sent(), c.sent) << c.name;
    EXPECT_EQ(Session.CursorCol, 4) << c.name;
  }
}

// "Hello" centres at (80 - 5) / 2 = 37 and ends at 42. With 81 characters the centring is skipped,
// so column 9 stands and the column afterwards stops at 80.
TEST_F(DisplayTest, PositionIsClampedAndCentred) {
  struct Case {
    const char* name;
    std::string text;
    int16_t row, col, center;
    int sent_row, sent_col, col_after;
  } cases[] = {
      {"row 30 writes at row 23", "ab", 30, 5, 0, 23, 5, 7},
      {"row 0 keeps the tracked row", "ab", 0, 5, 0, 12, 5, 7},
      {"col 0 keeps the tracked column", "ab", 6, 0, 0, 6, 40, 42},
      {"col 95 writes at column 80", "ab", 6, 95, 0, 6, 80, 80},
      {"col 0 with center 1 centres", "Hello", 6, 0, 1, 6, 37, 42},
      {"center wins over col", "Hello", 6, 60, 1, 6, 37, 42},
      {"centring counts the plain form", "%}Hello}", 6, 0, 1, 6, 37, 42},
      {"80 characters centre at column 1", std::string(80, 'x'), 6, 9, 1, 6,
       1, 80},
      {"81 characters leave the column", std::string(81, 'x'), 6, 9, 1, 6, 9,
       80},
      {"the column never passes 80", std::string(200, 'x'), 6, 70, 0, 6, 70,
       80},
      {"center other than 1 does not centre", "Hello", 6, 9, 2, 6, 9, 14},
  };
  for (const Case& c : cases) {
    fake.line.sent.clear();
    // A known starting position for the cases that pass 0 for row or column and must keep the
    // tracked value.
    Session.CursorRow = 12;
    Session.CursorCol = 40;
    ShowText(c.text, 15, 0, 0, 0, c.row, c.col, 0, c.center, 0);
    std::string pos = Pos(c.sent_row, c.sent_col);
    // Only the leading position sequence is compared; the text after it differs from case to case.
    EXPECT_EQ(Sent().substr(0, pos.size()), pos) << c.name;
    EXPECT_EQ(Session.CursorRow, c.sent_row) << c.name;
    EXPECT_EQ(Session.CursorCol, c.col_after) << c.name;
  }
}

TEST_F(DisplayTest, BellFollowsOnlyTheCallersCopy) {
  ShowText("Hi", 15, 0, 0, 1, 5, 1, 1, 0, 0);
  // The bell comes before the line end because it is part of the text's own send, while the line
  // end is sent afterwards by NewLines.
  EXPECT_EQ(Sent(), Pos(5, 1) + kWhite + "Hi" + kReset + "\a\r\n");
  // Nothing of the bell shows on the sysop's screen.
  EXPECT_EQ(fake.screen.RowText(5).substr(0, 3), "Hi ");

  fake.line.sent.clear();
  Session.AnsiOn = 0;
  ShowText("Hi", 15, 0, 0, 1, 5, 1, 0, 0, 0);
  EXPECT_EQ(Sent(), "Hi\a");
}

TEST_F(DisplayTest, LocalSessionSendsNothing) {
  // Any value other than 0 turns off the caller's copy; the text must still reach the local
  // screen.
  Session.LocalMode = 1;
  ShowText("Hi", 15, 0, 0, 1, 5, 1, 0, 0, 0);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(fake.screen.RowText(5).substr(0, 2), "Hi");
}

TEST_F(DisplayTest, CaseModeRewritesTheCallersString) {
  struct Case {
    int16_t mode;
    const char* after;
  } cases[] = {{1, "YES, NO 7"}, {-1, "yes, no 7"}, {0, "Yes, no 7"},
               {2, "Yes, no 7"}};
  for (const Case& c : cases) {
    // A non-const string selects the overload that rewrites its argument. With ANSI off, the bytes
    // sent are the text alone and can be compared directly.
    std::string text = "Yes, no 7";
    Session.AnsiOn = 0;
    fake.line.sent.clear();
    ShowText(text, 15, 0, 0, 0, 5, 1, 0, 0, c.mode);
    EXPECT_EQ(text, c.after) << c.mode;
    EXPECT_EQ(Sent(), c.after) << c.mode;
  }
}

// The cases take both ends of the folded ranges, such as 24 to 0 and 31 to 7, then values above
// 31, which give 0, and 3, which stays as it is.
TEST_F(DisplayTest, ClearScreenFoldsTheBackground) {
  struct Case {
    int16_t background, folded;
    const char* back_half;
  } cases[] = {
      {9, 1, "44m"},  {15, 7, "47m"}, {16, 0, "40m"}, {23, 7, "47m"},
      {24, 0, "40m"}, {31, 7, "47m"}, {32, 0, "40m"}, {40, 0, "40m"},
      {3, 3, "46m"},
  };
  for (const Case& c : cases) {
    fake.line.sent.clear();
    Session.CursorRow = 9;
    Session.CursorCol = 9;
    // A named int16_t picks the reference overload, so the folded value can be read back after the
    // call.
    int16_t background = c.background;
    ClearScreen(background);
    EXPECT_EQ(background, c.folded) << c.background;
    EXPECT_EQ(Sent(), "\x1b[1;37;" + std::string(c.back_half) + kClearAll)
        << c.background;
    // The cleared cells keep foreground 15 over the folded background: 9 folds to 1 and gives 1F.
    EXPECT_EQ(fake.screen.At(10, 40).attr, 0x0F | (c.folded << 4))
        << c.background;
    EXPECT_EQ(Session.CursorRow, 1) << c.background;
    EXPECT_EQ(Session.CursorCol, 1) << c.background;
  }
}

TEST_F(DisplayTest, ClearScreenSendsAFormFeedToAPlainCaller) {
  ClearScreen(1);
  EXPECT_EQ(Sent(), "\x1b[1;37;44m" + kClearAll);

  fake.line.sent.clear();
  // Without ANSI the caller must receive the form feed by itself, with no colour sequence.
  Session.AnsiOn = 0;
  ClearScreen(1);
  EXPECT_EQ(Sent(), "\f");
}

TEST_F(DisplayTest, ClearScreenLaysOutTheStatusRows) {
  // Filling all 25 rows first means that a cell the clear or the status painting misses still
  // shows an "x".
  FillScreen('x');
  fake.screen.SetWindow(1, 25);
  ClearScreen(0);
  EXPECT_EQ(fake.screen.RowText(12), std::string(80, ' '));
  // Grey rows with the status line drawn over them, node 1 in yellow on
  // red.
  EXPECT_EQ(fake.screen.RowText(24).substr(0, 3), "1 (");
  EXPECT_EQ(fake.screen.At(24, 1).attr, 0x4E);
  EXPECT_EQ(fake.screen.At(24, 2).attr, 0x4E);
  for (int row = 24; row <= 25; ++row) {
    // Row 24 starts at column 3 because its first two cells carry the node number's red
    // background. The other cells must have background 7.
    for (int col = row == 24 ? 3 : 1; col <= 80; ++col) {
      ASSERT_EQ(fake.screen.At(row, col).attr >> 4, 7) << row << "," << col;
      ASSERT_NE(fake.screen.At(row, col).ch, 'x') << row << "," << col;
    }
  }
  // The window must end up back on the text rows, with the cursor at its top left corner.
  EXPECT_EQ(fake.screen.window_top(), 1);
  EXPECT_EQ(fake.screen.window_bottom(), 23);
  EXPECT_EQ(fake.screen.row(), 1);
  EXPECT_EQ(fake.screen.col(), 1);
}

TEST_F(DisplayTest, ClearToEndOfLineSequence) {
  CLREOL(23, 1, 0);
  // The black colour and the reset come from the empty ShowText that moves the caller's cursor;
  // the white colour and the erase follow as a separate send.
  EXPECT_EQ(Sent(), Pos(23, 1) + kBlack + kReset + kWhite + kClearEol);
  EXPECT_EQ(Session.CursorRow, 23);
  EXPECT_EQ(Session.CursorCol, 1);
}

TEST_F(DisplayTest, ClearToEndOfLineOnTheLocalScreen) {
  FillScreen('x');
  fake.screen.SetWindow(1, 23);
  CLREOL(5, 10, 1);
  // Clearing starts at column 10, so 9 characters survive and 71 become blanks. Their attribute 1F
  // is foreground 15 on background 1.
  EXPECT_EQ(fake.screen.RowText(5),
            std::string(9, 'x') + std::string(71, ' '));
  EXPECT_EQ(fake.screen.At(5, 9).attr, 0x07);
  EXPECT_EQ(fake.screen.At(5, 10).attr, 0x1F);
  EXPECT_EQ(fake.screen.At(5, 80).attr, 0x1F);
  // The cursor moves on to row 6 afterwards, but that row's contents must not change.
  EXPECT_EQ(fake.screen.RowText(6), std::string(80, 'x'));

  // Clearing the last text row leaves the rows above where they are.
  fake.screen.Put(22, 1, 'k', 0x07);
  // Row 23 is the bottom of the window, where a line feed would scroll the text and carry the
  // marker "k" up from row 22.
  CLREOL(23, 1, 0);
  EXPECT_EQ(fake.screen.At(22, 1).ch, 'k');
  EXPECT_EQ(fake.screen.RowText(23), std::string(80, ' '));
  EXPECT_EQ(fake.screen.RowText(5),
            std::string(9, 'x') + std::string(71, ' '));
}

TEST_F(DisplayTest, ClearToEndOfLineRefusesPositionsOffTheTextRows) {
  struct Case {
    // Column 80 and row 24 lie just past the accepted limits; the others cover zero and negative
    // values.
    int16_t row, col;
  } cases[] = {{5, 80}, {0, 5}, {24, 1}, {5, 0}, {-1, -1}};
  for (const Case& c : cases) {
    FillScreen('x');
    fake.line.sent.clear();
    // A position that none of the cases uses, so a refused call that still moved the cursor would
    // be noticed.
    Session.CursorRow = 7;
    Session.CursorCol = 7;
    CLREOL(c.row, c.col, 0);
    EXPECT_EQ(Sent(), "") << c.row << "," << c.col;
    EXPECT_EQ(Session.CursorRow, 7) << c.row << "," << c.col;
    EXPECT_EQ(Session.CursorCol, 7) << c.row << "," << c.col;
    for (int row = 1; row <= 25; ++row)
      ASSERT_EQ(fake.screen.RowText(row), std::string(80, 'x'))
          << c.row << "," << c.col << " row " << row;
  }
}

TEST_F(DisplayTest, NewLinesZeroDoesNothing) {
  // A column other than 1 shows that the early return also skips the reset of the column.
  Session.CursorRow = 5;
  Session.CursorCol = 30;
  NewLines(0);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(Session.CursorRow, 5);
  EXPECT_EQ(Session.CursorCol, 30);
}

TEST_F(DisplayTest, NewLinesMoveDownAndBackToColumnOne) {
  Session.CursorRow = 5;
  Session.CursorCol = 30;
  NewLines(2);
  EXPECT_EQ(Sent(), "\r\n\r\n");
  // Row 5 plus two line ends stays clear of row 23, so no extra line end is sent.
  EXPECT_EQ(Session.CursorRow, 7);
  EXPECT_EQ(Session.CursorCol, 1);
}

TEST_F(DisplayTest, NewLineAtTheLastRowSendsASecondLineEnd) {
  // The second line end is left out only when the input line is exactly one CR; an empty line and
  // two CRs both still get it.
  struct Case {
    const char* name;
    std::string input_line;
    std::string sent;
  } cases[] = {
      {"after a line", "hello", "\r\n\r\n"},
      {"after nothing", "", "\r\n\r\n"},
      {"after a lone CR", "\r", "\r\n"},
      {"after two CRs", "\r\r", "\r\n\r\n"},
  };
  for (const Case& c : cases) {
    fake.line.sent.clear();
    Session.InputLine = c.input_line;
    Session.CursorRow = 23;
    Session.CursorCol = 12;
    NewLines(1);
    EXPECT_EQ(Sent(), c.sent) << c.name;
    EXPECT_EQ(Session.CursorRow, 23) << c.name;
    EXPECT_EQ(Session.CursorCol, 1) << c.name;
  }
}

TEST_F(DisplayTest, WithoutColourEverySequenceIsWhiteOnBlack) {
  // With colour off, ShowText sends the plain form between the position and the reset, whatever
  // foreground, background or blink was asked for.
  Session.ColorOn = 0;
  ShowText("%}Hi} @x@", 12, 4, 1, 0, 5, 1, 0, 0, 0);
  EXPECT_EQ(Sent(), Pos(5, 1) + "Hi x" + kReset);

  fake.line.sent.clear();
  ClearScreen(1);
  // Background 1 was requested, yet the sequence is white on black: clearing still begins with a
  // colour sequence, but its colours are fixed.
  EXPECT_EQ(Sent(), kWhite + kClearAll);

  fake.line.sent.clear();
  CLREOL(23, 1, 3);
  EXPECT_EQ(Sent(), Pos(23, 1) + kReset + kWhite + kClearEol);
}

TEST_F(DisplayTest, VideoWriteStaysInsideTheBanner) {
  // The dots mark untouched cells, so a cell counts as drawn when its character or its attribute
  // has changed.
  FillScreen('.');
  VideoWrite("ERROR!", "#", 8, 20, 207);
  int set = 0;
  int set_per_letter[6] = {};
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const platform::Cell& cell = fake.screen.At(row, col);
      if (cell.ch == '.' && cell.attr == 0x07) continue;
      // Six letters of 8 columns starting at column 20 end at 67, and 8 rows starting at row 8 end
      // at 15.
      ASSERT_TRUE(row >= 8 && row <= 15 && col >= 20 && col <= 67)
          << row << "," << col;
      ASSERT_EQ(cell.ch, '#') << row << "," << col;
      ASSERT_EQ(cell.attr, 207) << row << "," << col;
      ++set;
      // Columns 20 to 27 give index 0 and columns 60 to 67 give index 5.
      ++set_per_letter[(col - 20) / 8];
    }
  }
  // Without these counts the test would also pass if nothing at all had been drawn.
  EXPECT_GT(set, 0);
  for (int letter = 0; letter < 6; ++letter)
    EXPECT_GT(set_per_letter[letter], 0) << "letter " << letter;
}

TEST_F(DisplayTest, VideoWriteFillAndEmptyText) {
  FillScreen('.');
  // Empty text must leave the whole screen as it was, even with a fill character given.
  VideoWrite("", "#", 8, 20, 207);
  for (int row = 1; row <= 25; ++row)
    ASSERT_EQ(fake.screen.RowText(row), std::string(80, '.')) << row;

  // An empty fill falls back to character 219. One letter at the top left corner can touch only
  // rows and columns 1 to 8, so that square is searched.
  VideoWrite("I", "", 1, 1, 0x0E);
  bool block = false;
  for (int row = 1; row <= 8; ++row)
    for (int col = 1; col <= 8; ++col)
      if (fake.screen.At(row, col).ch == 219) block = true;
  EXPECT_TRUE(block);
}

TEST_F(DisplayTest, MakeAttributeComposesBlinkBackgroundAndForeground) {
  struct Case {
    // Foreground 16 is the blink flag with colour 0, so on background 7 it gives 128 + 112 = F0.
    int fore, back, attribute;
  } cases[] = {{31, 4, 207}, {15, 1, 0x1F}, {16, 7, 0xF0}, {14, 4, 0x4E},
               {7, 0, 0x07}};
  for (const Case& c : cases) {
    // Starts at a value that no case expects, so an output parameter left unwritten fails the
    // check.
    int attribute = -1;
    MakeAttribute(c.fore, c.back, attribute);
    EXPECT_EQ(attribute, c.attribute) << c.fore << " on " << c.back;
  }
}

}  // namespace
