// A caller who holds the line: the caller's terminal stops the door's output
// (XOFF) and never lets it go on. The held door still keeps the caller's
// time limit: when the time runs out, the session ends as a time-out does,
// the goodbye texts that cannot be sent are given up after a bounded wait,
// and the BBS gets its drop file back with the minutes left.

#include <string>
#include <vector>

#include "tests/door_harness.h"

namespace e2e {
namespace {

#define XOFF "\x13"

// Bounds against a door that stops talking: the door's own pauses (3 s
// after the title, the goodbye's bounded wait) come well within them.
constexpr double kScreenWait = 15;
constexpr double kExitWait = 40;

struct HeldLineTest : E2eTest {};

TEST_F(HeldLineTest, TimeRunningOutWhileHeldEndsTheSessionAsATimeOut) {
  struct {
    const char* name;
    const char* minutes_left;  // DOOR.SYS line 19
    const char* seconds_left;  // DOOR.SYS line 18
  } cases[] = {
      // Less than the two minutes the door needs: the time is out as soon
      // as the held send asks.
      {"one minute left", "1", "60"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DoorRun run;
    run.CopyArt();
    run.WriteConfig();
    std::vector<std::string> drop = DoorRun::SampleDoorSys();
    drop[17] = c.seconds_left;
    drop[18] = c.minutes_left;
    run.WriteDoorSys(drop);
    run.AnswerCursorRequests(false);
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.ReadUntil(CURSOR_REQUEST, kScreenWait));
    run.Send(CURSOR_REPORT XOFF);

    EXPECT_EQ(run.WaitExit(kExitWait), 0);
    std::vector<std::string> expected = drop;
    expected[16] = "03-14-26";
    ExpectDropFileWrittenBack(run, expected, 0, 1);
    EXPECT_FALSE(run.HasFile("door/VLMRCH.ERR"));
    // Nothing got past the XOFF: not even the goodbye was sent.
    EXPECT_EQ(run.Received().find("Thank you for using"), std::string::npos);
  }
}

// A caller whose client stops reading a socket: the door's sends fill the
// socket's buffers and stay held there. The time limit still ends the
// session.
TEST_F(HeldLineTest, SocketNoLongerReadEndsTheSessionWhenTheTimeIsOut) {
  DoorRun run;
  run.CopyArt();
  // A title screen far larger than what the socket's buffers hold.
  std::string big = "\x1b[2J\x1b[s\r\n";
  while (big.size() < 4 * 1024 * 1024)
    big += "\x1b[1;34m" + std::string(70, '\xdb') + "\r\n";
  run.WriteFile("door/QORVAN1.ANS", big);
  run.WriteConfig();
  std::vector<std::string> drop = DoorRun::SampleDoorSys();
  drop[17] = "60";
  drop[18] = "1";
  run.WriteDoorSys(drop);
  int fd = run.OpenLine(CallerLine::kSocketHandle);
  ASSERT_GE(fd, 0);
  run.SetEnv("VELMARCH_COM1", "fd:" + std::to_string(fd));
  run.AnswerCursorRequests(false);
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.ReadUntil(CURSOR_REQUEST, kScreenWait));
  run.Send(CURSOR_REPORT);
  ASSERT_TRUE(run.ReadUntil("\x1b[s", kScreenWait));
  run.StopReading();

  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  std::vector<std::string> expected = drop;
  expected[16] = "03-14-26";
  ExpectDropFileWrittenBack(run, expected, 0, 1);
  EXPECT_FALSE(run.HasFile("door/VLMRCH.ERR"));
  // The screen was held, not sent: most of it never left the door.
  EXPECT_LT(run.ReceivedSize(), big.size() / 2);
}

}  // namespace
}  // namespace e2e
