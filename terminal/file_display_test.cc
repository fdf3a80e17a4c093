#include "terminal/file_display.h"

#include "base/failure.h"
#include "base/session_record.h"
#include "testing/fake_session.h"
#include "testing/door_test.h"

namespace {

struct FileDisplayTest : DoorTest {
  FileDisplayTest() { StartFakeRemoteSession(fake); }
  // What the screen file sent, after the clear that starts it.
  std::string SentAfterClear() {
    size_t at = fake.line.sent.find("\x1b[2J");
    return at == std::string::npos ? "" : fake.line.sent.substr(at + 4);
  }
  static std::string Lines(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
  }
};

TEST_F(FileDisplayTest, AnsiScreenIsSentJoinedWithOneNul) {
  fake.WriteFile("ART.ANS", "\x1b[2J\r\n\x1b[s\x1b[5;5Hhello\r\nworld\r\n");
  ShowFile(" ART.ANS ");
  EXPECT_EQ(SentAfterClear(),
            std::string("\x1b[2J\x1b[s\x1b[5;5Hhelloworld") + '\0');
  EXPECT_EQ(Session.CursorRow, 3);
  EXPECT_EQ(fake.screen.RowText(5).substr(4, 10), "helloworld");
}

TEST_F(FileDisplayTest, MissingFile) {
  ShowFile("NOPE.ANS");
  EXPECT_NE(fake.line.sent.find("File not found!\x1b[0m\a\r\n"),
            std::string::npos);
  EXPECT_GE(fake.clock.slept(), 1.9);
}

TEST_F(FileDisplayTest, EmptyFileIsAReadPastTheEnd) {
  fake.WriteFile("EMPTY.TXT", "");
  try {
    ShowFile("EMPTY.TXT");
    FAIL() << "no failure";
  } catch (const FailureReport& f) {
    EXPECT_EQ(f.code, 62);
  }
}

TEST_F(FileDisplayTest, TextLinesGoOutWithNulAndLineEnd) {
  fake.WriteFile("NEWS.TXT", "one %}two}\r\nthree\n");
  ShowFile("NEWS.TXT");
  EXPECT_EQ(SentAfterClear(), std::string("one %}two}\0\r\nthree\0\r\n", 21));
}

TEST_F(FileDisplayTest, TwentyOneLinesEndWithThePrompt) {
  fake.WriteFile("NEWS.TXT", Lines(21));
  fake.line.Type("\r");
  ShowFile("NEWS.TXT");
  EXPECT_NE(fake.line.sent.find("Press <"), std::string::npos);
  // Going on clears the screen before the (absent) next line.
  size_t prompt = fake.line.sent.find("Press <");
  EXPECT_NE(fake.line.sent.find("\x1b[2J", prompt), std::string::npos);
}

TEST_F(FileDisplayTest, EAtThePromptStopsWithoutClearing) {
  fake.WriteFile("NEWS.TXT", Lines(30));
  fake.line.Type("e");
  ShowFile("NEWS.TXT");
  size_t prompt = fake.line.sent.find("Press <");
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_EQ(fake.line.sent.find("\x1b[2J", prompt), std::string::npos);
  EXPECT_EQ(fake.line.sent.find("line 22"), std::string::npos);
}

TEST_F(FileDisplayTest, LocalScreenOffStillSendsEveryLine) {
  Session.ScreenOn = 0;
  fake.WriteFile("NEWS.TXT", Lines(3));
  ShowFile("NEWS.TXT");
  EXPECT_NE(fake.line.sent.find(std::string("line 3\0\r\n", 9)),
            std::string::npos);
  EXPECT_EQ(fake.screen.RowText(1), std::string(80, ' '));
}

TEST_F(FileDisplayTest, LocalSessionSendsNothing) {
  fake.line.Close();
  StartFakeLocalSession(fake);
  fake.WriteFile("NEWS.TXT", Lines(2));
  ShowFile("NEWS.TXT");
  EXPECT_EQ(fake.line.sent, "");
  EXPECT_EQ(fake.screen.RowText(1).substr(0, 6), "line 1");
}

}  // namespace
