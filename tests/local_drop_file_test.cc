// The caller on the door's standard input and output, as BBS packages on
// Linux run a door, with no variable naming the line: drop files that call
// the session local, as those packages write them, and a DOOR.SYS that
// names COM1. The caller there plays the door as on any line, and never
// gets the sysop's screen or keys. With nothing on standard input a local
// session is the local one it says it is, headless. And what the sysop
// learns from the door's standard error when a visit cannot start.

#include <signal.h>
#include <sys/stat.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "tests/door_harness.h"

namespace e2e {
namespace {

constexpr double kScreenWait = 30;
constexpr double kExitWait = 30;

const char kQuestion[] = "Will the tide turn?";

struct LocalCase {
  const char* name;
  const char* drop_name;
  std::vector<std::string> drop;
  // The drop file's line that holds the minutes left (1-based), which the
  // write-back changes; 0 for a kind that is not written back.
  int minutes_line;
  // Whether the drop file calls the session local.
  bool local = true;
};

void PrintTo(const LocalCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> DoorSysCom0() {
  std::vector<std::string> lines = DoorRun::SampleDoorSys();
  lines[0] = "COM0:";
  return lines;
}

// Its numbers as the door writes them back, with a leading blank.
std::vector<std::string> DorinfoPort0() {
  return {"Harbour Light", "Mara", "Quillfeather", "0", "38400 BAUD,N,8,1",
          "0", "ADA", "FERROW", "Millbrook", "1", " 10", " 60"};
}

std::vector<std::string> Door32NoLine() {
  return {"0", "0", "38400", "Harbour Light", "7", "Ada Ferrow", "ada",
          "10", "60", "1", "1"};
}

// The invalid socket as the handle, as a BBS writes it for standard I/O.
std::vector<std::string> Door32InvalidHandle() {
  return {"0", "-1", "115200", "Harbour Light", "7", "Ada Ferrow", "ada",
          "60", "58", "1", "1"};
}

const LocalCase kCases[] = {
    {"DoorSysCom0", "DOOR.SYS", DoorSysCom0(), 19},
    {"DorinfoPort0", "DORINFO1.DEF", DorinfoPort0(), 12},
    {"Door32CommType0", "DOOR32.SYS", Door32NoLine(), 0},
    {"Door32InvalidHandle", "door32.sys", Door32InvalidHandle(), 0},
    {"DoorSysCom1", "DOOR.SYS", DoorRun::SampleDoorSys(), 19, false},
};

// The cases whose drop file calls the session local.
std::vector<LocalCase> LocalCases() {
  std::vector<LocalCase> local;
  for (const LocalCase& c : kCases) {
    if (c.local) local.push_back(c);
  }
  return local;
}

class LocalDropFileTest : public E2eTest,
                          public testing::WithParamInterface<LocalCase> {
 protected:
  // The door directory, the drop file and a shell that leaves a mark if
  // the sysop's F5 ever starts it.
  void Prepare(DoorRun& run, const LocalCase& c) {
    run.CopyArt();
    drop_ = std::string(kNodeDir) + "/" + c.drop_name;
    run.WriteDoorSys(c.drop, c.drop_name);
    run.WriteConfig({run.Path(drop_), kBbsName, "Mara", "Quillfeather"});
    run.WriteFile("shell.sh",
                  "#!/bin/sh\ntouch '" + run.Path("shell-started") + "'\n");
    chmod(run.Path("shell.sh").c_str(), 0755);
    run.UnsetEnv("VELMARCH_COM1");
    run.UnsetEnv("VELMARCH_CONSOLE");
    run.SetEnv("TERM", "xterm");
    run.SetEnv("SHELL", run.Path("shell.sh"));
  }

  std::string drop_;
};

// Every case; LocalDropFileTest itself runs the local ones only.
class CallerOnStandardInputTest : public LocalDropFileTest {};

// The caller on standard input plays a question: the door's screens, the
// ANSI check, no status line; the F5 key's bytes and a command typed after
// them start nothing; the drop file comes back with the minutes counted.
TEST_P(CallerOnStandardInputTest, CallerOnStandardInputPlaysTheDoor) {
  const LocalCase& c = GetParam();
  DoorRun run;
  Prepare(run, c);
  run.OpenLine(CallerLine::kStdio);
  ASSERT_TRUE(run.Start());

  ASSERT_TRUE(run.ReadUntil(" " CURSOR_REQUEST, kScreenWait));
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kTitle), kScreenWait));
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  run.Send(KEY_F5);
  Pause(1);
  run.Send("touch shell-typed\r");
  Pause(1);
  run.Send("1" + std::string(kQuestion) + "\r");
  ASSERT_TRUE(run.ReadUntil(QuestionEcho(kQuestion), kScreenWait));
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  run.Send("2");
  ASSERT_TRUE(run.ReadUntil(CLEAR_BLACK + AnsiGoodbye(), kScreenWait));
  EXPECT_EQ(run.WaitExit(kExitWait), 0);

  EXPECT_FALSE(run.HasFile("shell-started"));
  EXPECT_FALSE(run.HasFile(std::string(kDoorDir) + "/shell-typed"));
  std::string received = run.Received();
  // The sysop's status rows name the caller and the key legend; curses
  // would open with the terminal's alternate screen.
  EXPECT_EQ(received.find("Ada Ferrow"), std::string::npos);
  EXPECT_EQ(received.find("ADA FERROW"), std::string::npos);
  EXPECT_EQ(received.find("HOME=Help"), std::string::npos);
  EXPECT_EQ(received.find(ESC "[?1049h"), std::string::npos);
  // The F5 key's sequence is one key the door passes over, and the letters
  // typed after it wrong choices at the menu: one question was asked.
  EXPECT_EQ(run.ReadFile(std::string(kDoorDir) + "/QORVAN.DAT"),
            Record(kQuestion));
  EXPECT_EQ(run.ReadFile("door-output.txt"), "");

  std::vector<std::string> written = SplitCrLf(run.ReadFile(drop_));
  if (c.minutes_line == 0) {
    EXPECT_EQ(written, c.drop);  // only read, never written
    return;
  }
  ASSERT_EQ(written.size(), c.drop.size());
  for (size_t i = 0; i < written.size(); ++i) {
    if (static_cast<int>(i) + 1 == c.minutes_line) {
      int left = std::stoi(written[i]);
      EXPECT_GE(left, 55);
      EXPECT_LE(left, 60);
    } else if (std::string(c.drop_name) == "DOOR.SYS" && i == 16) {
      EXPECT_EQ(written[i], "03-14-26");  // the date as the door writes it
    } else {
      EXPECT_EQ(Escaped(written[i]), Escaped(c.drop[i])) << "line " << i + 1;
    }
  }
}

// Nothing on standard input (/dev/null): the local session the drop file
// describes, headless: nothing reaches any line and no console is drawn.
// The BBS ends it; the drop file still comes back.
TEST_P(LocalDropFileTest, NothingOnStandardInputStaysLocalAndHeadless) {
  const LocalCase& c = GetParam();
  DoorRun run;
  Prepare(run, c);
  ASSERT_TRUE(run.OpenCallerLine());
  ASSERT_TRUE(run.Start());
  Pause(3);
  run.Signal(SIGTERM);
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  EXPECT_EQ(Escaped(run.Received()), "");
  EXPECT_EQ(run.ReadFile("door-output.txt"), "");
  EXPECT_FALSE(run.HasFile("shell-started"));
  if (c.minutes_line != 0) {
    EXPECT_EQ(SplitCrLf(run.ReadFile(drop_)).size(), c.drop.size());
  }
}

// A DOOR.SYS on COM1 with no variable and nothing on standard input: COM1
// is the first serial port, as it always was. Whether that port opens here
// or not, the door takes no other line.
using UnsetLineTest = E2eTest;

TEST_F(UnsetLineTest, NothingOnStandardInputLeavesCom1TheSerialPort) {
  DoorRun run;
  run.CopyArt();
  run.WriteConfig();
  run.WriteDoorSys(DoorRun::SampleDoorSys());
  run.UnsetEnv("VELMARCH_COM1");
  ASSERT_TRUE(run.OpenCallerLine());
  ASSERT_TRUE(run.Start());
  bool took_it = false;
  for (int i = 0; i < 50 && !took_it; ++i) {
    for (const auto& fd : OpenDescriptors(run.Pid())) {
      if (fd.second == "/dev/ttyS0") took_it = true;
    }
    if (!took_it) Pause(0.1);
  }
  if (took_it) run.Signal(SIGTERM);
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  if (!took_it) {
    EXPECT_NE(run.ReadFile("door-output.txt")
                  .find("cannot open the caller's line COM1 (/dev/ttyS0)"),
              std::string::npos);
  }
  EXPECT_EQ(Escaped(run.Received()), "");
}

// A set-up fault found before the line is known (here a drop file that is
// not there), with the caller on standard input and no variable naming a
// line: the sysop's banner is not drawn on the caller's terminal, and the
// words go to the BBS's log, standard error.
TEST_F(UnsetLineTest, FailureBeforeTheLineShowsTheCallerNothing) {
  DoorRun run;
  run.CopyArt();
  run.WriteConfig();
  run.OpenLine(CallerLine::kStdio);
  run.UnsetEnv("VELMARCH_COM1");
  run.UnsetEnv("VELMARCH_CONSOLE");
  run.SetEnv("TERM", "xterm");
  ASSERT_TRUE(run.Start());
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  EXPECT_EQ(Escaped(run.Received()), "");
  EXPECT_NE(run.ReadFile("door-output.txt")
                .find("quorvane: cannot read the drop file "),
            std::string::npos);
  EXPECT_EQ(run.ReadFile(std::string(kDoorDir) + "/VLMRCH.ERR").find(
                "Velmarch: ERROR #  53  in Line 30 "),
            0u);
}

std::string CaseName(const testing::TestParamInfo<LocalCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, CallerOnStandardInputTest,
                         testing::ValuesIn(kCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Kinds, LocalDropFileTest,
                         testing::ValuesIn(LocalCases()), CaseName);

// A visit that cannot start tells the sysop on standard error what the door
// tried and why it failed, in words, besides the VLMRCH.ERR line; the
// caller gets nothing of it.
TEST(FailureWordsTest, StandardErrorSaysWhatFailed) {
  struct Case {
    const char* name;
    bool write_drop_file;
    const char* com1;  // "" leaves VELMARCH_COM1 to the harness
    const char* what;  // what failed; @DROP@ stands for the drop file's path
    const char* why;
    const char* log;
  } cases[] = {
      {"missing drop file", false, "", "read the drop file @DROP@",
       "no such file (error 53 at line 30)", "Velmarch: ERROR #  53  in Line 30 "},
      {"line that does not exist", true, "/dev/ttyS99",
       "open the caller's line COM1 (/dev/ttyS99)",
       "no such device, or it cannot be reached (error 68 at line 0)",
       "Velmarch: ERROR #  68  in Line 0 "},
      {"descriptor that is not open", true, "fd:9",
       "open the caller's line COM1 (fd:9)",
       "no such open descriptor (error 52 at line 0)",
       "Velmarch: ERROR #  52  in Line 0 "},
  };
  for (const Case& c : cases) {
    DoorRun run;
    run.CopyArt();
    run.WriteConfig();
    if (c.write_drop_file) run.WriteDoorSys(DoorRun::SampleDoorSys());
    if (*c.com1 != '\0') run.SetEnv("VELMARCH_COM1", c.com1);
    ASSERT_TRUE(run.Start()) << c.name;
    EXPECT_EQ(run.WaitExit(kExitWait), 0) << c.name;
    // The path as the door tried it: upper-cased.
    std::string drop = run.Path(std::string(kNodeDir) + "/DOOR.SYS");
    for (char& ch : drop) ch = static_cast<char>(std::toupper(ch));
    std::string what = c.what;
    size_t at = what.find("@DROP@");
    if (at != std::string::npos) what.replace(at, 6, drop);
    EXPECT_EQ(run.ReadFile("door-output.txt"),
              "quorvane: cannot " + what + ": " + c.why + "\n")
        << c.name;
    EXPECT_EQ(run.ReadFile(std::string(kDoorDir) + "/VLMRCH.ERR").find(c.log),
              0u)
        << c.name;
    EXPECT_EQ(Escaped(run.Received()), "") << c.name;
  }
}

}  // namespace
}  // namespace e2e
