#include "frame/time_watch.h"

#include <string>

#include "base/failure.h"
#include "base/session_record.h"
#include "base/time_accounting.h"
#include "terminal/status_line.h"
#include "testing/fake_session.h"
#include "testing/door_test.h"

namespace {

struct TimeWatchTest : DoorTest {
  TimeWatchTest() {
    fake.clock.Set(2026, 12, 21, 10, 0, 0);
    StartFakeRemoteSession(fake);
  }
  int32_t SecondsAgo(int n) { return 10 * 3600 - n; }
};

TEST_F(TimeWatchTest, KeyboardTimeoutAfter241SecondsNotAfter240) {
  int32_t last = SecondsAgo(240);
  CheckTime(last);
  EXPECT_TRUE(fake.line.is_open);

  last = SecondsAgo(241);
  double slept = fake.clock.slept();
  EXPECT_THROW(CheckTime(last), ProgramEnd);
  EXPECT_NE(fake.line.sent.find("Keyboard timeout after 4.0 minutes . . ."),
            std::string::npos);
  EXPECT_NE(fake.line.sent.find("\a"), std::string::npos);
  // The 2-second pause before the goodbye.
  EXPECT_GE(fake.clock.slept() - slept, 1.9);
  EXPECT_NE(fake.line.sent.find("Thank you for using"), std::string::npos);
}

TEST_F(TimeWatchTest, ShortTimeoutIsRaisedTo300) {
  Session.KeyTimeout = 30;
  int32_t last = SecondsAgo(200);
  CheckTime(last);
  EXPECT_EQ(Session.KeyTimeout, 300);
}

TEST(KeyboardTimeoutTextTest, MinutesAndHundredths) {
  struct {
    int seconds;
    const char* shown;
  } cases[] = {{240, "4.0"}, {90, "1.50"}, {62, "1.03"}, {121, "2.01"},
               {60, "1.0"}};
  for (const auto& c : cases) {
    EXPECT_EQ(KeyboardTimeoutText(c.seconds),
              std::string("Keyboard timeout after ") + c.shown +
                  " minutes . . .")
        << c.seconds;
  }
}

TEST_F(TimeWatchTest, OneMinuteLeftEndsTheSessionTwoDoNot) {
  int32_t last = SecondsAgo(5);
  Session.MinutesLeftNow = 2;
  CheckTime(last);
  Session.MinutesLeftNow = 1;
  EXPECT_THROW(CheckTime(last), ProgramEnd);
  EXPECT_NE(fake.line.sent.find("Sorry, but your time has expired!"),
            std::string::npos);
}

TEST_F(TimeWatchTest, DoorStartedBeforeMidnight) {
  fake.clock.Set(2026, 12, 21, 23, 50, 0);
  Session.StartMinute = 23 * 60 + 50;
  Session.LoginMinute = Session.StartMinute;
  Session.MinutesLeft = 30;
  fake.clock.Set(2026, 12, 22, 0, 10, 0);
  RecomputeTime();
  EXPECT_EQ(Session.NowMinute, 1440 + 10);
  EXPECT_EQ(Session.MinutesInDoor, 20);
  EXPECT_EQ(Session.MinutesLeftNow, 10);
}

TEST_F(TimeWatchTest, MinutesUsedAcrossMidnight) {
  Session.LoginMinute = 23 * 60 + 58;
  Session.StartMinute = 0;
  fake.clock.Set(2026, 12, 22, 0, 5, 0);
  RecomputeTime();
  EXPECT_EQ(Session.MinutesUsed, 7);
}

TEST_F(TimeWatchTest, MinutesLeftNowNeverBelowZero) {
  Session.TimeAdjust = 500;
  RecomputeTime();
  EXPECT_EQ(Session.MinutesLeftNow, 0);
}

TEST_F(TimeWatchTest, IdleLineIsReopenedAfter52Seconds) {
  int32_t last = SecondsAgo(52);
  CheckTime(last);
  // The line rests in the door's mode (parked), never closed for good.
  EXPECT_EQ(fake.line.parks, 1);
  EXPECT_EQ(fake.line.closes, 0);
  EXPECT_EQ(fake.line.opens, 2);
  EXPECT_TRUE(fake.line.is_open);
  EXPECT_TRUE(Session.CarrierWatch);

  last = SecondsAgo(57);
  CheckTime(last);
  EXPECT_EQ(fake.line.opens, 2);
}

TEST_F(TimeWatchTest, ReopenedLineWithoutCarrierEndsTheSession) {
  fake.line.carrier = false;
  int32_t last = SecondsAgo(112);
  EXPECT_THROW(CheckTime(last), ProgramEnd);
  EXPECT_FALSE(fake.line.is_open);
}

TEST_F(TimeWatchTest, LocalSessionIsNeverReopened) {
  fake.line.Close();
  StartFakeLocalSession(fake);
  int32_t last = SecondsAgo(52);
  CheckTime(last);
  EXPECT_EQ(fake.line.opens, 1);
}

// The wall clock changes while the caller waits at 10:00 with 60 minutes
// (summer time ending or beginning, the clock set by hand or by NTP): a
// minute of real time later the session goes on, one minute is charged, and
// the status line shows the new clock.
TEST_F(TimeWatchTest, WallClockChangeNeitherEndsTheSessionNorChargesIt) {
  struct {
    const char* name;
    double change;  // seconds the wall clock jumps
    const char* clock_shown;
  } cases[] = {
      {"summer time ends", -3600, "09:01"},
      {"summer time begins", 3600, "11:01"},
      {"set back past midnight", -11 * 3600, "23:01"},
      {"set forward by a day less a minute", 86340, "10:00"},
      {"stepped back by NTP", -2, "10:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clock.Set(2026, 12, 21, 10, 0, 0);
    StartFakeRemoteSession(fake);
    int32_t last = SecondsAgo(0);
    fake.clock.Advance(20);
    CheckTime(last);
    fake.clock.ChangeWallClock(c.change);
    fake.clock.Advance(40);
    last = Session.LastKeyTime;
    CheckTime(last);
    EXPECT_TRUE(fake.line.is_open);
    StatusLine(1);
    EXPECT_EQ(Session.MinutesInDoor, 1);
    EXPECT_EQ(Session.MinutesLeftNow, 59);
    EXPECT_EQ(fake.screen.RowText(25).substr(74, 5), c.clock_shown);
    EXPECT_EQ(fake.line.sent.find("timeout"), std::string::npos);
  }
}

// The keyboard time-out still comes by the real time passed after the
// wall clock was set back an hour.
TEST_F(TimeWatchTest, KeyboardTimeoutAfterTheWallClockWasSetBack) {
  int32_t last = Session.LastKeyTime;
  fake.clock.ChangeWallClock(-3600);
  fake.clock.Advance(240);
  CheckTime(last);
  EXPECT_TRUE(fake.line.is_open);
  fake.clock.Advance(1);
  EXPECT_THROW(CheckTime(last), ProgramEnd);
  EXPECT_NE(fake.line.sent.find("Keyboard timeout after 4.0 minutes . . ."),
            std::string::npos);
}

}  // namespace
