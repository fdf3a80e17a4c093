// What a caller's terminal sends besides the keys of the game, with the real
// door on a pseudo-terminal and on a telnet socket: a flood of bytes from
// before the ANSI detection on, the function and cursor keys as escape
// sequences, and a Backspace with the sysop's screen off.

#include <algorithm>
#include <atomic>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/door_harness.h"

namespace e2e {
namespace {

// Bounds against a door that stops talking; its own pauses are 2 to 4 s.
constexpr double kScreenWait = 20;
constexpr double kExitWait = 20;

#define TN_IAC "\xff"
#define TN_NOP "\xf1"

const char kDoor32Name[] = "door32.sys";
const char kTimeExpired[] = "Sorry, but your time has expired!";

// How the caller reaches the door, and the drop file that names the line.
struct LineCase {
  const char* name;
  CallerLine kind;
  // DOOR32.SYS comm type: 2 for the telnet socket handed over, 0 for a
  // session on COM1 (the pseudo-terminal); -1: a DOOR.SYS on COM1.
  int door32_comm;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

const LineCase kLines[] = {
    {"TelnetSocket", CallerLine::kSocketHandle, 2},
    {"PtyDoor32", CallerLine::kCom1Device, 0},
    {"PtyDoorSys", CallerLine::kCom1Device, -1},
};

// One run on the line of `c` with `minutes` left: the door's artwork, the
// configuration and the drop file. A DOOR32.SYS says the caller has ANSI;
// with a DOOR.SYS the detection must find it out.
struct Visit {
  Visit(const LineCase& c, int minutes) : line(c) {
    run.CopyArt();
    if (c.door32_comm < 0) {
      run.WriteConfig();
      drop = DoorRun::SampleDoorSys();
      drop[17] = std::to_string(minutes * 60);
      drop[18] = std::to_string(minutes);
      run.WriteDoorSys(drop);
      return;
    }
    run.WriteConfig({run.Path(std::string(kNodeDir) + "/" + kDoor32Name),
                     kBbsName, "Mara", "Quillfeather"});
    int handle = run.OpenLine(c.kind);
    door32 = Joined({std::to_string(c.door32_comm), std::to_string(handle),
                     "38400", "Test BBS", "1", "Martha Quillon", "Owl", "100",
                     std::to_string(minutes), "1", "1"});
    run.WriteFile(DropPath(), door32);
    if (c.kind == CallerLine::kSocketHandle) run.SpeakTelnet();
  }
  std::string DropPath() const {
    return std::string(kNodeDir) + "/" + kDoor32Name;
  }
  bool Telnet() const { return line.kind == CallerLine::kSocketHandle; }
  // The drop file as the door hands it back: a DOOR32.SYS as the BBS wrote
  // it, a DOOR.SYS written back with `fewest` to `most` minutes left.
  void ExpectHandedBack(int fewest, int most) {
    if (line.door32_comm >= 0) {
      EXPECT_EQ(Escaped(run.ReadFile(DropPath())), Escaped(door32));
      return;
    }
    std::vector<std::string> expected = drop;
    expected[16] = "03-14-26";
    ExpectDropFileWrittenBack(run, expected, fewest, most);
  }

  const LineCase& line;
  DoorRun run;
  std::vector<std::string> drop;
  std::string door32;
};

class CallerKeysTest : public E2eTest,
                       public testing::WithParamInterface<LineCase> {};

// A caller who sends without pause from before the door asks for the
// cursor position on: the detection ends within its wait (a terminal that
// answers amid the flood is still found to speak ANSI), the title screen
// comes, and with a minute left the time limit still ends the session at
// the menu, with the goodbye and the drop file handed back.
TEST_P(CallerKeysTest, FloodFromTheStartStillMeetsTheTimeLimit) {
  Visit visit(GetParam(), 1);
  DoorRun& run = visit.run;
  // Only the door that cannot know ANSI from its drop file needs an answer.
  run.AnswerCursorRequests(GetParam().door32_comm < 0);
  ASSERT_TRUE(run.Start());
  std::atomic<bool> stop{false};
  size_t flooded = 0;
  std::thread flood([&] { flooded = run.FloodUntil('x', stop); });
  bool titled = run.ReadUntil(ScreenSent(run, kTitle), kScreenWait);
  bool expired = titled && run.ReadUntil(kTimeExpired, kScreenWait);
  bool left = expired && run.ReadUntil("Thank you for using ", kScreenWait) &&
              run.ReadUntil(" reloads.", kScreenWait);
  stop = true;
  flood.join();
  EXPECT_TRUE(titled) << "the flood held the door in the ANSI detection";
  EXPECT_TRUE(expired) << "no time limit";
  EXPECT_TRUE(left) << "no goodbye";
  EXPECT_GT(flooded, 0u);
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  visit.ExpectHandedBack(0, 1);
  EXPECT_EQ(run.ReadFile("door/QORVAN.DAT"), "");
  EXPECT_FALSE(run.HasFile("door/VLMRCH.ERR"));
}

// A key or an escape sequence, as a telnet client and as a terminal on a
// serial line send it, in one write; `then`, when there is one, goes at once
// as a second write (a sequence that the line may deliver in two reads).
struct Keys {
  Keys(std::string on_telnet, std::string on_serial, std::string second = "")
      : telnet(on_telnet), serial(on_serial), then(second) {}
  std::string telnet;
  std::string serial;
  std::string then;
};

// F10, Insert, F5, Home, End, Page Down, the arrows in both their forms
// and F1 (one write each, as terminals send them), F6 with a telnet command
// amid it, and F10 again in two writes.
const std::vector<Keys>& TerminalKeys() {
  static const std::vector<Keys> keys = {
      {ESC "[21~", ESC "[21~"}, {ESC "[2~", ESC "[2~"},
      {ESC "[15~", ESC "[15~"}, {ESC "[H", ESC "[H"},
      {ESC "[1~", ESC "[1~"},   {ESC "[4~", ESC "[4~"},
      {ESC "[6~", ESC "[6~"},   {ESC "[A", ESC "[A"},
      {ESC "[B", ESC "[B"},     {ESC "[C", ESC "[C"},
      {ESC "[D", ESC "[D"},     {ESC "OA", ESC "OA"},
      {ESC "OD", ESC "OD"},     {ESC "OP", ESC "OP"},
      {ESC "[1" TN_IAC TN_NOP "7~", ESC "[17~"},
      {ESC "[2", ESC "[2", "1~"},
  };
  return keys;
}

// The function and cursor keys do nothing at the menu (F10 and Insert do
// not leave, F5 and Home ask nothing) and are neither echoed nor kept in a
// question: the log's record is the text typed.
TEST_P(CallerKeysTest, FunctionAndCursorKeysAreIgnored) {
  Visit visit(GetParam(), 60);
  DoorRun& run = visit.run;
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  auto press = [&](const Keys& k) {
    run.Send(visit.Telnet() ? k.telnet : k.serial);
    if (!k.then.empty()) run.Send(k.then);
    Pause(0.02);
  };
  for (const Keys& k : TerminalKeys()) press(k);
  // Give the door time to act on any of them.
  Pause(1);
  std::string skipped;
  run.Send("1");
  ASSERT_TRUE(run.ReadUntil(MenuKeyEcho('1') + kPrompt, kScreenWait, &skipped));
  // Nothing before the "1" but the position of its echo.
  EXPECT_TRUE(std::regex_match(skipped, std::regex("\x1b\\[[0-9]+;1f")))
      << Escaped(skipped);

  const std::string question = "Will it rain?";
  press({"Will", "Will"});
  for (const Keys& k : TerminalKeys()) press(k);
  press({" it", " it"});
  press({ESC "[D" ESC "[A", ESC "[D" ESC "[A"});
  press({" rain?", " rain?"});
  press({ESC "[21~\r", ESC "[21~\r"});
  ASSERT_TRUE(run.ReadUntil(QuestionEcho(question), kScreenWait, &skipped));
  EXPECT_EQ(Escaped(skipped), "");
  ASSERT_TRUE(run.ReadUntil(kThinking, kScreenWait, &skipped));
  EXPECT_EQ(Escaped(skipped), "");
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  EXPECT_EQ(run.ReadFile("door/QORVAN.DAT"), Record(question));

  run.Send("2");
  EXPECT_TRUE(run.ReadUntil(MenuKeyEcho('2') + CLEAR_BLACK + AnsiGoodbye(),
                            kScreenWait));
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  visit.ExpectHandedBack(50, 60);
  EXPECT_FALSE(run.HasFile("door/VLMRCH.ERR"));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CallerKeysTest, testing::ValuesIn(kLines),
    [](const testing::TestParamInfo<LineCase>& info) {
      return std::string(info.param.name);
    });

// With the sysop's screen off (DOOR.SYS line 6 "N") a Backspace still moves
// the caller's echo back: "ab", DEL, "c" shows "ac", "c" in the column after
// the "a".
using ScreenOffTest = E2eTest;

TEST_F(ScreenOffTest, BackspaceEchoesInPlace) {
  DoorRun run;
  run.CopyArt();
  run.WriteConfig();
  std::vector<std::string> drop = DoorRun::SampleDoorSys();
  drop[5] = "N";
  run.WriteDoorSys(drop);
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  run.Send("1");
  ASSERT_TRUE(run.ReadUntil(MenuKeyEcho('1') + kPrompt, kScreenWait));
  run.Send("ab\x7f" "c\r");
  std::string skipped;
  ASSERT_TRUE(run.ReadUntil(TypedEcho("ab") + "\b \b" + TypedEcho("ac", 1) +
                                CRLF,
                            kScreenWait, &skipped));
  EXPECT_EQ(Escaped(skipped), "");
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  EXPECT_EQ(run.ReadFile("door/QORVAN.DAT"), Record("ac"));
  run.Send("2");
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
}

}  // namespace
}  // namespace e2e
