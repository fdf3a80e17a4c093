#include "terminal/prompts.h"

#include "base/session_record.h"
#include "testing/fake_session.h"
#include "testing/door_test.h"

namespace {

struct PromptsTest : DoorTest {
  PromptsTest() { StartFakeRemoteSession(fake); }
};

TEST_F(PromptsTest, LocalSessionAssumesAnsiAndSendsNothing) {
  fake.line.Close();
  StartFakeLocalSession(fake);
  Session.AnsiOn = 0;
  DetectAnsi();
  EXPECT_EQ(Session.AnsiOn, -1);
  EXPECT_EQ(fake.line.sent, "");
}

TEST_F(PromptsTest, CursorReportWithinTheWaitSetsAnsi) {
  Session.AnsiOn = 0;
  fake.line.Type("junk");  // typed before the question: flushed
  fake.clock.on_sleep = [&] {
    if (fake.clock.slept() > 1.0 && fake.line.input.empty() &&
        Session.AnsiOn == 0 && fake.line.sent.size() > 0) {
      fake.line.Type("x\x1b[24;80R");
      fake.clock.on_sleep = nullptr;
    }
  };
  double before = fake.clock.slept();
  DetectAnsi();
  EXPECT_EQ(Session.AnsiOn, -1);
  EXPECT_EQ(fake.line.sent, " \x1b[6n");
  EXPECT_TRUE(fake.line.input.empty());
  EXPECT_GE(fake.clock.slept() - before, 1.9);
}

TEST_F(PromptsTest, NoReplyKeepsTheEarlierValue) {
  for (int16_t earlier : {0, -1}) {
    Session.AnsiOn = earlier;
    fake.line.Type("no bracket here");
    fake.clock.on_sleep = [&] {
      if (fake.line.input.empty()) fake.line.Type("plain");
    };
    DetectAnsi();
    fake.clock.on_sleep = nullptr;
    EXPECT_EQ(Session.AnsiOn, earlier);
  }
}

TEST_F(PromptsTest, AnsiPromptIsClearedAfterTheKey) {
  Session.CursorRow = 5;
  fake.line.Type("e");
  MorePrompt();
  EXPECT_EQ(Session.InputLine, "e");
  EXPECT_EQ(Session.CursorRow, 23);
  EXPECT_EQ(Session.CursorCol, 1);
  // The prompt is centred at column 19 with ENTER and E blinking white.
  EXPECT_NE(fake.line.sent.find("\x1b[23;19f\x1b[1;31;40m Press <\x1b[0m"
                                "\x1b[1;37;40m\x1b[5;37;40mENTER\x1b[0m"),
            std::string::npos);
  EXPECT_EQ(fake.line.sent.find("\r\n"), std::string::npos);
  // Cleared again afterwards: the last thing sent is the line clear.
  const std::string clear = "\x1b[1;37;40m\x1b[0K";
  ASSERT_GE(fake.line.sent.size(), clear.size());
  EXPECT_EQ(fake.line.sent.substr(fake.line.sent.size() - clear.size()), clear);
  EXPECT_EQ(fake.screen.RowText(23), std::string(80, ' '));
}

TEST_F(PromptsTest, PlainPromptOnTheCallersLine) {
  Session.AnsiOn = 0;
  Session.CursorRow = 5;
  fake.line.Type("\r");
  MorePrompt();
  EXPECT_EQ(Session.InputLine, "");
  EXPECT_EQ(Session.CursorRow, 23);
  EXPECT_EQ(Session.CursorCol, 1);
  // The line clear goes out even without ANSI, then the prompt and a line
  // end; Enter itself adds none.
  EXPECT_NE(fake.line.sent.find("\x1b[0K" + std::string(20, ' ') +
                                "Press <ENTER> to Continue or <E> to Exit\r\n"),
            std::string::npos);
}

}  // namespace
