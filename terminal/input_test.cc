#include "terminal/input.h"

#include <string>
#include <utility>

#include "base/failure.h"
#include "base/session_record.h"
#include "terminal/display.h"
#include "terminal/port.h"
#include "testing/fake_session.h"
#include "testing/door_test.h"

namespace {

struct InputTest : DoorTest {
  InputTest() {
    fake.clock.Set(2026, 12, 21, 10, 0, 1);
    StartFakeRemoteSession(fake);
  }
};

TEST_F(InputTest, OneKeyEndsTheLineWithOrWithoutLineEnd) {
  fake.line.Type("1");
  GetInput(1, 180, 1, 1);
  EXPECT_EQ(Session.InputLine, "1");
  EXPECT_NE(fake.line.sent.find("1\x1b[0m\r\n"), std::string::npos);

  fake.line.sent.clear();
  fake.line.Type("x");
  Session.NoNewline = 1;
  GetInput(1, 0, 10, 0);
  EXPECT_EQ(Session.InputLine, "x");
  EXPECT_EQ(Session.NoNewline, 0);
  EXPECT_EQ(fake.line.sent.find("\r\n"), std::string::npos);
}

TEST_F(InputTest, BackspaceOnAnEmptyLineSendsNothing) {
  fake.line.Type("\b\r");
  GetInput(0, 0, 15, 1);
  EXPECT_EQ(Session.InputLine, "");
  EXPECT_EQ(fake.line.sent.find("\b"), std::string::npos);
}

TEST_F(InputTest, BackspaceRemovesTheLastCharacter) {
  fake.line.Type("ab\bc\r");
  GetInput(0, 0, 15, 1);
  EXPECT_EQ(Session.InputLine, "ac");
  EXPECT_NE(fake.line.sent.find("\b \b"), std::string::npos);
}

TEST_F(InputTest, BackspaceAtColumnOneBlanksTheRowAbove) {
  fake.screen.Put(4, 80, 'q', 0x07);
  fake.screen.Locate(5, 1);
  int16_t row = 0, col = 0;
  LocalBackspace(row, col);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(col, 80);
  EXPECT_EQ(fake.screen.At(4, 80).ch, ' ');

  fake.screen.Locate(1, 1);
  LocalBackspace(row, col);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(col, 1);
}

TEST_F(InputTest, CodesAbove127AreIgnored) {
  fake.line.Type("a\xe9\x80" "b\r");
  GetInput(0, 0, 15, 1);
  EXPECT_EQ(Session.InputLine, "ab");
  EXPECT_EQ(fake.line.sent.find('\xe9'), std::string::npos);
}

TEST_F(InputTest, MarkupCharactersAreEchoedAsTyped) {
  fake.line.Type("%}x}\r");
  GetInput(0, 0, 15, 1);
  EXPECT_EQ(Session.InputLine, "%}x}");
  for (char c : std::string("%}x}")) {
    std::string echo = std::string(1, c) + "\x1b[0m";
    EXPECT_NE(fake.line.sent.find(echo), std::string::npos) << c;
  }
  EXPECT_EQ(fake.line.sent.find("\x1b[5;"), std::string::npos);
}

TEST_F(InputTest, LocalKeyWinsOverTheCallersInTheSamePass) {
  fake.line.Type("c");
  fake.console.Press("s");
  GetInput(1, 0, 15, 1);
  EXPECT_EQ(Session.InputLine, "s");
}

TEST_F(InputTest, WordWrapPastColumn80MovesTheLastWord) {
  Session.CursorRow = 10;
  Session.CursorCol = 75;
  fake.line.Type("ab cdef");
  GetInput(46, 0, 15, 1);
  // "d" reached column 80: the word "cd" is blanked where it stood and
  // written on the next row, and the call returns without a line end.
  EXPECT_EQ(Session.InputLine, "ab cd");
  EXPECT_EQ(Session.CursorRow, 11);
  EXPECT_EQ(Session.CursorCol, 3);
  EXPECT_NE(fake.line.sent.find("\x1b[10;78f\x1b[1;37;44m  \x1b[0m"),
            std::string::npos);
  EXPECT_NE(fake.line.sent.find("\x1b[11;1f\x1b[1;37;44mcd\x1b[0m"),
            std::string::npos);
  EXPECT_EQ(fake.line.input.size(), 2u);
}

TEST_F(InputTest, WordWithoutSpaceDoesNotWrap) {
  Session.CursorRow = 10;
  Session.CursorCol = 78;
  fake.line.Type("abcd\r");
  GetInput(46, 0, 15, 1);
  EXPECT_EQ(Session.InputLine, "abcd");
}

TEST_F(InputTest, WaitLimitGivesMinusOneWithoutLineEnd) {
  fake.line.Type("abc");
  GetInput(46, 180, 15, 1);
  EXPECT_EQ(Session.InputLine, "-1");
  EXPECT_EQ(fake.line.sent.find("\r\n"), std::string::npos);
}

TEST_F(InputTest, WaitLimitAcrossMidnight) {
  fake.clock.Set(2026, 12, 21, 23, 58, 30);
  StartFakeRemoteSession(fake);
  Session.KeyTimeout = 600;
  Session.StartMinute = 23 * 60 + 58;
  Session.LoginMinute = Session.StartMinute;
  GetInput(1, 180, 1, 1);
  EXPECT_EQ(Session.InputLine, "-1");
  platform::ClockReading now = fake.clock.Now();
  EXPECT_EQ(now.hour, 0);
  EXPECT_EQ(now.minute, 1);
  EXPECT_EQ(now.second, 31);
}

TEST_F(InputTest, WaitingSleepsInsteadOfSpinning) {
  Session.KeyTimeout = 600;
  GetInput(1, 180, 1, 1);
  EXPECT_EQ(Session.InputLine, "-1");
  // 181 seconds, six of them in the 2-second pauses of the line refreshes:
  // a handful of waits, each to the next thing due, never a busy loop.
  EXPECT_LT(fake.system.waits, 40);
  EXPECT_GT(fake.system.waited, 160);
}

TEST_F(InputTest, CarrierLossEndsTheSession) {
  fake.line.carrier = false;
  EXPECT_THROW(GetInput(1, 180, 1, 1), ProgramEnd);
  EXPECT_EQ(fake.line.closes, 1);
}

TEST_F(InputTest, StatusLineRefreshedOnMultiplesOf30) {
  fake.clock.Set(2026, 12, 21, 10, 0, 1);
  Session.KeyTimeout = 600;
  Session.MinutesLeft = 60;
  GetInput(1, 40, 1, 1);
  // The refresh at 10:00:30 drew the clock on row 25.
  EXPECT_EQ(fake.screen.RowText(25).substr(74, 5), "10:00");
}

TEST(KeyCodeTest, Codes) {
  EXPECT_EQ(KeyCode(""), 0);
  EXPECT_EQ(KeyCode("\x1b"), 27);
  EXPECT_EQ(KeyCode(std::string("\0H", 2)), 0x4800);
}

}  // namespace

namespace {

TEST_F(InputTest, IdleRefreshRepeatsWhileInsideItsWindow) {
  Session.KeyTimeout = 600;
  GetInput(1, 60, 1, 1);
  // Idle 50 to 55: the line is let go and reopened, with its 2-second
  // pause, as long as a pass finds the caller idle inside the window.
  EXPECT_EQ(fake.line.parks, 3);
  EXPECT_TRUE(fake.line.is_open);
}

}  // namespace

namespace {

// DEL (127) from the caller's line is the Backspace key of Linux terminals:
// the same erase on both screens, the character gone from the line.
TEST_F(InputTest, DelFromTheCallerIsBackspace) {
  struct {
    const char* name;
    std::string typed, line, sent_erase;
  } cases[] = {
      {"after two characters", "ab\x7f" "c\r", "ac", "\b \b"},
      {"on an empty line", "\x7f" "q\r", "q", ""},
      {"twice", "xyz\x7f\x7f\r", "x", "\b \b\b \b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.line.sent.clear();
    fake.screen.Clear();
    fake.screen.Locate(5, 1);
    Session.CursorRow = 5;
    Session.CursorCol = 1;
    fake.line.Type(c.typed);
    GetInput(0, 0, 15, 1);
    EXPECT_EQ(Session.InputLine, c.line);
    size_t at = fake.line.sent.find("\b \b");
    EXPECT_EQ(at == std::string::npos ? "" : fake.line.sent.substr(at, c.sent_erase.size()),
              c.sent_erase);
    EXPECT_EQ(fake.line.sent.find('\x7f'), std::string::npos);
    EXPECT_EQ(fake.screen.RowText(5).substr(0, c.line.size() + 1),
              c.line + " ");
  }
}

// A wait that ends by its limit with no key leaves the idle clock running:
// the menu's repeated 180-second waits still reach the keyboard time-out
// 241 seconds after the last key (or the entry of the first wait).
TEST_F(InputTest, IdleClockRunsOnAcrossWaitsThatEndByTheirLimit) {
  struct {
    const char* name;
    double key_after;  // the caller types at the first wake-up this many
                       // seconds after the first entry; 0: no key
  } cases[] = {
      {"no key at all", 0},
      {"a key typed into the first wait", 100},
      {"a key typed into the second wait", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clock.Set(2026, 12, 21, 10, 0, 1);
    StartFakeRemoteSession(fake);
    fake.line.sent.clear();
    const double entry = fake.clock.Monotonic();
    double last_key = entry, timeout_at = 0;
    bool timed_out = false;
    fake.clock.on_sleep = [&] {
      double now = fake.clock.Monotonic();
      if (c.key_after > 0 && last_key == entry && now - entry >= c.key_after) {
        fake.line.Type("a");
        last_key = now;
      }
      if (!timed_out &&
          fake.line.sent.find("Keyboard timeout after 4.0 minutes . . .") !=
              std::string::npos) {
        timeout_at = now;
        timed_out = true;
      }
    };
    int waits = 0;
    try {
      for (; waits < 5; ++waits) {
        GetInput(46, 180, 15, 1);
        EXPECT_EQ(Session.InputLine, "-1");
      }
    } catch (const ProgramEnd&) {
    }
    fake.clock.on_sleep = nullptr;
    EXPECT_LT(waits, 5);
    // The message comes in the pass of the 241st second after the last key
    // and is followed by its 2-second pause, then the goodbye.
    ASSERT_TRUE(timed_out);
    EXPECT_GE(timeout_at - last_key, 241 + 1.9);
    EXPECT_LT(timeout_at - last_key, 242 + 2);
    EXPECT_NE(fake.line.sent.find("Thank you for using"), std::string::npos);
  }
}

// The wall clock set back an hour (summer time ending) or on an hour while
// the caller waits: the wait still ends by its limit after 181 seconds of
// real time, with "-1", and no keyboard time-out.
TEST_F(InputTest, WaitLimitCountsRealTimeAcrossAWallClockChange) {
  for (double change : {-3600.0, 3600.0}) {
    SCOPED_TRACE(change);
    fake.clock.Set(2026, 12, 21, 10, 0, 1);
    StartFakeRemoteSession(fake);
    double entry = fake.clock.Monotonic();
    bool changed = false;
    fake.clock.on_sleep = [&] {
      if (!changed && fake.clock.Monotonic() - entry >= 30) {
        fake.clock.ChangeWallClock(change);
        changed = true;
      }
    };
    GetInput(1, 180, 1, 1);
    fake.clock.on_sleep = nullptr;
    EXPECT_TRUE(changed);
    EXPECT_EQ(Session.InputLine, "-1");
    double took = fake.clock.Monotonic() - entry;
    EXPECT_GE(took, 181);
    EXPECT_LT(took, 182);
    EXPECT_EQ(Session.MinutesLeftNow, 57);
  }
}

}  // namespace

namespace {

// The caller's function and cursor keys arrive as escape sequences; each is
// one key that line input passes over, at the menu, in a question and in a
// chat: nothing of it is echoed or kept, and the keys around it count as if
// it had not been pressed.
struct CallerKeysTest : InputTest {
  ~CallerKeysTest() override { PortFlushInput(); }

  // What one GetInput call makes of `typed` from row 22, column 1: the
  // line it returns and what the caller is sent.
  std::pair<std::string, std::string> Input(const std::string& typed,
                                            int16_t maxLen, int16_t fore,
                                            int16_t back) {
    fake.line.sent.clear();
    Session.CursorRow = 22;
    Session.CursorCol = 1;
    fake.line.input.clear();
    fake.line.Type(typed);
    GetInput(maxLen, 180, fore, back);
    return {Session.InputLine, fake.line.sent};
  }
};

TEST_F(CallerKeysTest, EscapeSequencesAreNeitherTypedNorEchoed) {
  struct Case {
    const char* name;
    int16_t maxLen, fore, back;  // the menu, a question, a chat line
    std::string typed;
    std::string same_as;  // typing this alone gives the same line and echo
  } cases[] = {
      {"menu: F10", 1, 1, 1, "\x1b[21~1", "1"},
      {"menu: Insert", 1, 1, 1, "\x1b[2~1", "1"},
      {"menu: F5", 1, 1, 1, "\x1b[15~1", "1"},
      {"menu: Home", 1, 1, 1, "\x1b[H\x1b[1~1", "1"},
      {"menu: arrows", 1, 1, 1, "\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOD1", "1"},
      {"menu: F1 to F4", 1, 1, 1, "\x1bOP\x1bOQ\x1bOR\x1bOS2", "2"},
      {"question: arrows", 46, 15, 1, "Will it rain\x1b[D\x1b[A?\r",
       "Will it rain?\r"},
      {"question: F-keys", 46, 15, 1,
       "\x1bOP\x1b[15~\x1b[21~Will\x1b[2~ it\x1b[6~ rain?\r",
       "Will it rain?\r"},
      {"question: ESC before a key", 46, 15, 1, "\x1bxy\x1b\x1b[Cz\r",
       "xyz\r"},
      {"question: a sequence broken by ENTER", 46, 15, 1, "ab\x1b[1\r",
       "ab\r"},
      {"question: a sequence broken by DEL", 46, 15, 1, "ab\x1b[1\x7f" "c\r",
       "ab\x7f" "c\r"},
      {"chat", 0, 10, 0, "hi\x1b[A \x1bOBthere\r", "hi there\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto want = Input(c.same_as, c.maxLen, c.fore, c.back);
    auto got = Input(c.typed, c.maxLen, c.fore, c.back);
    EXPECT_EQ(got.first, want.first);
    EXPECT_EQ(got.second, want.second);
    EXPECT_TRUE(fake.line.input.empty());
  }
}

// A line may deliver a sequence in two reads: it is still one key.
TEST_F(CallerKeysTest, SequenceSplitBetweenReadsIsOneKey) {
  auto want = Input("Will it\r", 46, 15, 1);
  fake.clock.on_sleep = [&] {
    fake.line.Type("[A it\r");
    fake.clock.on_sleep = nullptr;
  };
  auto got = Input("Will\x1b", 46, 15, 1);
  EXPECT_EQ(got.first, "Will it");
  EXPECT_EQ(got.second, want.second);
}

// With the local screen off the tracked position still follows the caller's
// cursor back on a Backspace: the caller gets the same bytes whether the
// sysop's screen shows the session or not.
TEST_F(InputTest, BackspaceMovesTheTrackedPositionWithTheScreenOff) {
  struct Case {
    const char* name;
    std::string typed, line;
    int16_t col;  // where typing starts
  } cases[] = {
      {"one back", "ab\x7f" "c\r", "ac", 1},
      {"two back", "xyz\b\bq\r", "xq", 1},
      {"back to the start", "ab\x7f\x7f" "cd\r", "cd", 1},
      {"from mid-row", "ab\x7f" "c\r", "ac", 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string sent[2];
    for (int off = 0; off < 2; ++off) {
      Session.ScreenOn = off ? 0 : -1;
      fake.line.sent.clear();
      fake.screen.Clear();
      fake.screen.Locate(22, c.col);
      Session.CursorRow = 22;
      Session.CursorCol = c.col;
      fake.line.Type(c.typed);
      GetInput(46, 180, 15, 1);
      EXPECT_EQ(Session.InputLine, c.line);
      sent[off] = fake.line.sent;
    }
    EXPECT_EQ(sent[1], sent[0]);
    // The last key typed stands right after the line's other characters.
    std::string last_at = "\x1b[22;" +
                          std::to_string(c.col + c.line.size() - 1) + "f" +
                          "\x1b[1;37;44m" + c.line.back();
    EXPECT_NE(sent[1].find(last_at), std::string::npos);
  }
}

}  // namespace
