/*
 * Checks that CHAIN.TXT is turned into session fields correctly and is never written back. The
 * fixture stores a 29-line sample, or a copy with one line changed, and the tests run ReadChainTxt
 * on it under a fake clock and file system. The format gives no usable logon time, so the clock
 * must be set before the read where that field is checked. One test goes on to WriteDropFile,
 * which relies on the kind the reader recorded.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dropfiles/dispatch.h"
#include "testing/drop_test_lines.h"
#include "dropfiles/readers.h"
#include "base/failure.h"
#include "base/session_record.h"
#include "base/text.h"
#include "testing/door_test.h"

namespace {

// A CHAIN.TXT as a BBS leaves it for a remote caller on port 2 at 14400.
std::vector<std::string> SampleChainTxt() {
  return {
      "117",                  // 1
      "MQ",                   // 2
      "MARTHA QUILLON",       // 3
      "",                     // 4
      "33",                   // 5
      "F",                    // 6
      "1520.00",              // 7
      "12/20/93",             // 8
      "80",                   // 9
      "25",                   // 10
      "110",                  // 11
      "0",                    // 12
      "0",                    // 13
      "1",                    // 14
      "1",                    // 15
      "2700.00",              // 16
      "C:\\BBS\\GFILES\\",    // 17
      "C:\\BBS\\DATA\\",      // 18
      "SYSOP.LOG",            // 19
      "14400",                // 20
      "2",                    // 21
      "THE WHISPERING LOFT",  // 22
      "TOBIAS REN",           // 23
      "50700.00",             // 24
      "900.00",               // 25
      "1024",                 // 26
      "12",                   // 27
      "4096",                 // 28
      "34",                   // 29
  };
}

struct ChainTest : DoorTest {
  void Drop(const std::vector<std::string>& lines) {
    fake.WriteFile("CHAIN.TXT", CrLfFile(lines));
    Session.DropPath = "CHAIN.TXT";
  }
  // n is the 1-based line number and must lie in 1 to 29; the index is not checked.
  static std::vector<std::string> SampleWith(int n, const std::string& text) {
    std::vector<std::string> lines = SampleChainTxt();
    lines[n - 1] = text;
    return lines;
  }
};

TEST_F(ChainTest, ReadsTheCallerAndTheConnection) {
  // The logon time is taken from this clock during the read; the 30 seconds are dropped, leaving
  // 14:05.
  fake.clock.Set(1994, 3, 7, 14, 5, 30);
  Drop(SampleChainTxt());
  ReadChainTxt();
  EXPECT_EQ(Session.DropKind, 5);
  EXPECT_EQ(Session.UserName, "MARTHA QUILLON");
  // The date keeps its slashes here, unlike the one read from CALLINFO.BBS.
  EXPECT_EQ(Session.LastCallDate, "12/20/93");
  EXPECT_EQ(Session.SecurityLevel, 110);
  EXPECT_EQ(Session.ColorOn, -1);
  EXPECT_EQ(Session.MinutesLeft, 45);
  EXPECT_EQ(Session.ConnectBaud, "14400");
  EXPECT_EQ(Session.ComPort, 2);
  EXPECT_EQ(Session.MinutesUsed, 15);
  EXPECT_EQ(Session.Uploads, 12);
  EXPECT_EQ(Session.Downloads, 34);
  EXPECT_EQ(Session.ScreenOn, -1);
  EXPECT_EQ(Session.NodeNumber, 1);
  EXPECT_EQ(Session.LoginTime, "14:05");
  EXPECT_EQ(Session.LoginMinute, 14 * 60 + 5);
  EXPECT_EQ(Session.TimesOn, 1);
}

// Seconds are rounded to a whole number, then divided by 60 with the rest dropped. 3599 gives 59,
// but 3599.5 rounds to 3600 and gives 60. The rest is dropped towards zero, so -61 gives -1.
// 1966079 is the largest input that fits, at 32767 minutes.
TEST_F(ChainTest, SecondsBecomeWholeMinutes) {
  struct Case {
    const char* seconds;
    int16_t minutes;
  } cases[] = {
      {"3599", 59},    {"3600", 60},      {"59", 0},
      {"3599.5", 60},  // rounded to whole seconds first
      {"-61", -1},     {"", 0},           {"1966079", 32767},
  };
  for (const Case& c : cases) {
    ResetSession();
    std::vector<std::string> lines = SampleWith(16, c.seconds);
    // Time left and time used go through the same conversion, so one text serves both lines.
    lines[25 - 1] = c.seconds;
    Drop(lines);
    ReadChainTxt();
    EXPECT_EQ(Session.MinutesLeft, c.minutes) << c.seconds;
    EXPECT_EQ(Session.MinutesUsed, c.minutes) << c.seconds;
  }
}

// 1966080 / 60 is 32768, one more than a 16-bit int holds.
TEST_F(ChainTest, MinutesBeyondAnIntFailAtTheReadingLocation) {
  for (int line : {16, 25}) {
    ResetSession();
    Drop(SampleWith(line, "1966080"));
    try {
      ReadChainTxt();
      ADD_FAILURE() << "no failure for line " << line;
    } catch (const FailureReport& f) {
      EXPECT_EQ(f.code, 6) << line;
      EXPECT_EQ(f.location, 130) << line;
    }
  }
}

// KB in capitals anywhere in the line marks a local caller; other text, even an empty line, is
// passed on as the speed. The port is read independently and stays 2.
TEST_F(ChainTest, SpeedLineWithKbIsLocal) {
  struct Case {
    const char* speed;
    const char* connect_baud;
  } cases[] = {
      {"14400", "14400"}, {"KB", "LOCAL"},    {"64KB", "LOCAL"},
      {"kb", "kb"},       {"LOCAL", "LOCAL"}, {"", ""},
  };
  for (const Case& c : cases) {
    ResetSession();
    Drop(SampleWith(20, c.speed));
    ReadChainTxt();
    EXPECT_EQ(Session.ConnectBaud, c.connect_baud) << '"' << c.speed << '"';
    EXPECT_EQ(Session.ComPort, 2) << '"' << c.speed << '"';
  }
}

// One "1" anywhere is enough, so "10" switches colour on as well.
TEST_F(ChainTest, AnsiLineWithAOneTurnsColourOn) {
  struct Case {
    const char* ansi;
    int16_t color_on;
  } cases[] = {
      {"0", 0}, {"1", -1}, {"10", -1}, {"", 0}, {"Y", 0},
  };
  for (const Case& c : cases) {
    ResetSession();
    Drop(SampleWith(14, c.ansi));
    ReadChainTxt();
    EXPECT_EQ(Session.ColorOn, c.color_on) << '"' << c.ansi << '"';
  }
}

TEST_F(ChainTest, FileIsLeftAsTheBbsWroteIt) {
  // Blanks the reader trims, a line ended by LF alone and no line end after
  // the last line: any rewrite would show.
  std::string bbs = CrLfFile(SampleWith(3, "  MARTHA QUILLON  "));
  bbs.replace(bbs.find("F\r\n"), 3, "F\n");
  // Takes the CR and LF off the last line.
  bbs.resize(bbs.size() - 2);
  fake.WriteFile("chain.txt", bbs);
  Session.DropPath = "CHAIN.TXT";
  ReadChainTxt();
  EXPECT_EQ(Session.UserName, "MARTHA QUILLON");
  EXPECT_EQ(Session.Downloads, 34);
  // New values that a writer would have to put in the file, so that an unwanted rewrite changes
  // its content.
  Session.MinutesLeftNow = 10;
  Session.SecurityLevel = 200;
  WriteDropFile();
  EXPECT_EQ(fake.ReadFile("chain.txt"), bbs);
  // The file is stored in lower case; a writer using DropPath as it stands could have made a
  // second file in capitals.
  EXPECT_FALSE(fake.Exists("CHAIN.TXT"));
}

TEST_F(ChainTest, MissingFileIsReported) {
  Session.DropPath = "CHAIN.TXT";
  try {
    ReadChainTxt();
    FAIL() << "no failure";
  } catch (const FailureReport& f) {
    EXPECT_EQ(f.code, 53);
    EXPECT_EQ(f.location, 130);
  }
  // The kind is stored before the file is opened, so the failure does not leave it unset.
  EXPECT_EQ(Session.DropKind, 5);
  EXPECT_EQ(MidPart(fake.screen.RowText(19), 20, 27),
            "Error reading System File!!");
  EXPECT_FALSE(fake.Exists("CHAIN.TXT"));
}

}  // namespace
