#include "base/time_and_files.h"

#include "testing/door_test.h"

namespace {

struct HelpersTest : DoorTest {
  int sleeps = 0;
  HelpersTest() {
    fake.clock.on_sleep = [this] { ++sleeps; };
  }
};

TEST_F(HelpersTest, DelayCountsTickChangesAndSleepsOnce) {
  struct {
    const char* name;
    int hour, minute, second;
    double fraction;  // of the first second, so the first tick is partial
  } cases[] = {
      {"mid-morning", 10, 0, 0, 0.0},
      {"inside a tick", 10, 0, 0, 0.03},
      {"across midnight", 23, 59, 59, 0.5},
  };
  for (const auto& c : cases) {
    fake.clock.Set(2026, 12, 21, c.hour, c.minute, c.second);
    fake.clock.Advance(c.fraction);
    double before = fake.clock.slept();
    sleeps = 0;
    Delay(2);
    double took = fake.clock.slept() - before;
    EXPECT_GE(took, 1.92) << c.name;
    EXPECT_LE(took, 1.98) << c.name;
    EXPECT_LE(sleeps, 2) << c.name;
  }
}

TEST_F(HelpersTest, DelayZeroReturnsAtOnce) {
  Delay(0);
  Delay(-3);
  EXPECT_EQ(fake.clock.slept(), 0);
}

TEST_F(HelpersTest, SecondsOfDayRange) {
  fake.clock.Set(2026, 12, 21, 23, 59, 59);
  EXPECT_EQ(SecondsOfDay(), 23 * 3600 + 59 * 60 + 59);
  fake.clock.Advance(1);
  EXPECT_EQ(SecondsOfDay(), 0);
}

TEST_F(HelpersTest, FileExists) {
  EXPECT_EQ(FileExists(""), 0);
  EXPECT_EQ(FileExists("NOPE.TXT"), 0);
  fake.WriteFile("here.txt", "x");
  EXPECT_EQ(FileExists("HERE.TXT"), -1);
  fake.WriteFile("adir/file", "x");
  EXPECT_EQ(FileExists("ADIR"), 0);
}

// A path longer than 79 characters names its file whole.
TEST_F(HelpersTest, FileExistsTestsTheWholePath) {
  const std::string dir(90, 'd');
  fake.WriteFile(dir + "/door.sys", "x");
  fake.WriteFile(dir.substr(0, 79), "a file at the first 79 characters");
  EXPECT_EQ(FileExists(dir + "/DOOR.SYS"), -1);
  EXPECT_EQ(FileExists(dir + "/NOPE.SYS"), 0);
}

// The helpers count the real time passed: a change of the wall clock
// moves neither the seconds of the day nor a pause, and the steady time of
// day reads as the wall clock until the wall clock jumps.
TEST_F(HelpersTest, WallClockChangesDoNotMoveTheCountedTime) {
  fake.clock.Set(2026, 12, 21, 10, 0, 0);
  EXPECT_EQ(SecondsOfDay(), 36000);
  fake.clock.Advance(1.5);
  EXPECT_EQ(SecondsOfDay(), 36001);
  EXPECT_EQ(ClockTime(), "10:00:01");
  fake.clock.ChangeWallClock(-3600);
  EXPECT_EQ(SecondsOfDay(), 36001);
  EXPECT_EQ(ClockMinuteOfDay(), 600);
  EXPECT_EQ(ClockTime(), "09:00:01");

  double before = fake.clock.slept();
  bool changed = false;
  fake.clock.on_sleep = [&] {
    if (!changed) fake.clock.ChangeWallClock(7200);
    changed = true;
  };
  float timer = Timer();
  Delay(2);
  double took = fake.clock.slept() - before;
  EXPECT_GE(took, 1.92);
  EXPECT_LE(took, 1.98);
  EXPECT_NEAR(Timer() - timer, 2.0, 0.1);
  EXPECT_EQ(ClockTime().substr(0, 5), "11:00");
}

TEST_F(HelpersTest, VersionZeroCountsAsOne) {
  fake.system.major_version = 0;
  fake.system.minor_version = 5;
  int16_t major, minor;
  DosVersion(major, minor);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 0);
}

}  // namespace
