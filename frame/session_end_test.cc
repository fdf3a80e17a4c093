#include "frame/session_end.h"

#include "base/failure.h"
#include "base/session_record.h"
#include "base/time_and_files.h"
#include "frame/time_watch.h"
#include "terminal/port.h"
#include "testing/fake_session.h"
#include "testing/door_test.h"

namespace {

struct SessionEndTest : DoorTest {
  SessionEndTest() { StartFakeRemoteSession(fake); }
};

TEST_F(SessionEndTest, PlainGoodbyeIsPaddedWith26Blanks) {
  Session.AnsiOn = 0;
  EXPECT_THROW(EndSession("y"), ProgramEnd);
  EXPECT_NE(fake.line.sent.find(std::string(26, ' ') +
                                "Thank you for using Quorvane\r\n"),
            std::string::npos);
  EXPECT_NE(fake.line.sent.find("Please wait while Night Owl reloads."),
            std::string::npos);
  EXPECT_FALSE(fake.line.is_open);
  EXPECT_EQ(fake.line.closes, 1);
}

TEST_F(SessionEndTest, AnsiGoodbyeIsCentredWithTheNamesInColour) {
  EXPECT_THROW(EndSession("Y"), ProgramEnd);
  // "Thank you for using Quorvane" is 28 plain characters: column 26.
  EXPECT_NE(fake.line.sent.find("\x1b[2;26f\x1b[1;33;40mThank you for using "
                                "\x1b[0m\x1b[1;31;40mQuorvane\x1b[0m"),
            std::string::npos);
  EXPECT_NE(fake.line.sent.find("\x1b[1;35;40mNight Owl\x1b[0m"),
            std::string::npos);
}

TEST_F(SessionEndTest, LongBbsNameCountsAs78) {
  Session.AnsiOn = 0;
  Session.BbsName = std::string(70, 'B');
  EXPECT_THROW(EndSession("Y"), ProgramEnd);
  EXPECT_NE(fake.line.sent.find("\r\n Please wait while BBB"),
            std::string::npos);
}

TEST_F(SessionEndTest, NoGoodbyeAfterCarrierLossButUnknownKindReported) {
  Session.ScreenOn = 0;
  EXPECT_THROW(CarrierLost(), ProgramEnd);
  EXPECT_EQ(fake.line.sent.find("Thank you"), std::string::npos);
  // No drop file was ever read: the write-back reports it locally.
  EXPECT_EQ(fake.screen.RowText(20).substr(19, 27),
            "Error writing System File!!");
}

TEST_F(SessionEndTest, CarrierEventsIgnoredOnceTheEndBegan) {
  Session.Ending = true;
  platform::RaiseCarrierEvent();
  EXPECT_NO_THROW(CarrierCheckpoint());
  Session.Ending = false;
  Session.CarrierWatch = false;
  EXPECT_NO_THROW(CarrierCheckpoint());
  Session.CarrierWatch = true;
  EXPECT_THROW(CarrierCheckpoint(), ProgramEnd);
}

TEST_F(SessionEndTest, SignalEndsALocalSessionToo) {
  fake.line.Close();
  Session.PortOpened = false;
  StartFakeLocalSession(fake);
  Session.CarrierWatch = false;
  platform::RaiseCarrierEvent();
  EXPECT_THROW(CarrierCheckpoint(), ProgramEnd);
}

// The caller holds the line (XOFF, or a client that reads nothing) while the
// door sends, and the clock runs on while the send waits. The send waits
// while time is left, is given up once the time is out, and the time check
// then ends the session as a time-out, its texts given up after their bound.
TEST_F(SessionEndTest, HeldSendGivesUpWhenTheTimeRunsOutThenTheSessionEnds) {
  Session.MinutesLeft = 3;
  fake.line.hold_check = &HeldSendGivesUp;
  fake.line.held = true;
  int held_waits = 0;
  fake.line.on_held_wait = [&] {
    ++held_waits;
    fake.clock.Advance(1);
  };

  double start = fake.clock.Monotonic();
  PortSend("held");
  double held = fake.clock.Monotonic() - start;
  EXPECT_GE(held, 60);  // two minute marks passed: 3 left became 1
  EXPECT_LE(held, 120);
  EXPECT_EQ(Session.MinutesLeftNow, 1);
  EXPECT_EQ(fake.line.dropped, "held");
  EXPECT_EQ(fake.line.sent, "");

  held_waits = 0;
  int32_t last_key = SecondsOfDay();
  EXPECT_THROW(CheckTime(last_key), ProgramEnd);
  // One second a wait: the goodbye's bound, then nothing waits any more.
  EXPECT_LE(held_waits, kGoodbyeHoldSeconds);
  EXPECT_NE(fake.line.dropped.find("Sorry, but your time has expired!"),
            std::string::npos);
  EXPECT_NE(fake.line.dropped.find("Thank you for using"), std::string::npos);
  EXPECT_EQ(fake.line.closes, 1);
}

// A caller who holds the line and walks away: the keyboard time-out fires
// with plenty of time left, and its message, the pause and the goodbye are
// given up after the goodbye's bound, not when the caller's time runs out.
TEST_F(SessionEndTest, HeldKeyboardTimeoutEndsWithinTheGoodbyesBound) {
  Session.MinutesLeft = 200;
  Session.KeyTimeout = 240;
  Session.DropKind = kChainTxtKind;  // nothing to write back
  fake.line.hold_check = &HeldSendGivesUp;
  fake.line.held = true;
  fake.line.on_held_wait = [&] { fake.clock.Advance(1); };
  int32_t last_key = SecondsOfDay();
  fake.clock.Advance(241);
  double start = fake.clock.Monotonic();
  EXPECT_THROW(CheckTime(last_key), ProgramEnd);
  // The 2-second pause after the message, and the bound of the held texts.
  EXPECT_LE(fake.clock.Monotonic() - start, kGoodbyeHoldSeconds + 2 + 1);
  EXPECT_NE(fake.line.dropped.find("Keyboard timeout after"),
            std::string::npos);
  EXPECT_EQ(fake.line.closes, 1);
}

TEST_F(SessionEndTest, HeldGoodbyeIsGivenUpAfterItsBound) {
  EXPECT_FALSE(HeldSendGivesUp());  // time left: a held send waits on
  Session.Ending = true;
  EXPECT_FALSE(HeldSendGivesUp());
  fake.clock.Advance(kGoodbyeHoldSeconds - 0.5);
  EXPECT_FALSE(HeldSendGivesUp());
  fake.clock.Advance(0.5);
  EXPECT_TRUE(HeldSendGivesUp());
  EXPECT_TRUE(HeldSendGivesUp());  // the texts after it at once
}

}  // namespace
