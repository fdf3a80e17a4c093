#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/drop_test_lines.h"
#include "dropfiles/readers.h"
#include "base/failure.h"
#include "base/session_record.h"
#include "testing/door_test.h"

namespace {

struct DoorSysTest : DoorTest {
  // Writes DOOR.SYS with `lines` and points the session at it.
  void Drop(const std::vector<std::string>& lines) {
    fake.WriteFile("DOOR.SYS", CrLfFile(lines));
    Session.DropPath = "DOOR.SYS";
  }
  // The sample with line `n` (1-based) replaced.
  static std::vector<std::string> SampleWith(int n, const std::string& text) {
    std::vector<std::string> lines = SampleDoorSys();
    lines[n - 1] = text;
    return lines;
  }
};

TEST_F(DoorSysTest, ReadsTheCallerAndTheConnection) {
  Drop(SampleDoorSys());
  ReadDoorSys();
  EXPECT_EQ(Session.DropKind, 3);
  EXPECT_EQ(Session.PortText, "COM2:");
  EXPECT_EQ(Session.ComPort, 2);
  EXPECT_EQ(Session.ConnectBaud, "19200");
  EXPECT_EQ(Session.BaudText, "19200");
  EXPECT_EQ(Session.LockedBaud, "38400");
  EXPECT_EQ(Session.NodeNumber, 3);
  EXPECT_EQ(Session.ScreenOn, -1);
  EXPECT_EQ(Session.PrinterOn, 0);
  EXPECT_EQ(Session.PageBell, -1);
  EXPECT_EQ(Session.CallerAlarm, 0);
  EXPECT_EQ(Session.UserName, "MARTHA QUILLON");
  EXPECT_EQ(Session.SecurityLevel, 110);
  EXPECT_EQ(Session.TimesOn, 42);
  EXPECT_EQ(Session.LastCallDate, "12-31-93");
  EXPECT_EQ(Session.SecondsLeftText, "3600");
  EXPECT_EQ(Session.MinutesLeft, 60);
  EXPECT_EQ(Session.ColorOn, -1);
  EXPECT_EQ(Session.UserRecord, 117);
  EXPECT_EQ(Session.Alias, "MQ");
  EXPECT_EQ(Session.ErrorCorrected, 1);
  EXPECT_EQ(Session.LoginTime, "14:05");
  EXPECT_EQ(Session.LoginMinute, 14 * 60 + 5);
  EXPECT_EQ(Session.MessagesLeft, 4);
}

TEST_F(DoorSysTest, PortLineDecidesLocal) {
  struct Case {
    const char* port;
    int16_t com_port;
    const char* connect_baud;
  } cases[] = {
      {"COM1:", 1, "19200"},  {"COM4:", 4, "19200"},
      {"COM0:", 0, "LOCAL"},  {"LOCAL", 0, "LOCAL"},
      {"COM1", 1, "19200"},   {"COM4", 4, "19200"},
      {"com1:", 0, "LOCAL"},  {"com1", 0, "LOCAL"},
      {"COM1::", 0, "LOCAL"}, {"1", 0, "LOCAL"},
      {"COM5:", 0, "LOCAL"},  {"", 0, "LOCAL"},
  };
  for (const Case& c : cases) {
    ResetSession();
    Drop(SampleWith(1, c.port));
    ReadDoorSys();
    EXPECT_EQ(Session.ComPort, c.com_port) << c.port;
    EXPECT_EQ(Session.ConnectBaud, c.connect_baud) << c.port;
    EXPECT_EQ(Session.BaudText, "19200") << c.port;
    Session.MinutesLeftNow = Session.MinutesLeft;
    WriteDoorSys();
    EXPECT_EQ(CrLfLines(fake.ReadFile("DOOR.SYS"))[0], c.port) << c.port;
  }
}

TEST_F(DoorSysTest, FlagsAndGraphics) {
  struct Case {
    int line;
    const char* text;
    int16_t SessionRecord::*field;
    int16_t value;
  } cases[] = {
      {20, "GR", &SessionRecord::ColorOn, -1},
      {20, "gr", &SessionRecord::ColorOn, 0},
      {20, "GRAPHICS", &SessionRecord::ColorOn, 0},
      {6, "y", &SessionRecord::ScreenOn, 0},
      {6, "  Y  ", &SessionRecord::ScreenOn, -1},
      {7, "Y", &SessionRecord::PrinterOn, -1},
      {38, "N", &SessionRecord::ErrorCorrected, 0},
      {38, "YES", &SessionRecord::ErrorCorrected, 0},
  };
  for (const Case& c : cases) {
    ResetSession();
    Drop(SampleWith(c.line, c.text));
    ReadDoorSys();
    EXPECT_EQ(Session.*c.field, c.value)
        << "line " << c.line << " \"" << c.text << "\"";
  }
}

TEST_F(DoorSysTest, RoundTripChangesOnlyTheSessionsLines) {
  Drop(SampleDoorSys());
  ReadDoorSys();
  // The caller used 12 of 60 minutes and the sysop gave 10 more; the sysop
  // raised the level, turned the local display off and the printer on.
  Session.MinutesLeftNow = 58;
  Session.SecurityLevel = 120;
  Session.ScreenOn = 0;
  Session.PrinterOn = -1;
  WriteDoorSys();

  std::vector<std::string> expected = SampleDoorSys();
  expected[6 - 1] = "N";
  expected[7 - 1] = "Y";
  expected[15 - 1] = "120";
  expected[17 - 1] = "12-31-93";
  expected[19 - 1] = "58";  // line 18 keeps the seconds that were read
  EXPECT_EQ(CrLfLines(fake.ReadFile("DOOR.SYS")), expected);
}

// Line 17 comes back with "-" separators when it is a date (two digits, a
// separator that is no digit, two digits, a separator, two or four digits);
// anything else, such as the "Never." of a caller's first visit, comes back
// as it was read. The status line shows the same value.
TEST_F(DoorSysTest, LastCallDateComesBackDashedOnlyWhenItIsADate) {
  struct Case {
    const char* read;
    const char* written;
  } cases[] = {
      {"12/31/93", "12-31-93"},
      {"12-31-93", "12-31-93"},
      {"12.31.93", "12-31-93"},
      {"12/31/1993", "12-31-93"},
      {"12-31-1993", "12-31-93"},
      {"Never.", "Never."},
      {"", ""},
      {"1/2/93", "1/2/93"},
      {"12/31/993", "12/31/993"},
      {"12319300", "12319300"},
      {"12/31/93x", "12/31/93x"},
      {"ab/cd/ef", "ab/cd/ef"},
      {"  Never  ", "Never"},
  };
  for (const Case& c : cases) {
    ResetSession();
    Drop(SampleWith(17, c.read));
    ReadDoorSys();
    EXPECT_EQ(Session.LastCallDate, c.written) << "\"" << c.read << "\"";
    Session.MinutesLeftNow = Session.MinutesLeft;
    WriteDoorSys();
    std::vector<std::string> back = CrLfLines(fake.ReadFile("DOOR.SYS"));
    ASSERT_EQ(back.size(), 52u);
    EXPECT_EQ(back[17 - 1], c.written) << "\"" << c.read << "\"";
  }
}

TEST_F(DoorSysTest, WritesTrimmedLinesAndPlainNumbers) {
  std::vector<std::string> lines = SampleDoorSys();
  lines[4 - 1] = " 3.5 ";    // rounded to the even neighbour
  lines[10 - 1] = "  MARTHA QUILLON  ";
  lines[15 - 1] = "100000";  // a level wider than 16 bits
  lines[24 - 1] = "   2";
  lines[28 - 1] = "-12";
  lines[30 - 1] = "";
  lines[52 - 1] = "4 messages";
  fake.WriteFile("door.sys", CrLfFile(lines));  // as the BBS named it
  Session.DropPath = "DOOR.SYS";
  ReadDoorSys();
  Session.MinutesLeftNow = Session.MinutesLeft;
  WriteDoorSys();

  std::vector<std::string> expected = SampleDoorSys();
  expected[4 - 1] = "4";
  expected[15 - 1] = "100000";
  expected[17 - 1] = "12-31-93";
  expected[28 - 1] = "-12";
  expected[30 - 1] = "0";
  EXPECT_EQ(CrLfLines(fake.ReadFile("door.sys")), expected);
  EXPECT_FALSE(fake.Exists("DOOR.SYS"));
}

TEST_F(DoorSysTest, LongerFileIsCutToFiftyTwoLines) {
  std::vector<std::string> lines = SampleDoorSys();
  lines.push_back("a 53rd line");
  lines.push_back("a 54th line");
  Drop(lines);
  ReadDoorSys();
  Session.MinutesLeftNow = 60;
  WriteDoorSys();
  std::vector<std::string> expected = SampleDoorSys();
  expected[17 - 1] = "12-31-93";
  EXPECT_EQ(CrLfLines(fake.ReadFile("DOOR.SYS")), expected);
}

TEST_F(DoorSysTest, LineEndsAsDosTextFiles) {
  struct Case {
    const char* name;
    std::string data;
  } cases[] = {
      {"LF only", [] {
         std::string d;
         for (const std::string& l : SampleDoorSys()) d += l + "\n";
         return d;
       }()},
      {"no line end after line 52", [] {
         std::string d = CrLfFile(SampleDoorSys());
         return d.substr(0, d.size() - 2);
       }()},
      {"Ctrl-Z after line 52", CrLfFile(SampleDoorSys()) + "\x1a" "junk\r\n"},
  };
  for (const Case& c : cases) {
    ResetSession();
    fake.WriteFile("DOOR.SYS", c.data);
    Session.DropPath = "DOOR.SYS";
    ReadDoorSys();
    EXPECT_EQ(Session.MessagesLeft, 4) << c.name;
    EXPECT_EQ(Session.UserName, "MARTHA QUILLON") << c.name;
  }
}

TEST_F(DoorSysTest, ReadFailures) {
  std::vector<std::string> short_file = SampleDoorSys();
  short_file.pop_back();
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int16_t code;
  } cases[] = {
      {"51 lines", short_file, 62},
      {"node past 16 bits", SampleWith(4, "40000"), 6},
      {"minutes past 16 bits", SampleWith(19, "-32769"), 6},
      {"level past 32 bits", SampleWith(15, "3000000000"), 6},
  };
  for (const Case& c : cases) {
    ResetSession();
    Drop(c.lines);
    FailureReport f = FailureOf(ReadDoorSys);
    EXPECT_EQ(f.code, c.code) << c.name;
    EXPECT_EQ(f.location, 30) << c.name;
    EXPECT_EQ(Session.DropKind, 3) << c.name;
  }
}

TEST_F(DoorSysTest, MissingFileShowsTheMessageAndFails53) {
  Session.DropPath = "DOOR.SYS";
  FailureReport f = FailureOf(ReadDoorSys);
  EXPECT_EQ(f.code, 53);
  EXPECT_EQ(f.location, 30);
  EXPECT_EQ(fake.screen.RowText(19).substr(19, 27),
            "Error reading System File!!");
  EXPECT_FALSE(fake.Exists("DOOR.SYS"));
}

TEST_F(DoorSysTest, WriteFailureReportsTheWritingLocation) {
  Drop(SampleDoorSys());
  ReadDoorSys();
  Session.DropPath = "NO-SUCH-DIR\\DOOR.SYS";
  FailureReport f = FailureOf(WriteDoorSys);
  EXPECT_EQ(f.code, 76);
  EXPECT_EQ(f.location, 9919);
}

}  // namespace
