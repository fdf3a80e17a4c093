#include "terminal/file_display.h"

#include <sys/stat.h>

#include <cstdint>

#include "base/failure.h"
#include "base/session_record.h"
#include "base/text_file.h"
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

// Screen files larger than one read of the file, with every way a line can
// end (CR LF, LF, a lone CR, none), a Ctrl-Z and what follows it, and the
// ANSI mark on the third line or the fourth.
std::string BigAnsi() {
  std::string s = "\x1b[0m\x1b[2J\r\nplain second line\n";
  s += "third \x1b[s line\r\n";
  for (int i = 0; i < 6000; ++i) {
    s += "\x1b[1;3" + std::to_string(i % 8) + "m row " + std::to_string(i) +
         " \xb0\xb1\xb2\xdb\x01\x0e";
    s += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r";
    if (i == 2500) s += std::string(150000, 'x') + "\x1b[5;10H\r\n";
  }
  s += "\x1b[0mlast line without an end\x1a\r\nafter the end\r\n";
  return s;
}

std::string LongFirstLine() {
  return std::string(200000, '\xb1') + "[s\r\n" + std::string(70000, 'y') +
         "\r";
}

std::string TextLines(int n, bool mark_on_line_four) {
  std::string s;
  for (int i = 1; i <= n; ++i) {
    if (i == 4 && mark_on_line_four) s += "\x1b[s";
    s += "text line " + std::to_string(i) + " \xc4\xc4\xc4";
    s += i % 2 ? "\r\n" : "\n";
  }
  return s;
}

uint64_t Fnv(uint64_t h, const std::string& bytes) {
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

struct ShownCase {
  const char* name;
  std::string file;
  const char* keys;
  size_t sent_size;
  uint64_t digest;  // of the bytes sent, the local screen and CursorRow
};

// The figures were taken from the door as it read a screen file whole: the
// bytes a caller receives and the sysop sees must stay exactly these.
TEST_F(FileDisplayTest, ScreenFilesSendExactlyTheBytesTheyAlwaysHave) {
  const ShownCase cases[] = {
      {"big ansi", BigAnsi(), "", 288979,
       6834509073155510320uLL},
      {"long first line", LongFirstLine(), "", 270018,
       6218948554185799431uLL},
      {"text, three pages", TextLines(50, false), "\r\r", 1403,
       9800537885902225609uLL},
      {"text, stopped on page two", TextLines(50, false), "\re", 1260,
       17286803281386168030uLL},
      {"mark on line four is text", TextLines(30, true), "\r", 802,
       2109763928183492030uLL},
  };
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(c.name);
    fake.line.sent.clear();
    fake.line.input.clear();
    fake.line.Type(c.keys);
    fake.WriteFile("SHOW.ANS", c.file);
    ShowFile("SHOW.ANS");
    std::string screen;
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        screen += static_cast<char>(fake.screen.At(row, col).ch);
        screen += static_cast<char>(fake.screen.At(row, col).attr);
      }
    }
    screen += std::to_string(fake.screen.row()) + "," +
              std::to_string(fake.screen.col()) + "," +
              std::to_string(Session.CursorRow);
    uint64_t digest = Fnv(Fnv(14695981039346656037ull, fake.line.sent), screen);
    EXPECT_EQ(fake.line.sent.size(), c.sent_size);
    EXPECT_EQ(digest, c.digest);
  }
}

// A screen file is read in pieces of 64 KiB: what falls on the edge of a
// piece (a CR before the LF of the next, the two bytes of "[s", a Ctrl-Z)
// reads as it does in one piece. The bytes expected are the file's lines as
// the door's text files are read, joined.
TEST_F(FileDisplayTest, LinesAcrossThePiecesOfTheFileReadAsInOne) {
  const size_t kPiece = 64 * 1024;
  auto upto = [](size_t n, const std::string& head) {
    return head + std::string(n - head.size(), 'x');
  };
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"CR ends a piece, LF starts the next",
       upto(kPiece - 1, "[s") + "\r\nnext\r\n"},
      {"CR ends a piece, text follows", upto(kPiece - 1, "[s") + "\rnext"},
      {"two CRs across the edge", upto(kPiece - 1, "[s") + "\r\r\nnext"},
      {"[ ends a piece, s starts the next", upto(kPiece - 1, "a") + "[s\r\n"},
      {"Ctrl-Z starts a piece", upto(kPiece, "[s\r\n") + "\x1a" + "after"},
      {"a file of one piece exactly", upto(kPiece - 2, "[s") + "\r\n"},
      {"a CR at the very end", upto(kPiece + 5, "[s\n") + "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.line.sent.clear();
    Session.ScreenOn = 0;
    Session.CursorRow = 1;
    fake.WriteFile("EDGE.ANS", c.file);
    ShowFile("EDGE.ANS");
    std::vector<std::string> lines = SplitLines(c.file, c.file.size() + 1);
    std::string joined;
    for (const std::string& line : lines) joined += line;
    EXPECT_TRUE(SentAfterClear() == joined + '\0')
        << SentAfterClear().size() << " bytes sent, " << joined.size() + 1
        << " expected";
    EXPECT_EQ(Session.CursorRow, static_cast<int16_t>(lines.size()));
  }
}

TEST_F(FileDisplayTest, FifoIsAReadError) {
  ASSERT_EQ(mkfifo("PIPE.ANS", 0600), 0);
  EXPECT_EQ(FailureOf([] { ShowFile("PIPE.ANS"); }).code, 57);
}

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

// A console that draws nothing spares the local screen the file; the caller
// gets the same bytes.
TEST_F(FileDisplayTest, HeadlessConsoleLeavesTheLocalScreenAlone) {
  struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"ART.ANS", "\x1b[s\x1b[5;5Hhello\r\nworld\r\n"},
      {"NEWS.TXT", Lines(3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.WriteFile(c.name, c.file);
    fake.line.sent.clear();
    fake.console.draws = true;
    ShowFile(c.name);
    std::string drawn = fake.line.sent;
    EXPECT_NE(fake.screen.RowText(1) + fake.screen.RowText(5),
              std::string(160, ' '));

    fake.screen = platform::Screen();
    fake.line.sent.clear();
    fake.console.draws = false;
    ShowFile(c.name);
    EXPECT_EQ(fake.line.sent, drawn);
    for (int row = 1; row <= 23; ++row)
      EXPECT_EQ(fake.screen.RowText(row), std::string(80, ' ')) << row;
  }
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
