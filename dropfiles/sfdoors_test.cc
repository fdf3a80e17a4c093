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

// An SFDOORS.DAT as a BBS leaves it for a remote caller on port 2 at 2400,
// logged on at 14:05.
std::vector<std::string> SampleSfDoors() {
  return {
      "117",               // 1
      "MARTHA QUILLON",    // 2
      "OWL7NEST",          // 3
      "MARTHA",            // 4
      "2400",              // 5
      "2",                 // 6
      "45",                // 7
      "1520",              // 8
      "C:\\BBS\\",         // 9
      "TRUE",              // 10
      "110",               // 11
      "12",                // 12
      "34",                // 13
      "60",                // 14
      "50700",             // 15
      "15",                // 16
      "FALSE",             // 17
      "FALSE",             // 18
      "TRUE",              // 19
      "0",                 // 20
      "TRUE",              // 21
      "0",                 // 22
      "FALSE",             // 23
      "3",                 // 24
      "0",                 // 25
      "2",                 // 26
      "0",                 // 27
      "150",               // 28
      "1024",              // 29
      "4096",              // 30
      "503-555-0142",      // 31
      "BRANDT FALLS, OR",  // 32
  };
}

// Session is global, so a test that loops over cases calls ResetSession before each one; otherwise
// flags set by one case would still be on in the next.
struct SfDoorsTest : DoorTest {
  void Drop(const std::vector<std::string>& lines) {
    fake.WriteFile("SFDOORS.DAT", CrLfFile(lines));
    Session.DropPath = "SFDOORS.DAT";
  }
  // Takes n as the file's line number, counted from 1, hence the n - 1 for the vector.
  static std::vector<std::string> SampleWith(int n, const std::string& text) {
    std::vector<std::string> lines = SampleSfDoors();
    lines[n - 1] = text;
    return lines;
  }
  // Reads the drop file and settles the session as start-up does.
  void Read() {
    ReadSfDoors();
    Session.LocalMode = Session.ConnectBaud == "LOCAL" ? 1 : 0;
    Session.MinutesLeftNow = Session.MinutesLeft;
  }
  // Writes over the dropped file under the same name, then splits the result into lines for
  // comparison.
  std::vector<std::string> Written() {
    WriteSfDoors();
    return CrLfLines(fake.ReadFile("SFDOORS.DAT"));
  }
};

TEST_F(SfDoorsTest, ReadsTheCallerAndTheConnection) {
  // Fifteen minutes after the logon time in the sample, so the checks can tell a time taken from
  // the clock from one taken from the file.
  fake.clock.Set(1994, 3, 7, 14, 20, 45);
  Drop(SampleSfDoors());
  ReadSfDoors();
  EXPECT_EQ(Session.DropKind, 7);
  EXPECT_EQ(Session.UserRecord, 117);
  EXPECT_EQ(Session.UserName, "MARTHA QUILLON");
  EXPECT_EQ(Session.Password, "OWL7NEST");
  EXPECT_EQ(Session.FirstName, "MARTHA");
  EXPECT_EQ(Session.ConnectBaud, "2400");
  EXPECT_EQ(Session.ComPort, 2);
  EXPECT_EQ(Session.MinutesLeft, 45);
  EXPECT_EQ(Session.AnsiOn, -1);
  EXPECT_EQ(Session.ColorOn, -1);
  EXPECT_EQ(Session.SecurityLevel, 110);
  EXPECT_EQ(Session.Uploads, 12);
  EXPECT_EQ(Session.Downloads, 34);
  EXPECT_EQ(Session.TimeAllowed, 60);
  EXPECT_EQ(Session.LogonSeconds, 50700);
  EXPECT_EQ(Session.SfLogonSeconds, 900);
  EXPECT_EQ(Session.ErrorCorrected, 1);
  EXPECT_EQ(Session.NodeNumber, 3);
  EXPECT_EQ(Session.FilesToday, 2);
  EXPECT_EQ(Session.DailyK, 150);
  EXPECT_EQ(Session.UploadK, 1024);
  EXPECT_EQ(Session.DownloadK, 4096);
  EXPECT_EQ(Session.HomePhone, "503-555-0142");
  EXPECT_EQ(Session.City, "BRANDT FALLS, OR");
  EXPECT_EQ(Session.ScreenOn, -1);
  EXPECT_EQ(Session.TimesOn, 1);
  EXPECT_EQ(Session.LastCallDate, "03-07-94");
  // The logon time shown is the file's; the minute counted from is now.
  EXPECT_EQ(Session.LoginTime, "14:5");
  EXPECT_EQ(Session.LoginMinute, 14 * 60 + 20);
}

TEST_F(SfDoorsTest, RoundTripChangesOnlyTheSessionsLines) {
  Drop(SampleSfDoors());
  Read();
  Session.MinutesLeftNow = 28;
  Session.SecurityLevel = 120;
  std::vector<std::string> expected = SampleSfDoors();
  expected[7 - 1] = "28";
  expected[11 - 1] = "120";
  EXPECT_EQ(Written(), expected);
}

// Each spelling of a zero speed comes back as plain "0", while a nonzero speed keeps its text,
// including what follows the number.
TEST_F(SfDoorsTest, SpeedLineZeroIsLocal) {
  struct Case {
    const char* speed;
    const char* connect_baud;
    const char* written;
  } cases[] = {
      {"2400", "2400", "2400"},
      {"0", "LOCAL", "0"},
      {"0.0", "LOCAL", "0"},
      {"", "LOCAL", "0"},
      {"LOCAL", "LOCAL", "0"},
      {"14400 ARQ", "14400 ARQ", "14400 ARQ"},
  };
  for (const Case& c : cases) {
    ResetSession();
    Drop(SampleWith(5, c.speed));
    Read();
    EXPECT_EQ(Session.ConnectBaud, c.connect_baud) << '"' << c.speed << '"';
    EXPECT_EQ(Written()[5 - 1], c.written) << '"' << c.speed << '"';
  }
}

TEST_F(SfDoorsTest, GraphicsTrueInAnyCaseTurnsOnAnsiAndColour) {
  struct Case {
    const char* graphics;
    int16_t on;
  } cases[] = {
      {"TRUE", -1}, {"true", -1}, {"True", -1},
      {"FALSE", 0}, {"YES", 0},   {"", 0},
  };
  for (const Case& c : cases) {
    ResetSession();
    Drop(SampleWith(10, c.graphics));
    Read();
    EXPECT_EQ(Session.AnsiOn, c.on) << '"' << c.graphics << '"';
    EXPECT_EQ(Session.ColorOn, c.on) << '"' << c.graphics << '"';
    EXPECT_EQ(Written()[10 - 1], c.graphics) << '"' << c.graphics << '"';
  }
}

// AnsiOn is set beforehand to show that "FALSE" does not clear it; ColorOn stays 0 because nothing
// turned it on.
TEST_F(SfDoorsTest, GraphicsFalseLeavesAnsiAsItWas) {
  Session.AnsiOn = -1;
  Drop(SampleWith(10, "FALSE"));
  ReadSfDoors();
  EXPECT_EQ(Session.AnsiOn, -1);
  EXPECT_EQ(Session.ColorOn, 0);
}

// Only a flag is kept for this line, so "tRuE" is written as "TRUE", and "1" or an empty line as
// "FALSE".
TEST_F(SfDoorsTest, ErrorCorrectionTrueInAnyCaseComesBackAsTrue) {
  struct Case {
    const char* line21;
    int16_t error_corrected;
    const char* written;
  } cases[] = {
      {"TRUE", 1, "TRUE"},   {"true", 1, "TRUE"}, {"tRuE", 1, "TRUE"},
      {"FALSE", 0, "FALSE"}, {"false", 0, "FALSE"},
      {"1", 0, "FALSE"},     {"", 0, "FALSE"},
  };
  for (const Case& c : cases) {
    ResetSession();
    Drop(SampleWith(21, c.line21));
    Read();
    EXPECT_EQ(Session.ErrorCorrected, c.error_corrected) << c.line21;
    EXPECT_EQ(Written()[21 - 1], c.written) << c.line21;
  }
}

TEST_F(SfDoorsTest, LogonSecondsGiveHoursAndMinutes) {
  struct Case {
    const char* seconds;
    const char* login_time;
    const char* written;
  } cases[] = {
      {"36300", "10:5", "36300"}, {"0", "0:0", "0"},
      {"", "0:0", "0"},           {"3660", "1:1", "3660"},
      {"86399", "23:59", "86399"}, {"59", "0:0", "59"},
  };
  for (const Case& c : cases) {
    ResetSession();
    fake.clock.Set(1994, 3, 7, 9, 15, 0);
    Drop(SampleWith(15, c.seconds));
    Read();
    EXPECT_EQ(Session.LoginTime, c.login_time) << c.seconds;
    EXPECT_EQ(Session.LoginMinute, 9 * 60 + 15) << c.seconds;
    EXPECT_EQ(Written()[15 - 1], c.written) << c.seconds;
  }
}

// Shows what the trip through seconds loses: "0.01" is 0.6 seconds, held as 1, and 1 / 60 is
// written as "0".
TEST_F(SfDoorsTest, MinutesLineIsHeldAsSeconds) {
  struct Case {
    const char* line16;
    int32_t seconds;
    const char* written;
  } cases[] = {
      {"15", 900, "15"}, {"2.5", 150, "2"}, {"0.01", 1, "0"}, {"", 0, "0"},
  };
  for (const Case& c : cases) {
    ResetSession();
    Drop(SampleWith(16, c.line16));
    Read();
    EXPECT_EQ(Session.SfLogonSeconds, c.seconds) << c.line16;
    EXPECT_EQ(Written()[16 - 1], c.written) << c.line16;
  }
}

TEST_F(SfDoorsTest, ShortFileComesBackWithThirtyTwoLines) {
  std::vector<std::string> lines = SampleSfDoors();
  lines.resize(10);
  Drop(lines);
  Read();
  std::vector<std::string> expected = lines;
  expected.insert(expected.end(),
                  {"0", "0", "0", "0", "0", "0", "", "", "", "",  // 11-20
                   "FALSE", "", "", "0", "0", "0", "0", "0", "0", "0",
                   "", ""});
  EXPECT_EQ(Written(), expected);
}

// The reader passes over this line and the writer puts a fixed "0" there, so the 5 is lost and the
// result equals the plain sample.
TEST_F(SfDoorsTest, CountOnLine27ComesBackAsZero) {
  Drop(SampleWith(27, "5"));
  Read();
  EXPECT_EQ(Written(), SampleSfDoors());
}

TEST_F(SfDoorsTest, MissingFileIsReported) {
  Session.DropPath = "SFDOORS.DAT";
  try {
    ReadSfDoors();
    // Reached only if the reader returns normally, which would mean that the failure was not
    // reported.
    FAIL() << "no failure";
  } catch (const FailureReport& f) {
    EXPECT_EQ(f.code, 53);
    EXPECT_EQ(f.location, 120);
  }
  // The kind is already set when the file turns out to be missing, and the last check shows that
  // the failed read did not create it.
  EXPECT_EQ(Session.DropKind, 7);
  EXPECT_EQ(MidPart(fake.screen.RowText(19), 20, 27),
            "Error reading System File!!");
  EXPECT_FALSE(fake.Exists("SFDOORS.DAT"));
}

TEST_F(SfDoorsTest, MinutesTooLargeFailAtTheReadingLocation) {
  // 40000 is above 32767, the largest 16-bit signed integer, so the read has to fail instead of
  // storing a wrapped value.
  Drop(SampleWith(7, "40000"));
  try {
    ReadSfDoors();
    FAIL() << "no failure";
  } catch (const FailureReport& f) {
    EXPECT_EQ(f.code, 6);
    EXPECT_EQ(f.location, 120);
  }
}

TEST_F(SfDoorsTest, WriteFailureIsReportedAtTheWritingLocation) {
  Drop(SampleSfDoors());
  Read();
  Session.DropPath = "GONE\\SFDOORS.DAT";
  try {
    WriteSfDoors();
    FAIL() << "no failure";
  } catch (const FailureReport& f) {
    EXPECT_EQ(f.code, 76);
    EXPECT_EQ(f.location, 9922);
  }
}

}  // namespace
