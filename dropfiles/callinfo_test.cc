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

// A CALLINFO.BBS as a BBS leaves it for a remote caller on COM2 at 9600.
std::vector<std::string> SampleCallInfo() {
  return {
      "MARTHA QUILLON",        // 1
      "3",                     // 2: 9600
      "BRANDT FALLS, OR",      // 3
      "110",                   // 4
      "45",                    // 5
      "COLOR",                 // 6
      "OWL7NEST",              // 7
      "117",                   // 8
      "15",                    // 9
      "60",                    // 10
      "14:05 12-31-93",        // 11
      "1,2,3",                 // 12
      "2",                     // 13
      "2048",                  // 14
      "150",                   // 15
      "0",                     // 16
      "503-555-0142",          // 17
      "12/20/93",              // 18
      "N",                     // 19
      "Z",                     // 20
      "12/20/93",              // 21
      "42",                    // 22
      "24",                    // 23
      "0",                     // 24
      "12",                    // 25
      "34",                    // 26
      "8",                     // 27
      "REMOTE",                // 28
      "COM2:",                 // 29
      "04/01/61",              // 30
      "38400",                 // 31
      "Y",                     // 32
      "14400/ARQ/V42BIS/MNP",  // 33
      "0",                     // 34
      "3",                     // 35
      "N",                     // 36
  };
}

struct CallInfoTest : DoorTest {
  void Drop(const std::vector<std::string>& lines) {
    fake.WriteFile("CALLINFO.BBS", CrLfFile(lines));
    Session.DropPath = "CALLINFO.BBS";
  }
  static std::vector<std::string> SampleWith(int n, const std::string& text) {
    std::vector<std::string> lines = SampleCallInfo();
    lines[n - 1] = text;
    return lines;
  }
  // Reads the drop file and settles the session as start-up does.
  void Read() {
    ReadCallInfo();
    Session.LocalMode = Session.ConnectBaud == "LOCAL" ? 1 : 0;
    Session.MinutesLeftNow = Session.MinutesLeft;
  }
  std::vector<std::string> Written() {
    WriteCallInfo();
    return CrLfLines(fake.ReadFile("CALLINFO.BBS"));
  }
};

TEST_F(CallInfoTest, ReadsTheCallerAndTheConnection) {
  Drop(SampleCallInfo());
  ReadCallInfo();
  EXPECT_EQ(Session.DropKind, 4);
  EXPECT_EQ(Session.UserName, "MARTHA QUILLON");
  EXPECT_EQ(Session.ConnectBaud, "9600");
  EXPECT_EQ(Session.City, "BRANDT FALLS, OR");
  EXPECT_EQ(Session.SecurityLevel, 110);
  EXPECT_EQ(Session.MinutesLeft, 45);
  EXPECT_EQ(Session.ColorOn, -1);
  EXPECT_EQ(Session.Password, "OWL7NEST");
  EXPECT_EQ(Session.UserRecord, 117);
  EXPECT_EQ(Session.MinutesUsed, 15);
  EXPECT_EQ(Session.LoginTime, "14:05");
  EXPECT_EQ(Session.LoginMinute, 14 * 60 + 5);
  EXPECT_EQ(Session.FilesToday, 2);
  EXPECT_EQ(Session.DailyKLimit, 2048);
  EXPECT_EQ(Session.DailyK, 150);
  EXPECT_EQ(Session.HomePhone, "503-555-0142");
  EXPECT_EQ(Session.LastCallDate, "12-20-93");
  EXPECT_EQ(Session.TimesOn, 42);
  EXPECT_EQ(Session.PageLength, 24);
  EXPECT_EQ(Session.Uploads, 12);
  EXPECT_EQ(Session.Downloads, 34);
  EXPECT_EQ(Session.PortText, "COM2:");
  EXPECT_EQ(Session.ComPort, 2);
  EXPECT_EQ(Session.LockedBaud, "38400");
  EXPECT_EQ(Session.ErrorCorrected, -1);
  EXPECT_EQ(Session.NodeNumber, 3);
  EXPECT_EQ(Session.ScreenOn, -1);
}

TEST_F(CallInfoTest, RoundTripChangesOnlyTheSessionsLines) {
  Drop(SampleCallInfo());
  Read();
  // 12 minutes in the door, 5 more taken by the sysop, level raised.
  Session.MinutesLeftNow = 28;
  Session.MinutesUsed = 27;
  Session.SecurityLevel = 120;
  std::vector<std::string> expected = SampleCallInfo();
  expected[4 - 1] = "120";
  expected[5 - 1] = "28";
  expected[9 - 1] = "27";
  EXPECT_EQ(Written(), expected);
}

TEST_F(CallInfoTest, SpeedCodesBothWays) {
  struct Case {
    const char* line2;
    const char* connect_baud;
    const char* written;
  } cases[] = {
      {"0", "2400", "0"},   {"1", "300", "1"},     {"2", "1200", "2"},
      {"3", "9600", "3"},   {"4", "19200", "4"},   {"5", "LOCAL", "5"},
      // Outside the table: kept as it is, both ways.
      {"6", "6", "6"},      {"14400", "14400", "14400"},
      {"", "", ""},
      // A speed written out in full comes back as its code.
      {"2400", "2400", "0"},
  };
  for (const Case& c : cases) {
    ResetSession();
    Drop(SampleWith(2, c.line2));
    Read();
    EXPECT_EQ(Session.ConnectBaud, c.connect_baud) << '"' << c.line2 << '"';
    EXPECT_EQ(Written()[2 - 1], c.written) << '"' << c.line2 << '"';
  }
}

TEST_F(CallInfoTest, LocalFromSpeedCodeLocalLineOrPort) {
  struct Case {
    const char* name;
    const char* line2;
    const char* line28;
    const char* line29;
    const char* connect_baud;
    int16_t com_port;
    const char* line2_written;
  } cases[] = {
      {"remote COM2:", "3", "REMOTE", "COM2:", "9600", 2, "3"},
      {"remote COM4", "3", "REMOTE", "COM4", "9600", 4, "3"},
      {"code 5", "5", "REMOTE", "COM1", "LOCAL", 1, "5"},
      {"line 28 LOCAL", "3", "LOCAL", "COM1", "LOCAL", 1, "5"},
      {"line 28 local", "3", "local", "COM1", "LOCAL", 1, "5"},
      {"COM5", "3", "REMOTE", "COM5", "LOCAL", 0, "5"},
      {"no port", "3", "REMOTE", "", "LOCAL", 0, "5"},
      {"port in lower case", "3", "REMOTE", "com2", "LOCAL", 0, "5"},
      {"two colons", "3", "REMOTE", "COM2::", "LOCAL", 0, "5"},
      {"bare 1", "3", "REMOTE", "1", "9600", 1, "3"},
      {"bare 4", "4", "REMOTE", "4", "19200", 4, "4"},
      {"bare 0", "3", "REMOTE", "0", "LOCAL", 0, "5"},
      {"bare 5", "3", "REMOTE", "5", "LOCAL", 0, "5"},
      {"bare 01", "3", "REMOTE", "01", "LOCAL", 0, "5"},
  };
  for (const Case& c : cases) {
    ResetSession();
    std::vector<std::string> lines = SampleWith(2, c.line2);
    lines[28 - 1] = c.line28;
    lines[29 - 1] = c.line29;
    Drop(lines);
    Read();
    EXPECT_EQ(Session.ConnectBaud, c.connect_baud) << c.name;
    EXPECT_EQ(Session.ComPort, c.com_port) << c.name;
    std::vector<std::string> expected = lines;
    expected[2 - 1] = c.line2_written;
    EXPECT_EQ(Written(), expected) << c.name;
  }
}

TEST_F(CallInfoTest, ThirtyLineFileComesBackWithThirtySix) {
  std::vector<std::string> lines = SampleCallInfo();
  lines.resize(30);
  Drop(lines);
  Read();
  EXPECT_EQ(Session.NodeNumber, 1);
  EXPECT_EQ(Session.LockedBaud, "");
  EXPECT_EQ(Session.ErrorCorrected, 0);
  EXPECT_EQ(Session.ConnectBaud, "9600");
  std::vector<std::string> expected = lines;
  expected.insert(expected.end(), {"", "", "", "", "1", ""});
  EXPECT_EQ(Written(), expected);
}

TEST_F(CallInfoTest, NodeLine) {
  struct Case {
    const char* line35;
    int16_t node;
  } cases[] = {
      {"7", 7}, {"0", 1}, {"-3", 1}, {"", 1}, {"2.5", 2},
  };
  for (const Case& c : cases) {
    ResetSession();
    Drop(SampleWith(35, c.line35));
    Read();
    EXPECT_EQ(Session.NodeNumber, c.node) << '"' << c.line35 << '"';
    EXPECT_EQ(Written()[35 - 1], Decimal(c.node)) << '"' << c.line35 << '"';
  }
}

TEST_F(CallInfoTest, ModemTypeWithMnpMarksErrorCorrection) {
  struct Case {
    const char* line33;
    int16_t error_corrected;
  } cases[] = {
      {"14400/ARQ/V42BIS/MNP", -1},
      {"MNP", -1},
      {"V.32BIS", 0},
      {"mnp5", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    ResetSession();
    Drop(SampleWith(33, c.line33));
    Read();
    EXPECT_EQ(Session.ErrorCorrected, c.error_corrected) << c.line33;
    EXPECT_EQ(Written()[33 - 1], c.line33) << c.line33;
  }
}

TEST_F(CallInfoTest, LogonTimeAndLastCallDate) {
  struct Case {
    const char* line11;
    const char* line18;
    const char* login_time;
    int16_t login_minute;
    const char* last_call;
  } cases[] = {
      {"14:05 12-31-93", "12/20/93", "14:05", 14 * 60 + 5, "12-20-93"},
      {"9:30 12-31-93", "1/2/94 x", "9:30", 9 * 60 + 30, "1-2-94 x"},
      {"", "", "", 0, ""},
  };
  for (const Case& c : cases) {
    ResetSession();
    std::vector<std::string> lines = SampleWith(11, c.line11);
    lines[18 - 1] = c.line18;
    Drop(lines);
    ReadCallInfo();
    EXPECT_EQ(Session.LoginTime, c.login_time) << c.line11;
    EXPECT_EQ(Session.LoginMinute, c.login_minute) << c.line11;
    EXPECT_EQ(Session.LastCallDate, c.last_call) << c.line18;
  }
}

TEST_F(CallInfoTest, GraphicsLineColorTurnsColourOn) {
  struct Case {
    const char* line6;
    int16_t color_on;
  } cases[] = {
      {"COLOR", -1}, {"color", 0}, {"MONO", 0}, {"", 0},
  };
  for (const Case& c : cases) {
    ResetSession();
    Drop(SampleWith(6, c.line6));
    ReadCallInfo();
    EXPECT_EQ(Session.ColorOn, c.color_on) << '"' << c.line6 << '"';
  }
}

TEST_F(CallInfoTest, MissingFileIsReported) {
  Session.DropPath = "CALLINFO.BBS";
  try {
    ReadCallInfo();
    FAIL() << "no failure";
  } catch (const FailureReport& f) {
    EXPECT_EQ(f.code, 53);
    EXPECT_EQ(f.location, 20);
  }
  EXPECT_EQ(Session.DropKind, 4);
  EXPECT_EQ(MidPart(fake.screen.RowText(19), 20, 27),
            "Error reading System File!!");
  EXPECT_FALSE(fake.Exists("CALLINFO.BBS"));
}

TEST_F(CallInfoTest, TimesOnTooLargeFailsAtTheReadingLocation) {
  Drop(SampleWith(22, "70000"));
  try {
    ReadCallInfo();
    FAIL() << "no failure";
  } catch (const FailureReport& f) {
    EXPECT_EQ(f.code, 6);
    EXPECT_EQ(f.location, 20);
  }
}

TEST_F(CallInfoTest, WriteFailureIsReportedAtTheWritingLocation) {
  Drop(SampleCallInfo());
  Read();
  Session.DropPath = "GONE\\CALLINFO.BBS";
  try {
    WriteCallInfo();
    FAIL() << "no failure";
  } catch (const FailureReport& f) {
    EXPECT_EQ(f.code, 76);
    EXPECT_EQ(f.location, 9917);
  }
}

}  // namespace
