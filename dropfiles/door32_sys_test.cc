/*
 * Checks how DOOR32.SYS decides where the caller is and what it puts in the session. Write builds
 * an eleven-line file, the reader runs on it, and the tests look at Session and at the redirect
 * recorded by the fake line. Further tests cover a file that is too short and one that must stay
 * untouched.
 */
#include "dropfiles/dispatch.h"
#include "testing/drop_test_lines.h"
#include "dropfiles/readers.h"
#include "base/failure.h"
#include "base/session_record.h"
#include "testing/door_test.h"

namespace {

struct Door32SysTest : DoorTest {
  // The reader takes the logon time from the clock, so it is fixed here for all the tests.
  Door32SysTest() { fake.clock.Set(2026, 12, 21, 21, 7, 0); }
  void Write(const std::string& comm, const std::string& handle,
             const std::string& emulation, int lines = 11) {
    std::vector<std::string> l = {comm,   handle, "38400",  "Night Owl 2.1",
                                  "17",   "Martha Quillon", "Owl",
                                  "110",  "45",   emulation, "3"};
    // A count below 11 cuts lines off the end; 10 leaves out the node.
    l.resize(lines);
    fake.WriteFile("door32.sys", CrLfFile(l));
    Session.DropPath = "DOOR32.SYS";
  }
};

// A valid handle is the line; comm type 0 or a handle below 0 names none,
// and the caller is then on COM1 when the environment names it.
TEST_F(Door32SysTest, CommTypes) {
  // Type 1 or 2 with a handle of 0 or more wins over the environment, and only type 2 turns telnet
  // on. Handle 0 is valid. Where the environment names COM1, the speed is kept but no redirect is
  // made.
  struct {
    const char* comm;
    const char* handle;
    const char* com1;  // VELMARCH_COM1, "" unset
    const char* baud;
    const char* redirect;
    bool telnet;
  } cases[] = {
      {"0", "5", "", "LOCAL", "", false},
      {"0", "0", "stdio", "38400", "", false},
      {"0", "5", "/dev/ttyUSB0", "38400", "", false},
      {"1", "5", "", "38400", "fd:5", false},
      {"2", "5", "", "38400", "fd:5", true},
      {"2", "5", "stdio", "38400", "fd:5", true},
      {"1", "0", "/dev/ttyS1", "38400", "fd:0", false},
      {"2", "-1", "", "LOCAL", "", false},
      {"2", "-1", "stdio", "38400", "", false},
      {"1", "-1", "fd:7", "38400", "", false},
  };
  for (const auto& c : cases) {
    std::string name = std::string(c.comm) + " " + c.handle + " " + c.com1;
    ResetSession();
    // The redirect and the environment live in the fakes, outside Session, so they are cleared
    // separately for each row.
    fake.line.redirect.clear();
    fake.line.redirect_telnet = false;
    fake.system.env.clear();
    // An empty entry in the table means that the variable is not set at all.
    if (*c.com1 != '\0') fake.system.env["VELMARCH_COM1"] = c.com1;
    Write(c.comm, c.handle, "1");
    SelectDropReader(LineTable(), 5);
    EXPECT_EQ(Session.DropKind, 11) << name;
    EXPECT_EQ(Session.ConnectBaud, c.baud) << name;
    EXPECT_EQ(fake.line.redirect, c.redirect) << name;
    EXPECT_EQ(fake.line.redirect_telnet, c.telnet) << name;
    EXPECT_EQ(Session.ComPort, 1) << name;
  }
}

TEST_F(Door32SysTest, CallerFields) {
  Write("2", "5", "1");
  ReadDoor32Sys();
  EXPECT_EQ(Session.UserName, "Martha Quillon");
  EXPECT_EQ(Session.Alias, "Owl");
  EXPECT_EQ(Session.UserRecord, 17);
  EXPECT_EQ(Session.SecurityLevel, 110);
  EXPECT_EQ(Session.MinutesLeft, 45);
  EXPECT_EQ(Session.NodeNumber, 3);
  EXPECT_EQ(Session.LoginTime, "21:07");
  EXPECT_EQ(Session.LoginMinute, 21 * 60 + 7);
}

// Any emulation from 1 up switches on both ANSI and colour; 0 leaves them off.
TEST_F(Door32SysTest, Emulation) {
  Write("2", "5", "0");
  ReadDoor32Sys();
  EXPECT_EQ(Session.AnsiOn, 0);
  EXPECT_EQ(Session.ColorOn, 0);
  ResetSession();
  Write("2", "5", "4");
  ReadDoor32Sys();
  EXPECT_EQ(Session.AnsiOn, -1);
  EXPECT_EQ(Session.ColorOn, -1);
}

TEST_F(Door32SysTest, ShortFileIsAReadPastTheEnd) {
  Write("2", "5", "1", 10);
  try {
    ReadDoor32Sys();
    FAIL() << "no failure";
  } catch (const FailureReport& f) {
    // All eleven lines are required, so the missing node line is a failure and is not replaced by
    // a default.
    EXPECT_EQ(f.code, 62);
    EXPECT_EQ(f.location, 140);
  }
}

TEST_F(Door32SysTest, FileIsLeftAsTheBbsWroteIt) {
  Write("2", "5", "1");
  std::string before = fake.ReadFile("door32.sys");
  ReadDoor32Sys();
  // A value a writer would have to store, so a rewrite would show.
  Session.MinutesLeftNow = 3;
  WriteDropFile();
  EXPECT_EQ(fake.ReadFile("door32.sys"), before);
}

}  // namespace
