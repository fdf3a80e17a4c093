/*
 * Runs DetectAnsi and MorePrompt against a fake caller's line and clock, then compares the bytes
 * sent and the session fields. The detection tests reply from a hook on the clock's sleep, because
 * DetectAnsi first flushes whatever was typed before its question. The prompt tests type their key
 * before the call.
 */
#include "terminal/prompts.h"

#include "base/session_record.h"
#include "terminal/charset.h"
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
    // Replies only when the flush has emptied the input and the question is out. The "x" makes
    // DetectAnsi skip a byte before it finds the "[".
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
  // The reply is read only after the full two-second delay, so an early answer does not shorten
  // it.
  EXPECT_GE(fake.clock.slept() - before, 1.9);
}

TEST_F(PromptsTest, NoReplyKeepsTheEarlierValue) {
  // DetectAnsi writes AnsiOn only on reading a "[", so both earlier values must survive the
  // "plain" that arrives during the wait.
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

// The caller's terminal answers the detection with `position` and the
// probe with `probe_answer` (nothing when empty).
void AnswerAs(platform::FakePlatform& fake, const std::string& position,
              const std::string& probe_answer) {
  // The strings are captured by value because the hook outlives this call. The first step compares
  // the whole of `sent`, so a test must clear that beforehand; the empty-input check stops the
  // position being typed again while it is unread.
  fake.clock.on_sleep = [&fake, position, probe_answer] {
    const std::string& sent = fake.line.sent;
    auto ends_with = [&sent](const std::string& tail) {
      return sent.size() >= tail.size() &&
             sent.compare(sent.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (sent == " \x1b[6n" && fake.line.input.empty()) {
      fake.line.Type(position);
    } else if (ends_with("\xE2\xA3\xBF\x1b[6n") && fake.line.input.empty()) {
      fake.line.Type(probe_answer);
      fake.clock.on_sleep = nullptr;
    }
  };
}

TEST_F(PromptsTest, AutoProbeTakesOneColumnForUtf8) {
  const std::string probe = " \x1b[6n\xE2\xA3\xBF\x1b[6n";
  // From column 10, a report of 11 means UTF-8 and one blank. Reports of 12 and 13 give two and
  // three blanks; another row or no answer tells no width, so three are sent. The set is still
  // auto during the probe, so PortSend does not convert its bytes.
  struct Case {
    std::string probe_answer;
    int16_t charset;
    std::string erase;
  } cases[] = {
      {"\x1b[5;11R", kCharsetUtf8, "\x1b[5;10H \x1b[5;10H"},
      {"\x1b[5;13R", kCharsetCp437, "\x1b[5;10H   \x1b[5;10H"},
      {"\x1b[5;12R", kCharsetCp437, "\x1b[5;10H  \x1b[5;10H"},
      {"\x1b[6;1R", kCharsetCp437, "\x1b[5;10H   \x1b[5;10H"},
      {"", kCharsetCp437, "\x1b[5;10H   \x1b[5;10H"},  // no answer
  };
  for (const Case& c : cases) {
    fake.line.sent.clear();
    Session.AnsiOn = 0;
    Session.CallerCharset = kCharsetAuto;
    AnswerAs(fake, "\x1b[5;10R", c.probe_answer);
    DetectAnsi();
    fake.clock.on_sleep = nullptr;
    EXPECT_EQ(Session.AnsiOn, -1);
    EXPECT_EQ(Session.CallerCharset, c.charset) << c.probe_answer;
    EXPECT_EQ(fake.line.sent, probe + c.erase) << c.probe_answer;
    EXPECT_TRUE(fake.line.input.empty());
  }
}

// At the right margin the blanks stop at column 80.
TEST_F(PromptsTest, AutoProbeErasesNoFurtherThanTheLastColumn) {
  // The room left is 80 - col + 1, one blank at column 80 and two at 79; neither report tells a
  // width, so three would go out without the limit.
  struct Case {
    const char* position;
    const char* probe_answer;
    std::string erase;
  } cases[] = {
      {"\x1b[24;80R", "\x1b[24;80R", "\x1b[24;80H \x1b[24;80H"},
      {"\x1b[3;79R", "\x1b[4;2R", "\x1b[3;79H  \x1b[3;79H"},
  };
  for (const Case& c : cases) {
    fake.line.sent.clear();
    Session.AnsiOn = 0;
    Session.CallerCharset = kCharsetAuto;
    AnswerAs(fake, c.position, c.probe_answer);
    DetectAnsi();
    fake.clock.on_sleep = nullptr;
    EXPECT_EQ(Session.CallerCharset, kCharsetCp437) << c.position;
    EXPECT_EQ(fake.line.sent,
              " \x1b[6n\xE2\xA3\xBF\x1b[6n" + c.erase) << c.position;
  }
}

TEST_F(PromptsTest, OnlyAutoProbes) {
  struct Case {
    int16_t before, after;
    bool answers;
  } cases[] = {
      {kCharsetCp437, kCharsetCp437, true},
      {kCharsetUtf8, kCharsetUtf8, true},
      {kCharsetUnset, kCharsetUnset, true},
      {kCharsetAuto, kCharsetCp437, false},  // no ANSI answer: no probe
  };
  for (const Case& c : cases) {
    fake.line.sent.clear();
    Session.AnsiOn = 0;
    Session.CallerCharset = c.before;
    // This probe answer would mean UTF-8, so an unwanted probe would change the CP437 and unset
    // rows as well as `sent`.
    AnswerAs(fake, c.answers ? "\x1b[5;10R" : "", "\x1b[5;11R");
    DetectAnsi();
    fake.clock.on_sleep = nullptr;
    EXPECT_EQ(Session.CallerCharset, c.after) << c.before;
    EXPECT_EQ(fake.line.sent, " \x1b[6n") << c.before;
  }
}

TEST_F(PromptsTest, AnsiPromptIsClearedAfterTheKey) {
  // On a row other than 23 MorePrompt clears the line instead of calling NewLines. The prompt
  // shows 42 characters without its markup, and (80 - 42) / 2 gives the column 19 expected below.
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
  // With a shorter `sent` the unsigned subtraction below would wrap round.
  ASSERT_GE(fake.line.sent.size(), clear.size());
  EXPECT_EQ(fake.line.sent.substr(fake.line.sent.size() - clear.size()), clear);
  EXPECT_EQ(fake.screen.RowText(23), std::string(80, ' '));
}

TEST_F(PromptsTest, PlainPromptOnTheCallersLine) {
  // Without ANSI MorePrompt does not put the position back itself, so row 23, column 1 is where
  // the calls inside it leave the cursor.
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
