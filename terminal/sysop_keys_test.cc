/*
 * Drives the sysop keys on fakes for clock, console, line and screen, either by calling SysopKey
 * directly or by pressing keys while GetInput waits. The second way hangs on fake.clock.on_sleep:
 * the hook runs when the waiting input sleeps and feeds in the next keys, so its order of steps is
 * the script of the test. The last character fed in ends the one-key input that was waiting, which
 * lets GetInput return to the checks.
 */
#include "terminal/sysop_keys.h"

#include "base/failure.h"
#include "base/session_record.h"
#include "testing/fake_session.h"
#include "testing/door_test.h"
#include "terminal/display.h"
#include "terminal/input.h"

namespace {

using platform::keys::Extended;
namespace keys = platform::keys;

struct SysopKeysTest : DoorTest {
  SysopKeysTest() {
    fake.clock.Set(2026, 12, 21, 10, 58, 0);
    StartFakeRemoteSession(fake);
  }
  // Presses the keys at the local keyboard during a one-key input that the
  // caller's "x" ends.
  void PressDuringInput(std::initializer_list<std::string> pressed) {
    for (const std::string& k : pressed) fake.console.Press(k);
    // Types the caller's x only when both queues are empty, so the sysop's keys are handled before
    // the input ends.
    fake.clock.on_sleep = [&] {
      if (fake.console.keys.empty() && fake.line.input.empty()) {
        fake.line.Type("x");
      }
    };
    GetInput(1, 0, 15, 1);
    fake.clock.on_sleep = nullptr;
  }
  std::string Row(int row) { return fake.screen.RowText(row); }
};

TEST_F(SysopKeysTest, UpThreeTimesGivesFifteenMinutes) {
  PressDuringInput({Extended(keys::kUp), Extended(keys::kUp),
                    Extended(keys::kUp)});
  // Each Up takes 5 from TimeAdjust, and a negative value means time granted: 60 minutes left
  // become 75.
  EXPECT_EQ(Session.TimeAdjust, -15);
  EXPECT_EQ(Session.MinutesLeftNow, 75);
  EXPECT_EQ(Row(25).substr(70, 3), " 75");
}

TEST_F(SysopKeysTest, DownTakesFiveMinutes) {
  PressDuringInput({Extended(keys::kDown)});
  EXPECT_EQ(Session.TimeAdjust, 5);
  EXPECT_EQ(Session.MinutesLeftNow, 55);
}

// The level starts at 0; one Left gives -1, and two Rights from there give 1.
TEST_F(SysopKeysTest, LeftFromLevelZeroGivesMinusOne) {
  PressDuringInput({Extended(keys::kLeft)});
  EXPECT_EQ(Session.SecurityLevel, -1);
  EXPECT_NE(Row(25).find("Sec(0)=-1"), std::string::npos);
  PressDuringInput({Extended(keys::kRight), Extended(keys::kRight)});
  EXPECT_EQ(Session.SecurityLevel, 1);
}

// The level and time keys stop at the range of their fields instead of
// wrapping round.
TEST_F(SysopKeysTest, AdjustmentsStopAtTheirFieldsRange) {
  // The lowest value is written as -kMaxLevel - 1 because 2147483648 does not fit a 32-bit int.
  // The time cases overshoot by less than a full step: -32766 - 5 is -32771 and stops at -32768,
  // and 32765 + 5 is 32770 and stops at 32767.
  constexpr int32_t kMaxLevel = 2147483647, kMinLevel = -kMaxLevel - 1;
  struct {
    const char* name;
    int32_t level;
    int16_t adjust;
    char key;
    int32_t level_after;
    int16_t adjust_after;
  } cases[] = {
      {"level at its top, Right", kMaxLevel, 0, keys::kRight, kMaxLevel, 0},
      {"level at its bottom, Left", kMinLevel, 0, keys::kLeft, kMinLevel, 0},
      {"level below its top, Right", kMaxLevel - 1, 0, keys::kRight, kMaxLevel,
       0},
      {"most time granted, Up", 10, -32766, keys::kUp, 10, -32768},
      {"most time taken, Down", 10, 32765, keys::kDown, 10, 32767},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session.SecurityLevel = c.level;
    Session.TimeAdjust = c.adjust;
    SysopKey(KeyCode(Extended(c.key)));
    EXPECT_EQ(Session.SecurityLevel, c.level_after);
    EXPECT_EQ(Session.TimeAdjust, c.adjust_after);
  }
}

TEST_F(SysopKeysTest, SysopFlagOnlyInThePcboardKinds) {
  Session.DropKind = 3;
  Session.PcbSysopFlag = " ";
  PressDuringInput({Extended(keys::kAltX), Extended(keys::kAltX)});
  EXPECT_EQ(Session.PcbSysopFlag, " ");

  Session.DropKind = 1;
  // X is set first and N replaces it, as the field holds one letter. It shows at column 74, which
  // is index 73.
  PressDuringInput({Extended(keys::kAltX), Extended(keys::kAltN)});
  EXPECT_EQ(Session.PcbSysopFlag, "N");
  EXPECT_EQ(Row(24).substr(73, 1), "N");
  EXPECT_EQ(fake.screen.At(24, 74).attr, 0xF0);
}

// The member pointer lets one loop check three flags, each with the column of its mark. The second
// press must leave the legend up and turn the mark back to N, as ToggleShown redraws the legend
// rather than hiding it.
TEST_F(SysopKeysTest, TogglesShowTheLegendWithFreshMarks) {
  struct {
    char key;
    int16_t SessionRecord::*flag;
    int column;
  } cases[] = {{keys::kF3, &SessionRecord::PrinterOn, 12},
               {keys::kF4, &SessionRecord::PageBell, 24},
               {keys::kF7, &SessionRecord::CallerAlarm, 47}};
  for (const auto& c : cases) {
    Session.*c.flag = 0;
    EXPECT_FALSE(SysopKey(256 * c.key));
    EXPECT_EQ(Session.*c.flag, -1) << c.column;
    EXPECT_EQ(Session.HelpShown, 1);
    EXPECT_EQ(Row(25).substr(c.column - 1, 1), "Y") << c.column;
    SysopKey(256 * c.key);
    EXPECT_EQ(Session.*c.flag, 0);
    EXPECT_EQ(Row(25).substr(c.column - 1, 1), "N") << c.column;
  }
}

TEST_F(SysopKeysTest, HomeShowsAndHidesTheLegend) {
  SysopKey(256 * keys::kHome);
  EXPECT_EQ(Session.HelpShown, 1);
  EXPECT_EQ(Row(25).substr(0, 12), "  F3=Print[N");
  SysopKey(256 * keys::kHome);
  EXPECT_EQ(Session.HelpShown, 0);
  EXPECT_NE(Row(25).find("HOME=Help"), std::string::npos);
}

TEST_F(SysopKeysTest, EscOutsideAChatDoesNothing) {
  // With no chat active ESC returns false and leaves InputLine alone. In a waiting input it is not
  // taken as text, and the caller's x still ends the input.
  EXPECT_FALSE(SysopKey(27));
  PressDuringInput({"\x1b"});
  EXPECT_EQ(Session.InputLine, "x");
}

TEST_F(SysopKeysTest, F8EndsWithTheGoodbye) {
  // EndSession does not return here: it sends the goodbye and throws ProgramEnd, so the F9 case
  // that follows F8 in the switch is not run.
  EXPECT_THROW(SysopKey(256 * keys::kF8), ProgramEnd);
  EXPECT_NE(fake.line.sent.find("Thank you for using"), std::string::npos);
}

TEST_F(SysopKeysTest, F9TurnsTheLocalDisplayOffAndOn) {
  SysopKey(256 * keys::kF9);
  EXPECT_EQ(Session.ScreenOn, 0);
  EXPECT_EQ(Row(24), std::string(80, ' '));
  EXPECT_FALSE(fake.screen.cursor_visible());
  // Emptied so that the search finds only bytes sent with the local display off.
  fake.line.sent.clear();
  ShowText("still sent", 15, 0, 0, 0, 5, 1, 0, 0, 0);
  EXPECT_NE(fake.line.sent.find("still sent"), std::string::npos);
  EXPECT_EQ(Row(5), std::string(80, ' '));

  SysopKey(256 * keys::kF9);
  EXPECT_EQ(Session.ScreenOn, -1);
  EXPECT_NE(Row(25).find("HOME=Help"), std::string::npos);
  EXPECT_TRUE(fake.screen.cursor_visible());
}

TEST_F(SysopKeysTest, F5RunsTheShellAndComesBack) {
  PressDuringInput({Extended(keys::kF5)});
  EXPECT_EQ(fake.console.shells, 1);
  EXPECT_NE(fake.line.sent.find("Sysop has exited to DOS ..."),
            std::string::npos);
  EXPECT_NE(fake.line.sent.find("I'm back. Thanks for waiting!"),
            std::string::npos);
  EXPECT_NE(fake.line.sent.find("Press ENTER to continue"), std::string::npos);
  EXPECT_NE(Row(25).find("HOME=Help"), std::string::npos);
}

struct ChatTest : SysopKeysTest {
  // Runs a chat opened with F10 that the sysop ends with ESC `minutes`
  // minutes later, after both sides typed a line.
  void Chat(int minutes) {
    fake.console.Press(Extended(keys::kF10));
    int step = 0;
    const int32_t start = platform::SecondsOfDayOf(fake.clock.SteadyNow());
    // One step per sleep: the caller's line, the sysop's line, the ESC after the wanted time, then
    // the x that ends the input which F10 interrupted.
    fake.clock.on_sleep = [&, minutes, start] {
      switch (step++) {
        case 0: fake.line.Type("hi sysop\r"); break;
        case 1: fake.console.Press("h"); fake.console.Press("\r"); break;
        case 2: {
          // To a few seconds past the chat's last minute.
          int32_t now = platform::SecondsOfDayOf(fake.clock.SteadyNow());
          // Adds a day when midnight lies between. With 2 seconds already passed, a six-minute
          // chat advances the clock by 6 * 60 + 5 - 2 = 363 seconds.
          int32_t passed = now >= start ? now - start : now + 86400 - start;
          fake.clock.Advance(minutes * 60 + 5 - passed);
          // Renewed after the jump so that the minutes skipped do not count as time without a key.
          Session.LastKeyTime = platform::SecondsOfDayOf(fake.clock.SteadyNow());
          fake.console.Press("\x1b");
          break;
        }
        case 3: fake.line.Type("x"); break;
        default: break;
      }
    };
    GetInput(1, 0, 15, 1);
    fake.clock.on_sleep = nullptr;
  }
};

TEST_F(ChatTest, ChatMinutesAreGivenBack) {
  Chat(6);
  EXPECT_EQ(Session.TimeAdjust, -6);
  EXPECT_EQ(Session.ChatActive, 0);
  EXPECT_NE(fake.line.sent.find("Sysop CHAT active at 10:58"),
            std::string::npos);
  EXPECT_NE(fake.line.sent.find("Sysop CHAT ended at 11:04"),
            std::string::npos);
  // Both sides' text reached the caller; the interrupted input went on with
  // an empty line and took the caller's next key.
  EXPECT_NE(fake.line.sent.find("h\x1b[0m"), std::string::npos);
  EXPECT_EQ(Session.InputLine, "x");
}

// 23:58 to 00:03 is minute 1438 to minute 3: the difference of -1435 plus 1440 gives the 5
// minutes.
TEST_F(ChatTest, ChatAcrossMidnight) {
  fake.clock.Set(2026, 12, 21, 23, 58, 0);
  StartFakeRemoteSession(fake);
  Session.KeyTimeout = 600;
  Chat(5);
  EXPECT_EQ(Session.TimeAdjust, -5);
}

// The wall clock set back an hour during a six-minute chat: the chat gives
// back the six minutes it really took, not 54 taken or an hour granted.
TEST_F(ChatTest, ChatAcrossAWallClockChange) {
  for (double change : {-3600.0, 3600.0}) {
    SCOPED_TRACE(change);
    fake.clock.Set(2026, 12, 21, 10, 58, 0);
    StartFakeRemoteSession(fake);
    // Chats add up in TimeAdjust, so a -6 carried over from the first turn would make the second
    // end at -12.
    Session.TimeAdjust = 0;
    fake.clock.ChangeWallClock(change);
    Chat(6);
    EXPECT_EQ(Session.TimeAdjust, -6);
  }
}

// The local display is off when F10 is pressed; the chat turns it on, and its end puts back the 0.
TEST_F(ChatTest, F9DuringAChatIsUndoneAtItsEnd) {
  Session.ScreenOn = 0;
  fake.console.Press(Extended(keys::kF10));
  int step = 0;
  fake.clock.on_sleep = [&] {
    switch (step++) {
      case 0:
        EXPECT_EQ(Session.ScreenOn, -1);
        fake.console.Press(Extended(keys::kF10));  // ignored: no nested chat
        break;
      case 1: fake.console.Press("\x1b"); break;
      case 2: fake.line.Type("x"); break;
      default: break;
    }
  };
  GetInput(1, 0, 15, 1);
  EXPECT_EQ(Session.ScreenOn, 0);
  // The first and last place of the opening text are the same, so it was sent once and the second
  // F10 opened nothing.
  EXPECT_EQ(fake.line.sent.find("CHAT active") ,
            fake.line.sent.rfind("CHAT active"));
}

TEST_F(ChatTest, LocalSessionChatsToo) {
  fake.line.Close();
  StartFakeLocalSession(fake);
  fake.console.Press(Extended(keys::kF10));
  int step = 0;
  fake.clock.on_sleep = [&] {
    // The increment happens before the second test: the first sleep sees 0 and presses ESC, the
    // second leaves step at 2 and presses q, and later ones do nothing.
    if (step++ == 0) {
      EXPECT_EQ(Session.ChatActive, 1);
      fake.console.Press("\x1b");
    } else if (step == 2) {
      fake.console.Press("q");
    }
  };
  GetInput(1, 0, 15, 1);
  EXPECT_EQ(Session.ChatActive, 0);
  EXPECT_EQ(Session.InputLine, "q");
}

}  // namespace
