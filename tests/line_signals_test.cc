// The caller's line as a BBS may leave it: a pseudo-terminal in its normal
// mode, where Ctrl-C, Ctrl-\ and Ctrl-Z are the terminal's signals. The door
// takes the line raw, keeps it so through the idle refresh, and no signal of
// the terminal stops or ends it: the caller's keys stay keys, and the visit
// ends with the goodbye and the drop file written back.

#include <signal.h>

#include <string>

#include "tests/door_harness.h"

namespace e2e {
namespace {

constexpr double kScreenWait = 15;
constexpr double kExitWait = 15;

struct LineSignalsTest : E2eTest {};

// Plays to the menu on a line left cooked: the caller's pseudo-terminal is
// the door's standard input and output and its controlling terminal, the
// door in its foreground, as a BBS runs a stdio door.
void StartAtTheMenu(DoorRun& run) {
  run.CopyArt();
  run.WriteConfig();
  run.WriteDoorSys(DoorRun::SampleDoorSys());
  run.LeaveLineCooked();
  ASSERT_EQ(0, run.OpenLine(CallerLine::kStdio));
  run.SetEnv("VELMARCH_COM1", "stdio");
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kTitle), kScreenWait));
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
}

void LeaveByTheMenu(DoorRun& run) {
  run.Send("2");
  ASSERT_TRUE(run.ReadUntil(CLEAR_BLACK + AnsiGoodbye(), kScreenWait));
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  ExpectDropFileWrittenBack(run, SampleWrittenBack(), 58, 60);
  EXPECT_FALSE(run.HasFile("door/VLMRCH.ERR"));
}

TEST_F(LineSignalsTest, TerminalSignalsNeitherStopNorEndTheDoor) {
  DoorRun run;
  StartAtTheMenu(run);
  for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU}) {
    run.Signal(sig);
  }
  Pause(0.5);
  LeaveByTheMenu(run);
}

// The idle refresh comes 50 seconds after the menu's wait began and lets
// the line go for 2 seconds; a Ctrl-C typed in the middle of it is a key.
TEST_F(LineSignalsTest, CtrlCDuringTheIdleRefreshIsOnlyAKey) {
  DoorRun run;
  StartAtTheMenu(run);
  Pause(50.5);
  run.Send("\x03\x1c\x1a");  // Ctrl-C, Ctrl-\, Ctrl-Z
  Pause(2);
  LeaveByTheMenu(run);
}

}  // namespace
}  // namespace e2e
