// The caller's keys and silences on the real program: DEL corrects a
// question, and a caller who walks away is sent back by the keyboard
// time-out, even from the menu's repeated waits.

#include <string>

#include "tests/door_harness.h"

namespace e2e {
namespace {

constexpr double kScreenWait = 15;
constexpr double kExitWait = 15;

struct TimeoutsTest : E2eTest {};

int MinutesBetween(int earlier, int later) {
  return (later - earlier + 1440) % 1440;
}

// Backspace on a Linux terminal sends DEL: the caller sees the character
// erased (BS SPACE BS), the next key takes its place, and the question log
// keeps the corrected question.
TEST_F(TimeoutsTest, DelCorrectsTheQuestion) {
  DoorRun run;
  run.CopyArt();
  run.WriteConfig();
  run.WriteDoorSys(DoorRun::SampleDoorSys());
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));

  const std::string typed = "Will it rainn";
  const std::string question = "Will it rain?";
  run.Send("1" + typed + "\x7f" "?\r");
  ASSERT_TRUE(run.ReadUntil(MenuKeyEcho('1'), kScreenWait));
  ASSERT_TRUE(run.ReadUntil(kPrompt, kScreenWait));
  std::string skipped;
  ASSERT_TRUE(run.ReadUntil(TypedEcho(typed) + "\b \b" +
                                TypedEcho(question, question.size() - 1) + CRLF,
                            kScreenWait, &skipped));
  EXPECT_EQ(Escaped(skipped), "");
  ASSERT_TRUE(run.ReadUntil(kThinking, kScreenWait, &skipped));
  EXPECT_EQ(Escaped(skipped), "");
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  run.Send("2");
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  EXPECT_EQ(run.ReadFile("door/QORVAN.DAT"), Record(question));
}

// The caller picks "ask", then types nothing. The question's 180-second
// wait runs out: it is answered and logged as "-1", and the menu comes
// back. The idle clock runs on from the last key, so the keyboard time-out
// sends the caller back from that menu 240 seconds after the key, with the
// goodbye and the drop file written back, instead of the menu waiting
// again and again until the whole time limit is used.
TEST_F(TimeoutsTest, IdleCallerIsSentBackFromTheMenuAfterTheKeyboardTimeout) {
  DoorRun run;
  run.CopyArt();
  run.WriteConfig();
  run.WriteDoorSys(DoorRun::SampleDoorSys());
  int start_minute = MinuteOfDay();
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  run.Send("1");
  ASSERT_TRUE(run.ReadUntil(MenuKeyEcho('1'), kScreenWait));
  ASSERT_TRUE(run.ReadUntil(kPrompt, kScreenWait));

  // The question's wait, then the answer for more than 45 seconds.
  std::string skipped;
  ASSERT_TRUE(run.ReadUntil(kThinking, 180 + kScreenWait, &skipped));
  EXPECT_EQ(Escaped(skipped), "");
  ASSERT_TRUE(run.ReadUntil(kAnswerAt, kScreenWait));
  std::string answer;
  ASSERT_TRUE(run.ReadUntil(ATTR_OFF, kScreenWait, &answer));
  EXPECT_EQ(answer, "MAYBE");
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));

  // About 50 seconds more at the menu; a door that restarted the idle clock
  // there would wait 180 seconds and then again.
  ASSERT_TRUE(run.ReadUntil("Keyboard timeout after 4.0 minutes . . .",
                            60 + kScreenWait, &skipped));
  // The goodbye follows on the rows below, with no clear before it.
  ASSERT_TRUE(run.ReadUntil(ESC "[1;33;40mThank you for using " ATTR_OFF
                            ESC "[1;31;40mQuorvane" ATTR_OFF,
                            kScreenWait));
  ASSERT_TRUE(run.ReadUntil(ESC "[1;35;40m" + std::string(kBbsName) +
                                ATTR_OFF ESC "[1;36;40m reloads." ATTR_OFF,
                            kScreenWait));
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  int minutes = MinutesBetween(start_minute, MinuteOfDay());
  EXPECT_EQ(run.ReadFile("door/QORVAN.DAT"), Record("-1"));
  ExpectDropFileWrittenBack(run, SampleWrittenBack(), 60 - minutes, 60 - 4);
  EXPECT_FALSE(run.HasFile("door/VLMRCH.ERR"));
}

}  // namespace
}  // namespace e2e
