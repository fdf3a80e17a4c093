// The question menu as the caller and the sysop see it while the door waits
// for the menu key: the door's own artwork, shown and answered through the
// door's own routines, then drawn by the screen model as a terminal would.

#include <fstream>
#include <sstream>
#include <string>

#include "base/session_record.h"
#include "platform/screen.h"
#include "terminal/file_display.h"
#include "terminal/input.h"
#include "testing/door_test.h"
#include "testing/fake_session.h"

namespace {

constexpr char kMenu[] = "QORVAN2.ANS";
constexpr int kBlue = 1;
constexpr uint8_t kBlueOnBlue = 0x11;
// How far right of the field the prompt may start and still lead to it.
constexpr int kPromptReach = 6;
constexpr char kPrompt[] = "Your choice";

// The menu screen of the source tree's art/.
std::string MenuArt() {
  std::string here = __FILE__;
  std::string path = here.substr(0, here.rfind('/')) + "/../art/" + kMenu;
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// What a terminal draws of the bytes the caller received: the NUL the door
// sends after a screen is padding a terminal drops.
std::string Drawn(const std::string& sent) {
  std::string out;
  for (char c : sent) {
    if (c != '\0') out += c;
  }
  return out;
}

int Background(const platform::Cell& cell) { return (cell.attr >> 4) & 7; }

struct MenuScreenTest : DoorTest {
  MenuScreenTest() { StartFakeRemoteSession(fake); }
};

// The door echoes the menu key in blue on blue at its tracked position
// after the screen. There the screen has a blank blue field, the caller's
// cursor waits in it, and the prompt starts a few cells to its right with
// nothing but the blue band between; the key, once typed, stays unseen and
// leaves the rest of the row as it was, on the caller's terminal and on the
// sysop's screen alike.
TEST_F(MenuScreenTest, MenuKeyFallsUnseenInTheFieldThePromptLeadsTo) {
  const std::string art = MenuArt();
  ASSERT_FALSE(art.empty()) << "art/" << kMenu << " not found";
  fake.WriteFile(kMenu, art);
  ShowFile(kMenu);
  const int row = Session.CursorRow, col = Session.CursorCol;

  platform::Screen caller;
  caller.ConsWrite(Drawn(fake.line.sent));
  EXPECT_EQ(caller.row(), row) << "the caller's cursor waits in the field";
  EXPECT_EQ(caller.col(), col) << "the caller's cursor waits in the field";

  struct Seen {
    const char* who;
    platform::Screen& screen;
  } seen[] = {{"caller", caller}, {"sysop", fake.screen}};
  std::string rows_before[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(seen[i].who);
    const platform::Screen& screen = seen[i].screen;
    rows_before[i] = screen.RowText(row);
    const platform::Cell& cell = screen.At(row, col);
    EXPECT_EQ(cell.ch, ' ') << "the field is blank";
    EXPECT_EQ(Background(cell), kBlue)
        << "row " << row << " column " << col << " holds '" << cell.ch << "'";
    size_t prompt = rows_before[i].find(kPrompt);
    ASSERT_NE(prompt, std::string::npos)
        << "row " << row << ": " << rows_before[i];
    int prompt_col = static_cast<int>(prompt) + 1;
    EXPECT_GT(prompt_col, col);
    EXPECT_LE(prompt_col - col, kPromptReach) << rows_before[i];
    for (int c = col; c < prompt_col; ++c) {
      EXPECT_EQ(Background(screen.At(row, c)), kBlue) << "column " << c;
    }
  }

  const size_t screen_sent = fake.line.sent.size();
  fake.line.Type("1");
  GetInput(1, 180, 1, 1);
  ASSERT_EQ(Session.InputLine, "1");
  caller.ConsWrite(Drawn(fake.line.sent.substr(screen_sent)));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(seen[i].who);
    const platform::Screen& screen = seen[i].screen;
    EXPECT_EQ(screen.At(row, col).ch, '1');
    EXPECT_EQ(screen.At(row, col).attr, kBlueOnBlue);
    std::string row_after = screen.RowText(row);
    row_after[col - 1] = rows_before[i][col - 1];
    EXPECT_EQ(row_after, rows_before[i]);
  }
}

}  // namespace
