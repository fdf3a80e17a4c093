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

TEST_F(HelpersTest, VersionZeroCountsAsOne) {
  fake.system.major_version = 0;
  fake.system.minor_version = 5;
  int16_t major, minor;
  DosVersion(major, minor);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 0);
}

}  // namespace
