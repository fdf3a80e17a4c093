// The wall clock changes while a caller is in the door: the real program
// runs under a time zone whose summer time ends or begins a few seconds
// after it starts. The session goes on, the caller is charged the real time
// passed, and the door still answers and writes the drop file back.

#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <string>

#include "tests/door_harness.h"

namespace e2e {
namespace {

constexpr double kScreenWait = 15;
constexpr double kExitWait = 15;
// Seconds from the door's start to the change: the title screen and its
// 3-second pause come first, so the change finds the door at the menu.
constexpr int kChangeAfter = 6;

// A zone one hour ahead of UTC in summer time, none in winter, whose summer
// time ends (or begins) at `at`. Summer time ends at a time of summer
// time, begins at a time of winter time; days are counted from 0 on
// January 1, leap days included, as tm_yday does.
std::string ZoneChangingAt(time_t at, bool summer_time_ends) {
  struct tm g;
  char zone[96];
  if (summer_time_ends) {
    time_t summer = at + 3600;
    gmtime_r(&summer, &g);
    std::snprintf(zone, sizeof zone, "QST0QDT-1,0/0,%d/%02d:%02d:%02d",
                  g.tm_yday, g.tm_hour, g.tm_min, g.tm_sec);
  } else {
    gmtime_r(&at, &g);
    std::snprintf(zone, sizeof zone, "QST0QDT-1,%d/%02d:%02d:%02d,%d/0",
                  g.tm_yday, g.tm_hour, g.tm_min, g.tm_sec,
                  (g.tm_yday + 2) % 365);
  }
  return zone;
}

// Seconds the local clock jumps at `at` under the zone in force.
long JumpAt(time_t at) {
  struct tm before, after;
  time_t b = at - 1, a = at + 1;
  localtime_r(&b, &before);
  localtime_r(&a, &after);
  long local_before = before.tm_hour * 3600L + before.tm_min * 60 + before.tm_sec;
  long local_after = after.tm_hour * 3600L + after.tm_min * 60 + after.tm_sec;
  long jump = local_after - local_before - 2;
  if (jump > 43200) jump -= 86400;
  if (jump < -43200) jump += 86400;
  return jump;
}

// TZ for this process and the door it starts, put back at the end.
class ZoneInForce {
 public:
  explicit ZoneInForce(const std::string& zone) {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", zone.c_str(), 1);
    tzset();
  }
  ~ZoneInForce() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

struct ClockChangeCase {
  const char* label;
  bool summer_time_ends;
  long jump;  // seconds the local clock moves
};

void PrintTo(const ClockChangeCase& c, std::ostream* os) { *os << c.label; }

class ClockChangeTest : public E2eTest,
                        public testing::WithParamInterface<ClockChangeCase> {};

// The caller reaches the menu, the clock changes, the caller asks a
// question and leaves: the answer comes, no time-out or expiry, the log
// keeps the question and the drop file gets back the 60 minutes less the
// real minutes passed (the visit lasts well under one).
TEST_P(ClockChangeTest, SessionGoesOnAndIsChargedTheRealTime) {
  const ClockChangeCase& c = GetParam();
  time_t change_at = time(nullptr) + kChangeAfter;
  ZoneInForce zone(ZoneChangingAt(change_at, c.summer_time_ends));
  ASSERT_EQ(JumpAt(change_at), c.jump);

  DoorRun run;
  run.CopyArt();
  run.WriteConfig();
  run.WriteDoorSys(DoorRun::SampleDoorSys());
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  ASSERT_LT(time(nullptr), change_at) << "the menu came after the change";
  while (time(nullptr) <= change_at + 1) Pause(0.25);

  const std::string question = "Will the clock go back?";
  run.Send("1" + question + "\r");
  ASSERT_TRUE(run.ReadUntil(MenuKeyEcho('1'), kScreenWait));
  ASSERT_TRUE(run.ReadUntil(kPrompt, kScreenWait));
  std::string skipped;
  ASSERT_TRUE(run.ReadUntil(QuestionEcho(question), kScreenWait, &skipped));
  EXPECT_EQ(Escaped(skipped), "");
  ASSERT_TRUE(run.ReadUntil(kThinking, kScreenWait));
  ASSERT_TRUE(run.ReadUntil(kAnswerAt, kScreenWait));
  std::string answer;
  ASSERT_TRUE(run.ReadUntil(ATTR_OFF, kScreenWait, &answer));
  // The seconds really taken, a few: never the answer for more than 45
  // that an hour's jump would give.
  EXPECT_TRUE(answer == "YES" || answer == "NO" || answer == "Maybe")
      << answer;
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  run.Send("2");
  ASSERT_TRUE(run.ReadUntil(CLEAR_BLACK + AnsiGoodbye(), kScreenWait));
  EXPECT_EQ(run.WaitExit(kExitWait), 0);

  std::string received = run.Received();
  EXPECT_EQ(received.find("Keyboard timeout"), std::string::npos);
  EXPECT_EQ(received.find("your time has expired"), std::string::npos);
  EXPECT_EQ(run.ReadFile("door/QORVAN.DAT"), Record(question));
  ExpectDropFileWrittenBack(run, SampleWrittenBack(), 59, 60);
  EXPECT_FALSE(run.HasFile("door/VLMRCH.ERR"));
}

const ClockChangeCase kClockChangeCases[] = {
    {"SummerTimeEnds", true, -3600},
    {"SummerTimeBegins", false, 3600},
};

INSTANTIATE_TEST_SUITE_P(ClockChange, ClockChangeTest,
                         testing::ValuesIn(kClockChangeCases),
                         [](const testing::TestParamInfo<ClockChangeCase>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
}  // namespace e2e
