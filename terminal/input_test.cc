#include "terminal/input.h"

#include "terminal/display.h"

#include "base/failure.h"
#include "base/session_record.h"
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
  // Idle 50 to 55: the line is closed and reopened, with its 2-second
  // pause, as long as a pass finds the caller idle inside the window.
  EXPECT_EQ(fake.line.closes, 3);
  EXPECT_TRUE(fake.line.is_open);
}

}  // namespace
