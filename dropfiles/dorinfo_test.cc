#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/drop_test_lines.h"
#include "dropfiles/readers.h"
#include "base/failure.h"
#include "base/session_record.h"
#include "base/text.h"
#include "testing/door_test.h"

namespace {

// A DORINFO1.DEF as a BBS leaves it for a remote caller on COM2.
std::vector<std::string> SampleDorinfo() {
  return {
      "THE WHISPERING LOFT",
      "TOBIAS",
      "REN",
      "COM2",
      "14400 BAUD,N,8,1",
      " 0",
      "MARTHA",
      "QUILLON",
      "BRANDT FALLS, OR",
      "1",
      " 110",
      " 45",
  };
}

struct DorinfoTest : DoorTest {
  void Drop(const std::vector<std::string>& lines,
            const std::string& name = "DORINFO1.DEF") {
    fake.WriteFile(name, CrLfFile(lines));
    Session.DropPath = name;
  }
  static std::vector<std::string> SampleWith(int n, const std::string& text) {
    std::vector<std::string> lines = SampleDorinfo();
    lines[n - 1] = text;
    return lines;
  }
  // Reads the drop file and settles the session as start-up does.
  void Read() {
    ReadDorinfo();
    Session.LocalMode = Session.ConnectBaud == "LOCAL" ? 1 : 0;
    Session.MinutesLeftNow = Session.MinutesLeft;
  }
  std::vector<std::string> Written(const std::string& name = "DORINFO1.DEF") {
    WriteDorinfo();
    return CrLfLines(fake.ReadFile(name));
  }
};

TEST_F(DorinfoTest, ReadsTheCallerAndTheConnection) {
  fake.clock.Set(1994, 3, 7, 21, 4, 59);
  Drop(SampleDorinfo());
  ReadDorinfo();
  EXPECT_EQ(Session.DropKind, 6);
  EXPECT_EQ(Session.DropBbsName, "THE WHISPERING LOFT");
  EXPECT_EQ(Session.DorinfoSysopFirst, "TOBIAS");
  EXPECT_EQ(Session.DorinfoSysopLast, "REN");
  EXPECT_EQ(Session.PortText, "COM2");
  EXPECT_EQ(Session.ComPort, 2);
  EXPECT_EQ(Session.BaudLine, "14400 BAUD,N,8,1");
  EXPECT_EQ(Session.ConnectBaud, "14400");
  EXPECT_EQ(Session.LockedBaud, "14400");
  EXPECT_EQ(Session.RecordLockingText, "0");
  EXPECT_EQ(Session.FirstName, "MARTHA");
  EXPECT_EQ(Session.LastName, "QUILLON");
  EXPECT_EQ(Session.UserName, "MARTHA QUILLON");
  EXPECT_EQ(Session.City, "BRANDT FALLS, OR");
  EXPECT_EQ(Session.ColorOn, -1);
  EXPECT_EQ(Session.SecurityLevel, 110);
  EXPECT_EQ(Session.MinutesLeft, 45);
  EXPECT_EQ(Session.DorinfoLine13, "");
  EXPECT_EQ(Session.NodeNumber, 1);
  EXPECT_EQ(Session.ScreenOn, -1);
  EXPECT_EQ(Session.LoginTime, "21:04");
  EXPECT_EQ(Session.LoginMinute, 21 * 60 + 4);
  EXPECT_EQ(Session.TimesOn, 1);
  EXPECT_EQ(Session.LastCallDate, "01-01-80");
}

TEST_F(DorinfoTest, RoundTripChangesOnlyTheTimeAndLevel) {
  Drop(SampleDorinfo());
  Read();
  Session.MinutesLeftNow = 25;
  Session.SecurityLevel = 30;
  std::vector<std::string> expected = SampleDorinfo();
  expected[6 - 1] = "0";  // read trimmed
  expected[11 - 1] = " 30";
  expected[12 - 1] = " 25";
  EXPECT_EQ(Written(), expected);
}

TEST_F(DorinfoTest, NodeComesFromTheFileName) {
  struct Case {
    const char* path;
    int16_t node;
  } cases[] = {
      {"DORINFO1.DEF", 1},         {"DORINFO3.DEF", 3},
      {"DORINFOA.DEF", 1},         {"DORINFO.DEF", 1},
      {"BBS\\DORINFO.DEF", 1},     {"DORINFO0.DEF", 1},
      {"NODE2\\DORINFO9.DEF", 9},
  };
  for (const Case& c : cases) {
    ResetSession();
    std::string file = c.path;
    for (char& ch : file) {
      if (ch == '\\') ch = '/';
    }
    fake.WriteFile(file, CrLfFile(SampleDorinfo()));
    Session.DropPath = c.path;
    ReadDorinfo();
    EXPECT_EQ(Session.NodeNumber, c.node) << c.path;
  }
}

TEST_F(DorinfoTest, PortAndSpeedLines) {
  struct Case {
    const char* port;
    const char* speed;
    int16_t com_port;
    const char* connect_baud;
    const char* port_written;
  } cases[] = {
      {"COM1", "2400 BAUD,N,8,1", 1, "2400", "COM1"},
      {"COM4", "2400 BAUD,N,8,1", 4, "2400", "COM4"},
      {"COM0", "2400 BAUD,N,8,1", 1, "LOCAL", "COM0"},
      {"COM0", "0", 1, "LOCAL", "COM0"},
      // The bare number of Linux packages.
      {"0", "2400 BAUD,N,8,1", 1, "LOCAL", "COM0"},
      {"COM9", "2400 BAUD,N,8,1", 1, "2400", "COM9"},
      {"com2", "2400 BAUD,N,8,1", 1, "2400", "com2"},
      // No space: no speed is known, the caller is still remote.
      {"COM2", "19200", 2, "", "COM2"},
      // A speed of LOCAL makes the session local and the port COM0.
      {"COM3", "LOCAL BAUD,N,8,1", 3, "LOCAL", "COM0"},
  };
  for (const Case& c : cases) {
    ResetSession();
    std::vector<std::string> lines = SampleWith(4, c.port);
    lines[5 - 1] = c.speed;
    Drop(lines);
    Read();
    std::string name = std::string(c.port) + " / " + c.speed;
    EXPECT_EQ(Session.ComPort, c.com_port) << name;
    EXPECT_EQ(Session.ConnectBaud, c.connect_baud) << name;
    EXPECT_EQ(Session.LockedBaud, c.connect_baud) << name;
    std::vector<std::string> written = Written();
    ASSERT_EQ(written.size(), 12u) << name;
    EXPECT_EQ(written[4 - 1], c.port_written) << name;
    EXPECT_EQ(written[5 - 1], c.speed) << name;
  }
}

TEST_F(DorinfoTest, GraphicsLineZeroTurnsColourOff) {
  struct Case {
    const char* graphics;
    int16_t color_on;
  } cases[] = {
      {"0", 0}, {"1", -1}, {"2", -1}, {"", -1}, {"00", -1},
  };
  for (const Case& c : cases) {
    ResetSession();
    Drop(SampleWith(10, c.graphics));
    Read();
    EXPECT_EQ(Session.ColorOn, c.color_on) << '"' << c.graphics << '"';
    EXPECT_EQ(Written()[10 - 1], c.graphics) << '"' << c.graphics << '"';
  }
}

TEST_F(DorinfoTest, LevelAndMinutesGetOneLeadingSpaceUnlessNegative) {
  struct Case {
    int32_t level;
    int16_t minutes;
    const char* level_line;
    const char* minutes_line;
  } cases[] = {
      {30, 25, " 30", " 25"},
      {0, 0, " 0", " 0"},
      {100000, 999, " 100000", " 999"},
      {-5, 3, "-5", " 3"},
  };
  for (const Case& c : cases) {
    ResetSession();
    Drop(SampleDorinfo());
    Read();
    Session.SecurityLevel = c.level;
    Session.MinutesLeftNow = c.minutes;
    std::vector<std::string> written = Written();
    ASSERT_EQ(written.size(), 12u) << c.level;
    EXPECT_EQ(written[11 - 1], c.level_line) << c.level;
    EXPECT_EQ(written[12 - 1], c.minutes_line) << c.level;
  }
}

TEST_F(DorinfoTest, ThirteenthLineComesBackOnlyWhenThere) {
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    std::vector<std::string> back;
  } cases[] = {
      {"12 lines", {}, {}},
      {"13 lines", {"Y"}, {"Y"}},
      {"blank 13th line", {"   "}, {}},
  };
  for (const Case& c : cases) {
    ResetSession();
    std::vector<std::string> lines = SampleDorinfo();
    lines.insert(lines.end(), c.extra.begin(), c.extra.end());
    Drop(lines);
    Read();
    std::vector<std::string> expected = SampleDorinfo();
    expected[6 - 1] = "0";
    expected.insert(expected.end(), c.back.begin(), c.back.end());
    EXPECT_EQ(Written(), expected) << c.name;
  }
}

TEST_F(DorinfoTest, ShortFileReadsEmptyLines) {
  Drop({"THE WHISPERING LOFT", "TOBIAS", "REN", "COM1"});
  Read();
  EXPECT_EQ(Session.ConnectBaud, "");
  EXPECT_EQ(Session.UserName, " ");
  EXPECT_EQ(Session.SecurityLevel, 0);
  EXPECT_EQ(Session.MinutesLeft, 0);
  EXPECT_EQ(Session.ColorOn, -1);
}

TEST_F(DorinfoTest, MissingFileIsReported) {
  Session.DropPath = "DORINFO1.DEF";
  try {
    ReadDorinfo();
    FAIL() << "no failure";
  } catch (const FailureReport& f) {
    EXPECT_EQ(f.code, 53);
    EXPECT_EQ(f.location, 40);
  }
  EXPECT_EQ(Session.DropKind, 6);
  EXPECT_EQ(MidPart(fake.screen.RowText(19), 20, 27),
            "Error reading System File!!");
  EXPECT_FALSE(fake.Exists("DORINFO1.DEF"));
}

TEST_F(DorinfoTest, MinutesTooLargeFailAtTheReadingLocation) {
  Drop(SampleWith(12, "40000"));
  try {
    ReadDorinfo();
    FAIL() << "no failure";
  } catch (const FailureReport& f) {
    EXPECT_EQ(f.code, 6);
    EXPECT_EQ(f.location, 40);
  }
}

TEST_F(DorinfoTest, WriteFailureIsReportedAtTheWritingLocation) {
  Drop(SampleDorinfo());
  Read();
  Session.DropPath = "GONE\\DORINFO1.DEF";
  try {
    WriteDorinfo();
    FAIL() << "no failure";
  } catch (const FailureReport& f) {
    EXPECT_EQ(f.code, 76);
    EXPECT_EQ(f.location, 9920);
  }
}

}  // namespace
