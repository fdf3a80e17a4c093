#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/drop_test_lines.h"
#include "dropfiles/readers.h"
#include "base/failure.h"
#include "base/session_record.h"
#include "testing/door_test.h"

namespace {

std::vector<std::string> SampleTriBbs() {
  return {
      "231",           "Dale Orrin",    "BRAMBLE",       "50",
      "N",             "Y",             "87",            "(555)555-0117",
      "Kettering, OH", "07/14/70",      "2",             "1",
      "2400",          "19200",         "N",             "Y",
      "Orrin's Nest",  "Leland Voss",
  };
}

struct TriBbsTest : DoorTest {
  void Drop(const std::vector<std::string>& lines) {
    fake.WriteFile("TRIBBS.SYS", CrLfFile(lines));
    Session.DropPath = "TRIBBS.SYS";
  }
  static std::vector<std::string> SampleWith(int n, const std::string& text) {
    std::vector<std::string> lines = SampleTriBbs();
    lines[n - 1] = text;
    return lines;
  }
  // Ends the session as the door would, with the minutes that were left.
  std::vector<std::string> WrittenBack() {
    Session.MinutesLeftNow = Session.MinutesLeft;
    WriteTriBbs();
    return CrLfLines(fake.ReadFile("TRIBBS.SYS"));
  }
};

TEST_F(TriBbsTest, ReadsTheCallerAndFillsWhatTheFileLacks) {
  fake.clock.Set(2026, 12, 21, 14, 27, 33);
  Session.SysopName = "Config Sysop";
  Drop(SampleTriBbs());
  ReadTriBbs();
  EXPECT_EQ(Session.DropKind, 10);
  EXPECT_EQ(Session.UserRecord, 231);
  EXPECT_EQ(Session.UserName, "Dale Orrin");
  EXPECT_EQ(Session.FirstName, "Dale");
  EXPECT_EQ(Session.SecurityLevel, 50);
  EXPECT_EQ(Session.ExpertMode, "N");
  EXPECT_EQ(Session.AnsiOn, -1);
  EXPECT_EQ(Session.MinutesLeft, 87);
  EXPECT_EQ(Session.City, "Kettering, OH");
  EXPECT_EQ(Session.NodeNumber, 2);
  EXPECT_EQ(Session.ComPort, 1);
  EXPECT_EQ(Session.ConnectBaud, "2400");
  EXPECT_EQ(Session.LockedBaud, "19200");
  EXPECT_EQ(Session.ErrorCorrected, -1);
  EXPECT_EQ(Session.DropBbsName, "Orrin's Nest");
  EXPECT_EQ(Session.SysopName, "Leland Voss");
  EXPECT_EQ(Session.ScreenOn, -1);
  EXPECT_EQ(Session.LoginTime, "14:27");
  EXPECT_EQ(Session.LoginMinute, 14 * 60 + 27);
  EXPECT_EQ(Session.TimesOn, 1);
  EXPECT_EQ(Session.LastCallDate, "01-01-80");
}

TEST_F(TriBbsTest, RoundTripChangesOnlyTheSessionsLines) {
  Drop(SampleWith(6, "N"));
  ReadTriBbs();
  Session.AnsiOn = -1;  // the caller's terminal answered the ANSI test
  Session.SecurityLevel = 60;
  Session.ErrorCorrected = 0;
  Session.MinutesLeftNow = 70;
  WriteTriBbs();
  std::vector<std::string> expected = SampleTriBbs();
  expected[4 - 1] = "60";
  expected[6 - 1] = "Y";
  expected[7 - 1] = "70";
  expected[16 - 1] = "N";
  EXPECT_EQ(CrLfLines(fake.ReadFile("TRIBBS.SYS")), expected);
}

TEST_F(TriBbsTest, ZeroSpeeds) {
  struct Case {
    const char* connect_line;
    const char* locked_line;
    const char* connect_baud;
    const char* locked_baud;
  } cases[] = {
      {"0", "0", "LOCAL", "LOCAL"},
      {"2400", "0", "2400", "2400"},
      {"0", "19200", "LOCAL", "19200"},
      {"2400", "19200", "2400", "19200"},
  };
  for (const Case& c : cases) {
    ResetSession();
    std::vector<std::string> lines = SampleTriBbs();
    lines[13 - 1] = c.connect_line;
    lines[14 - 1] = c.locked_line;
    Drop(lines);
    ReadTriBbs();
    std::string name = std::string(c.connect_line) + "/" + c.locked_line;
    EXPECT_EQ(Session.ConnectBaud, c.connect_baud) << name;
    EXPECT_EQ(Session.LockedBaud, c.locked_baud) << name;
    std::vector<std::string> written = WrittenBack();
    ASSERT_EQ(written.size(), 18u) << name;
    EXPECT_EQ(written[13 - 1], c.connect_line) << name;
    // A locked speed of "0" comes back as the connect speed it stood for.
    EXPECT_EQ(written[14 - 1], std::string(c.locked_line) == "0"
                                   ? c.connect_line
                                   : c.locked_line)
        << name;
  }
}

TEST_F(TriBbsTest, LinesKeepTheirBlanksExceptTrimmedFields) {
  std::vector<std::string> lines = SampleTriBbs();
  lines[2 - 1] = "Dale Orrin  ";
  lines[3 - 1] = " BRAMBLE ";
  lines[5 - 1] = "  N ";
  lines[6 - 1] = " Y ";
  lines[9 - 1] = "  Kettering, OH";
  lines[16 - 1] = "N  ";
  lines[18 - 1] = "  Leland Voss  ";
  Drop(lines);
  ReadTriBbs();
  EXPECT_EQ(Session.UserName, "Dale Orrin  ");
  EXPECT_EQ(Session.AnsiOn, -1);
  EXPECT_EQ(Session.ErrorCorrected, 0);
  std::vector<std::string> expected = lines;
  expected[5 - 1] = "N";
  expected[6 - 1] = "Y";
  expected[16 - 1] = "N";
  expected[18 - 1] = "Leland Voss";
  EXPECT_EQ(WrittenBack(), expected);
}

TEST_F(TriBbsTest, FirstNameOnlyFromANameWithASpace) {
  struct Case {
    const char* name_line;
    const char* first_name;
  } cases[] = {
      {"Dale Orrin", "Dale"},
      {"Dale", "kept"},
      {" Dale", ""},
  };
  for (const Case& c : cases) {
    ResetSession();
    Session.FirstName = "kept";
    Drop(SampleWith(2, c.name_line));
    ReadTriBbs();
    EXPECT_EQ(Session.FirstName, c.first_name) << '"' << c.name_line << '"';
  }
}

TEST_F(TriBbsTest, ShortFileIsWrittenBackWhole) {
  Session.SysopName = "Config Sysop";
  Drop({"231", "Dale Orrin", "BRAMBLE", "50", "N"});
  ReadTriBbs();
  EXPECT_EQ(Session.ConnectBaud, "");  // a remote caller of no known speed
  std::vector<std::string> expected = {
      "231", "Dale Orrin", "BRAMBLE", "50", "N", "N", "0", "", "",
      "",    "0",          "0",       "",   "",  "",  "N", "", "",
  };
  EXPECT_EQ(WrittenBack(), expected);
}

TEST_F(TriBbsTest, Failures) {
  struct Case {
    const char* name;
    bool present;
    std::vector<std::string> lines;
    int16_t code;
  } cases[] = {
      {"missing", false, {}, 53},
      {"node past 16 bits", true, SampleWith(11, "40000"), 6},
      {"level past 32 bits", true, SampleWith(4, "1e10"), 6},
  };
  for (const Case& c : cases) {
    ResetSession();
    fake.screen.Clear();
    if (c.present) {
      Drop(c.lines);
    } else {
      Session.DropPath = "NOWHERE\\TRIBBS.SYS";
    }
    FailureReport f = FailureOf(ReadTriBbs);
    EXPECT_EQ(f.code, c.code) << c.name;
    EXPECT_EQ(f.location, 73) << c.name;
    EXPECT_EQ(fake.screen.RowText(19).substr(19, 27) ==
                  "Error reading System File!!",
              !c.present)
        << c.name;
  }
}

TEST_F(TriBbsTest, WriteFailureReportsTheWritingLocation) {
  Drop(SampleTriBbs());
  ReadTriBbs();
  Session.DropPath = "NOWHERE\\TRIBBS.SYS";
  FailureReport f = FailureOf(WriteTriBbs);
  EXPECT_EQ(f.code, 76);
  EXPECT_EQ(f.location, 9950);
}

}  // namespace
