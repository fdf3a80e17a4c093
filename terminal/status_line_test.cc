/*
 * Checks the status rows cell by cell on a fake screen: text, colours, columns, cursor and window.
 * The fixture starts a fake remote session at 16:20:05 with the cursor at row 5, column 9; the
 * tests change Session or the clock, draw, and read the rows back. Many loops call PaintStatusRows
 * before each case, because a redraw writes only the cells of its fields and text of the previous
 * case could stay between them.
 */
#include "terminal/status_line.h"

#include <string>

#include <gtest/gtest.h>

#include "base/session_record.h"
#include "testing/fake_session.h"
#include "testing/door_test.h"
#include "terminal/display.h"

namespace {

// Attribute bytes hold the background in the high four bits and the foreground in the low four:
// 0x4E is yellow (14) on red (4), and 0xF0 is 0x70 with the blink bit set.
constexpr uint8_t kGrey = 0x70, kNodeColour = 0x4E, kBlinkOnGrey = 0xF0;

// The legends after the node number: 77 characters each, so that a node
// of three digits fills row 24 exactly.
const std::string kPcboardLegend =
    "ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   "
    "\x1a = Level+   \x1b = Level-";
const std::string kOtherLegend =
    " \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     "
    "\x1b = Subtract Level ";

// The marks sit at columns 12, 24 and 47, one more than the indexes used here. The legend has 79
// characters, so one blank fills the row to 80.
std::string KeyLine(char printer, char page, char alarm) {
  std::string line =
      "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  "
      "F10=Chat";
  line[11] = printer;
  line[23] = page;
  line[46] = alarm;
  return line + std::string(80 - line.size(), ' ');
}

struct StatusLineTest : DoorTest {
  StatusLineTest() {
    fake.clock.Set(2026, 12, 21, 16, 20, 5);
    StartFakeRemoteSession(fake);
    Session.CursorRow = 5;
    Session.CursorCol = 9;
  }
  std::string Row(int row) const { return fake.screen.RowText(row); }
  // Row `row` from column `col`, `n` characters.
  std::string At(int row, int col, size_t n) const {
    return Row(row).substr(static_cast<size_t>(col - 1), n);
  }
};

// Reads one character more than the node field to see that the parenthesis of the speed follows at
// once: after the padding blank for 7, directly after the digits for 12 and 123.
TEST_F(StatusLineTest, NodeNumberInYellowOnRed) {
  struct Case {
    int16_t node;
    const char* shown;  // columns 1 and 2
    int node_cells;
  } cases[] = {{7, "7 ", 2}, {12, "12", 2}, {123, "123", 3}};
  for (const Case& c : cases) {
    PaintStatusRows();
    Session.NodeNumber = c.node;
    StatusLine(1);
    std::string shown = c.shown;
    EXPECT_EQ(At(24, 1, shown.size() + 1), shown + "(") << c.node;
    for (int col = 1; col <= c.node_cells; ++col)
      EXPECT_EQ(fake.screen.At(24, col).attr, kNodeColour)
          << c.node << " " << col;
    EXPECT_EQ(fake.screen.At(24, c.node_cells + 1).attr, kGrey) << c.node;
  }
}

// The clock stands at 20:00, minute 1200 of the day, so a login at minute 201 gives 999 minutes
// used and one at 200 gives 1000. StartMinute is 1200 too, which leaves the minutes left
// undiminished.
TEST_F(StatusLineTest, MinutesMoveLeftAtFourDigits) {
  struct Case {
    const char* name;
    int16_t login_minute, minutes_left;
    int row;
    const char* columns_70_to_73;
  } cases[] = {
      {"999 used", 201, 60, 24, " 999"},
      {"1000 used", 200, 60, 24, "1000"},
      {"999 left", 1200, 999, 25, " 999"},
      {"1000 left", 1200, 1000, 25, "1000"},
      {"7 left", 1200, 7, 25, "   7"},
  };
  for (const Case& c : cases) {
    fake.clock.Set(2026, 12, 21, 20, 0, 0);
    Session.StartMinute = 1200;
    Session.LoginMinute = c.login_minute;
    Session.MinutesLeft = c.minutes_left;
    PaintStatusRows();
    // What a 4-digit field left there before.
    fake.screen.Put(c.row, 70, '1', kGrey);
    StatusLine(1);
    EXPECT_EQ(At(c.row, 70, 4), c.columns_70_to_73) << c.name;
  }
}

TEST_F(StatusLineTest, MinutesLeftCountDownPastOneThousand) {
  Session.MinutesLeft = 1000;
  StatusLine(1);
  EXPECT_EQ(At(25, 70, 4), "1000");
  // Only 55 seconds have passed, but the clock is in the next minute and one minute is taken off.
  fake.clock.Set(2026, 12, 21, 16, 21, 0);
  StatusLine(2);
  EXPECT_EQ(Session.MinutesLeftNow, 999);
  EXPECT_EQ(At(25, 70, 4), " 999");
}

TEST_F(StatusLineTest, TimesOnPictures) {
  struct Case {
    int16_t times;
    const char* shown;
  } cases[] = {{5, " 5 "},     {0, " 0 "},     {42, "42"},
               {123, "123"},   {1234, "1,234"}, {12345, "12,345"}};
  for (const Case& c : cases) {
    // 42 is a column narrower than the 0 before it with its two blanks, so without this the last
    // digit of the old Up:Dn field would stay in the cell that is checked for a blank.
    PaintStatusRows();
    Session.TimesOn = c.times;
    StatusLine(1);
    std::string expected = "Times On=" + std::string(c.shown) + "  Up:Dn=0:0";
    EXPECT_EQ(At(25, 27, expected.size() + 1), expected + " ") << c.times;
  }
}

// A name of 23 ends at column 32 and leaves the cursor at 33, which does not pass the centre, so
// the title follows without a gap. A name of 45 leaves it at 55, and the title takes columns 57 to
// 69, right up to the minutes field.
TEST_F(StatusLineTest, TitleIsCentredUnlessTheNamePassesTheCentre) {
  // "1 (2400) " takes columns 1-9: the name starts at column 10. The title
  // "Quorvane 1.00" is centred at column 33.
  struct Case {
    const char* name;
    std::string user;
    int title_col;
    const char* before;  // the two columns before the title
  } cases[] = {
      {"short name", "Ada Lovelace", 33, "  "},
      {"name up to the centre", std::string(23, 'n'), 33, "nn"},
      {"name past the centre", std::string(45, 'n'), 57, "  "},
  };
  for (const Case& c : cases) {
    PaintStatusRows();
    Session.UserName = c.user;
    StatusLine(1);
    EXPECT_EQ(At(24, 10, c.user.size()), c.user) << c.name;
    EXPECT_EQ(At(24, c.title_col - 2, 15),
              std::string(c.before) + "Quorvane 1.00")
        << c.name;
  }
}

// The E needs both LocalMode 0 and a nonzero ErrorCorrected; the local case sets the second and
// still shows none.
TEST_F(StatusLineTest, SpeedShowsErrorCorrectionOfARemoteCaller) {
  struct Case {
    const char* name;
    int16_t local_mode, error_corrected;
    std::string baud, shown;
  } cases[] = {
      {"remote", 0, 0, "2400", "(2400) Ada"},
      {"remote, error corrected", 0, 1, "14400", "(14400E) Ada"},
      {"local, error corrected", 1, -1, "LOCAL", "(LOCAL) Ada"},
  };
  for (const Case& c : cases) {
    PaintStatusRows();
    Session.LocalMode = c.local_mode;
    Session.ErrorCorrected = c.error_corrected;
    Session.ConnectBaud = c.baud;
    StatusLine(1);
    EXPECT_EQ(At(24, 3, c.shown.size()), c.shown) << c.name;
  }
}

// Control bytes in a name from a binary drop file are drawn as their
// glyphs on row 24: nothing moves, scrolls or rings, and the rows above
// keep their text.
TEST_F(StatusLineTest, ControlBytesInTheNameAreDrawnAsGlyphs) {
  const std::string name = std::string("AB\r\n\b\a\t\x1b[2J", 11) + "CD";
  // A witness on the row above: a scroll or a clear screen carried out from the name would remove
  // it.
  fake.screen.Put(23, 1, 'T', 0x07);
  fake.screen.Put(24, 1, '?', 0x07);
  PaintStatusRows();
  Session.ConnectBaud = "2400";
  Session.UserName = name;
  StatusLine(1);
  EXPECT_EQ(At(24, 3, 7 + name.size()), "(2400) " + name);
  EXPECT_EQ(fake.screen.At(23, 1).ch, 'T');
  EXPECT_EQ(At(24, 1, 1), "1");
  EXPECT_EQ(Row(25).substr(0, 3), "G (");
  for (size_t i = 0; i < name.size(); ++i) {
    EXPECT_EQ(fake.screen.At(24, 10 + static_cast<int>(i)).attr, kGrey) << i;
  }
}

// Kind 3 comes after a case that drew the flag, so the repaint is what empties column 74 for it.
// The login time is expected at column 75 with or without the flag.
TEST_F(StatusLineTest, SysopFlagOnlyForPcboardDropFiles) {
  struct Case {
    int16_t kind;
    bool shown;
  } cases[] = {{1, true}, {2, true}, {3, false}, {0, false}};
  for (const Case& c : cases) {
    PaintStatusRows();
    Session.DropKind = c.kind;
    Session.PcbSysopFlag = "S";
    Session.LoginTime = "16:02";
    StatusLine(1);
    EXPECT_EQ(fake.screen.At(24, 74).ch == 'S', c.shown) << c.kind;
    if (c.shown) {
      EXPECT_EQ(fake.screen.At(24, 74).attr, kBlinkOnGrey) << c.kind;
    }
    EXPECT_EQ(At(24, 75, 5), "16:02") << c.kind;
  }
}

TEST_F(StatusLineTest, SecondRow) {
  Session.LastCallDate = "12-01-26";
  Session.SecurityLevel = 110;
  Session.Uploads = 3;
  Session.Downloads = 1250;
  PaintStatusRows();
  StatusLine(1);
  EXPECT_EQ(Row(25),
            "G (12-01-26)  Sec(0)=110  Times On= 0   Up:Dn=3:1250       "
            "HOME=Help   60 16:20 ");
  for (int col = 1; col <= 80; ++col)
    ASSERT_EQ(fake.screen.At(25, col).attr >> 4, 7) << col;

  Session.AnsiOn = 0;
  StatusLine(1);
  EXPECT_EQ(fake.screen.At(25, 1).ch, 'A');
}

TEST_F(StatusLineTest, LegendFillsRow24OnAThreeDigitNode) {
  struct Case {
    int16_t kind;
    const std::string& legend;
  } cases[] = {{1, kPcboardLegend}, {2, kPcboardLegend}, {3, kOtherLegend}};
  for (const Case& c : cases) {
    ASSERT_EQ(c.legend.size(), 77u);
    // SysopHelp is a toggle, so the flag is cleared to make each case show the legend rather than
    // remove it.
    Session.HelpShown = 0;
    Session.DropKind = c.kind;
    Session.NodeNumber = 123;
    SysopHelp();
    EXPECT_EQ(Session.HelpShown, 1) << c.kind;
    EXPECT_EQ(Row(24), "123" + c.legend) << c.kind;
    EXPECT_EQ(Row(25), KeyLine('N', 'N', 'N')) << c.kind;
    for (int col = 1; col <= 3; ++col)
      EXPECT_EQ(fake.screen.At(24, col).attr, kNodeColour) << c.kind;
    for (int col = 4; col <= 80; ++col)
      ASSERT_EQ(fake.screen.At(24, col).attr, kGrey) << c.kind << " " << col;
  }
}

// The last case holds 1 in the three fields and expects N, since only -1 counts as on.
TEST_F(StatusLineTest, LegendMarksTheToggles) {
  struct Case {
    int16_t printer, page, alarm;
    const char* marks;  // columns 12, 24, 47
  } cases[] = {
      {-1, 0, 0, "YNN"}, {0, -1, 0, "NYN"}, {0, 0, -1, "NNY"},
      {-1, -1, -1, "YYY"}, {1, 1, 1, "NNN"},
  };
  for (const Case& c : cases) {
    Session.HelpShown = 0;
    Session.PrinterOn = c.printer;
    Session.PageBell = c.page;
    Session.CallerAlarm = c.alarm;
    SysopHelp();
    EXPECT_EQ(Row(25), KeyLine(c.marks[0], c.marks[1], c.marks[2])) << c.marks;
  }
}

TEST_F(StatusLineTest, RefreshWhileTheLegendIsUpRedrawsEverything) {
  SysopHelp();
  // A variable, not a literal, picks the overload by reference, so the change from 2 to 1 can be
  // seen.
  int16_t mode = 2;
  StatusLine(mode);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(Session.HelpShown, 0);
  EXPECT_EQ(At(24, 1, 21), "1 (2400) Ada Lovelace");
  EXPECT_EQ(Row(24).find("Subtract"), std::string::npos);
  EXPECT_EQ(At(25, 1, 4), "G ()");
  EXPECT_EQ(Row(25).find("F3=Print"), std::string::npos);
}

TEST_F(StatusLineTest, SecondSysopHelpTakesTheLegendAway) {
  SysopHelp();
  SysopHelp();
  EXPECT_EQ(Session.HelpShown, 0);
  EXPECT_EQ(At(24, 1, 21), "1 (2400) Ada Lovelace");
  EXPECT_EQ(Row(25).find("F3=Print"), std::string::npos);
  EXPECT_EQ(At(25, 60, 9), "HOME=Help");
}

// The name and the times on change in Session but keep their old text on the screen, while 50
// minutes left become 49 and the minutes used become 1 at 16:21.
TEST_F(StatusLineTest, ModeTwoRefreshesOnlyTheTimeFields) {
  StatusLine(1);
  Session.UserName = "Someone Else";
  Session.TimesOn = 42;
  Session.MinutesLeft = 50;
  fake.clock.Set(2026, 12, 21, 16, 21, 30);
  int16_t mode = 2;
  StatusLine(mode);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(Session.MinutesLeftNow, 49);
  EXPECT_EQ(At(24, 1, 21), "1 (2400) Ada Lovelace");
  EXPECT_EQ(At(25, 27, 12), "Times On= 0 ");
  EXPECT_EQ(At(24, 71, 3), "  1");
  EXPECT_EQ(At(25, 71, 10), " 49 16:21 ");
}

// A full draw, the legend going up and down and a time refresh must together add no byte to what
// the fake line has sent.
TEST_F(StatusLineTest, NothingReachesTheCaller) {
  StatusLine(1);
  SysopHelp();
  SysopHelp();
  StatusLine(2);
  EXPECT_EQ(fake.line.sent, "");
}

// StatusLine recomputes the time before it looks at ScreenOn, and SysopHelp flips HelpShown before
// it does, so both values change while the 25 rows stay blank.
TEST_F(StatusLineTest, LocalScreenOffDrawsNothingButKeepsTheTime) {
  Session.ScreenOn = 0;
  Session.MinutesLeft = 30;
  StatusLine(1);
  EXPECT_EQ(Session.MinutesLeftNow, 30);
  SysopHelp();
  EXPECT_EQ(Session.HelpShown, 1);
  SysopHelp();
  EXPECT_EQ(Session.HelpShown, 0);
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(Row(row), std::string(80, ' ')) << row;
}

// A full redraw raises a stored cursor of 0 to 1, and SysopHelp lowers row 24 to 23, the last row
// of the text window. Both store the corrected value in Session.
TEST_F(StatusLineTest, CursorGoesBackToTheTextWindow) {
  StatusLine(1);
  EXPECT_EQ(fake.screen.row(), 5);
  EXPECT_EQ(fake.screen.col(), 9);
  EXPECT_EQ(fake.screen.window_top(), 1);
  EXPECT_EQ(fake.screen.window_bottom(), 23);

  Session.CursorRow = 0;
  Session.CursorCol = 0;
  StatusLine(1);
  EXPECT_EQ(Session.CursorRow, 1);
  EXPECT_EQ(Session.CursorCol, 1);
  EXPECT_EQ(fake.screen.row(), 1);
  EXPECT_EQ(fake.screen.col(), 1);

  Session.CursorRow = 24;
  Session.CursorCol = 7;
  SysopHelp();
  EXPECT_EQ(Session.CursorRow, 23);
  EXPECT_EQ(fake.screen.row(), 23);
  EXPECT_EQ(fake.screen.col(), 7);
  EXPECT_EQ(fake.screen.window_bottom(), 23);
  EXPECT_TRUE(fake.screen.cursor_visible());
}

}  // namespace
