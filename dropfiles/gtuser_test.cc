#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dropfiles/dispatch.h"
#include "testing/drop_test_lines.h"
#include "dropfiles/line_file.h"
#include "dropfiles/readers.h"
#include "base/failure.h"
#include "base/session_record.h"
#include "testing/door_test.h"

namespace {

// Level code, first and last name, a field the door skips, port and
// connection speeds, graphics, last call, minutes left, time limit, logon.
constexpr char kSample[] =
    "5 MARTHA QUILLON 117 19200,2400 ANSI 12/20/93 60 45 14:05";

struct GtUserTest : DoorTest {
  GtUserTest() { fake.clock.Set(2026, 12, 21, 14, 15, 0); }
  void Drop(const std::string& line) {
    fake.WriteFile("GTUSER.BBS", line + "\r\n");
    Session.DropPath = "GTUSER.BBS";
  }
};

TEST_F(GtUserTest, ReadsTheLine) {
  Drop(kSample);
  ReadGtUser();
  EXPECT_EQ(Session.DropKind, 9);
  EXPECT_EQ(Session.SecurityLevel, 57);
  EXPECT_EQ(Session.FirstName, "MARTHA");
  EXPECT_EQ(Session.LastName, "QUILLON");
  EXPECT_EQ(Session.UserName, "MARTHA QUILLON");
  EXPECT_EQ(Session.LockedBaud, "19200");
  EXPECT_EQ(Session.ConnectBaud, "2400");
  EXPECT_EQ(Session.ColorOn, -1);
  EXPECT_EQ(Session.LastCallDate, "12/20/93");
  EXPECT_EQ(Session.LoginTime, "14:05");
  EXPECT_EQ(Session.LoginMinute, 14 * 60 + 5);
  EXPECT_EQ(Session.MinutesLeft, 35);  // the 45-minute limit, 10 used
  EXPECT_EQ(Session.ScreenOn, -1);
  EXPECT_EQ(Session.TimesOn, 1);
}

TEST_F(GtUserTest, DatePaddedWithABlank) {
  Drop("5 MARTHA QUILLON 117 2400 ANSI  1/05/93 60 45 14:05");
  ReadGtUser();
  EXPECT_EQ(Session.LastCallDate, "1/05/93");
  EXPECT_EQ(Session.MinutesLeft, 35);
}

TEST_F(GtUserTest, SecurityLevelFromTheFirstCharacter) {
  struct Case {
    char code;
    int32_t level;
  } cases[] = {
      {'0', 62}, {'5', 57}, {'9', 53}, {'A', 52}, {'Z', 27},
      {'a', 26}, {'z', 1},  {'#', 63}, {'\x82', 63},
  };
  for (const Case& c : cases) {
    ResetSession();
    std::string line = kSample;
    line[0] = c.code;
    Drop(line);
    ReadGtUser();
    EXPECT_EQ(Session.SecurityLevel, c.level) << "code " << c.code;
  }
}

TEST_F(GtUserTest, SpeedField) {
  struct Case {
    const char* field;
    const char* locked_baud;
    const char* connect_baud;
  } cases[] = {
      {"19200,2400", "19200", "2400"},
      {"2400", "", "2400"},
      {"LOCAL", "", "LOCAL"},
      {"0,LOCAL", "0", "LOCAL"},
      {"38400,LOCALX", "38400", "LOCAL"},
      {"local", "", "local"},  // only the capitals make a local caller
  };
  for (const Case& c : cases) {
    ResetSession();
    Drop(std::string("5 MARTHA QUILLON 117 ") + c.field +
         " ANSI 12/20/93 60 45 14:05");
    ReadGtUser();
    EXPECT_EQ(Session.LockedBaud, c.locked_baud) << c.field;
    EXPECT_EQ(Session.ConnectBaud, c.connect_baud) << c.field;
  }
}

TEST_F(GtUserTest, NamesAndGraphics) {
  struct Case {
    const char* line;
    const char* user_name;
    int16_t color_on;
  } cases[] = {
      {"5 MARTHA ; 117 2400 ANSI 12/20/93 60 45 14:05", "MARTHA  ", -1},
      {"5 MARTHA QUILLON 117 2400 ansi 12/20/93 60 45 14:05",
       "MARTHA QUILLON", 0},
      {"5 MARTHA QUILLON 117 2400 NONE 12/20/93 60 45 14:05",
       "MARTHA QUILLON", 0},
  };
  for (const Case& c : cases) {
    ResetSession();
    Drop(c.line);
    ReadGtUser();
    EXPECT_EQ(Session.UserName, c.user_name) << c.line;
    EXPECT_EQ(Session.ColorOn, c.color_on) << c.line;
  }
}

TEST_F(GtUserTest, MinutesLeft) {
  struct Case {
    const char* name;
    const char* minutes_and_limit;
    const char* logon;
    int hour, minute;  // the clock when the door starts
    int16_t left;
  } cases[] = {
      {"limit smaller", "60 45", "14:05", 14, 15, 35},
      {"minutes left smaller", "30 45", "14:05", 14, 15, 20},
      {"just logged on", "60 45", "14:15", 14, 15, 45},
      {"logged on before midnight", "60 45", "23:50", 0, 10, 25},
      {"time ran out", "20 45", "13:15", 14, 15, -40},
  };
  for (const Case& c : cases) {
    ResetSession();
    fake.clock.Set(2026, 12, 22, c.hour, c.minute, 30);
    Drop(std::string("5 MARTHA QUILLON 117 2400 ANSI 12/20/93 ") +
         c.minutes_and_limit + " " + c.logon);
    ReadGtUser();
    EXPECT_EQ(Session.MinutesLeft, c.left) << c.name;
  }
}

TEST_F(GtUserTest, Failures) {
  struct Case {
    const char* name;
    std::string data;
    int16_t code;
  } cases[] = {
      {"empty file", "", 62},
      {"blank line", "   \r\n", 5},
      {"too few blanks", "5 MARTHA QUILLON 117 2400 ANSI 12/20/93 60\r\n", 5},
      {"no blanks", "5\r\n", 5},
      {"minutes past 16 bits",
       "5 MARTHA QUILLON 117 2400 ANSI 12/20/93 99999 45 14:05\r\n", 6},
  };
  for (const Case& c : cases) {
    ResetSession();
    fake.WriteFile("GTUSER.BBS", c.data);
    Session.DropPath = "GTUSER.BBS";
    FailureReport f = FailureOf(ReadGtUser);
    EXPECT_EQ(f.code, c.code) << c.name;
    EXPECT_EQ(f.location, 45) << c.name;
  }
}

TEST_F(GtUserTest, MissingFile) {
  Session.DropPath = "GTUSER.BBS";
  FailureReport f = FailureOf(ReadGtUser);
  EXPECT_EQ(f.code, 53);
  EXPECT_EQ(f.location, 45);
  EXPECT_EQ(fake.screen.RowText(19).substr(19, 27),
            "Error reading System File!!");
}

TEST_F(GtUserTest, SessionLeavesTheFileAsItWas) {
  std::string data = std::string(kSample) + "\r\n";
  fake.WriteFile("gtuser.bbs", data);
  Session.DropPath = "GTUSER.BBS";
  SelectDropReader(LineTable({"GTUSER.BBS", "BBS", "Sysop", "Name", "2", "7"}),
                   5);
  EXPECT_EQ(Session.DropKind, 9);
  EXPECT_EQ(Session.ComPort, 2);
  EXPECT_EQ(Session.NodeNumber, 7);
  Session.MinutesLeftNow = 20;
  WriteDropFile();
  EXPECT_EQ(fake.ReadFile("gtuser.bbs"), data);
}

}  // namespace
