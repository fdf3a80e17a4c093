#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dropfiles/dispatch.h"
#include "testing/drop_test_lines.h"
#include "dropfiles/line_file.h"
#include "base/failure.h"
#include "base/session_record.h"
#include "testing/door_test.h"

namespace {

constexpr char kUserInfoPath[] = "NODE3\\USERINFO.DAT";

std::vector<std::string> SampleUserInfo() {
  return {
      "Martha J. Quillon",  // 1 replaces DOOR.SYS line 10
      "14400",              // 2 connection speed
      "Y",                  // 3
      "Y",                  // 4 ANSI but no graphics
      "N",                  // 5 error-correcting
      "09:41:27",           // 6 logon time
      "1",                  // 7
      "45",                 // 8 minutes left
      "", "", "", "", "", "",
      "Quill",              // 15 alias
      "", "", "",
      "12/22/93",           // 19 last new-files scan
  };
}

struct UserInfoTest : DoorTest {
  void Drop(const std::vector<std::string>& door_sys,
            const std::vector<std::string>& userinfo) {
    fake.WriteFile("node3/DOOR.SYS", CrLfFile(door_sys));
    fake.WriteFile("node3/userinfo.dat", CrLfFile(userinfo));
    Session.DropPath = kUserInfoPath;
  }
  static void Start() { SelectDropReader(LineTable(), 5); }
};

TEST_F(UserInfoTest, OverridesTheDoorSysBesideIt) {
  Drop(SampleDoorSys(), SampleUserInfo());
  Start();
  EXPECT_EQ(Session.DropKind, 8);
  EXPECT_EQ(Session.DropPath, kUserInfoPath);
  EXPECT_EQ(Session.UserName, "Martha J. Quillon");
  EXPECT_EQ(Session.ConnectBaud, "14400");
  EXPECT_EQ(Session.AnsiNgFlag, "Y");
  EXPECT_EQ(Session.ErrorCorrected, 0);
  EXPECT_EQ(Session.LoginTime, "09:41");
  EXPECT_EQ(Session.LoginMinute, 9 * 60 + 41);
  EXPECT_EQ(Session.MinutesLeft, 45);
  EXPECT_EQ(Session.Alias, "Quill");
  EXPECT_EQ(Session.LastScanDate, "12/22/93");
  // Only DOOR.SYS gives these.
  EXPECT_EQ(Session.PortText, "COM2:");
  EXPECT_EQ(Session.ComPort, 2);
  EXPECT_EQ(Session.BaudText, "19200");
  EXPECT_EQ(Session.City, "BRANDT FALLS, OR");
  EXPECT_EQ(Session.SecurityLevel, 110);
}

TEST_F(UserInfoTest, EndRewritesOnlyTheDoorSys) {
  Drop(SampleDoorSys(), SampleUserInfo());
  std::string userinfo = fake.ReadFile("node3/userinfo.dat");
  Start();
  Session.MinutesLeftNow = 40;
  WriteDropFile();

  std::vector<std::string> expected = SampleDoorSys();
  expected[10 - 1] = "Martha J. Quillon";
  expected[17 - 1] = "12-31-93";
  expected[19 - 1] = "40";
  expected[36 - 1] = "Quill";
  expected[38 - 1] = "N";
  expected[39 - 1] = "Y";
  expected[43 - 1] = "12/22/93";
  expected[44 - 1] = "09:41";
  EXPECT_EQ(CrLfLines(fake.ReadFile("node3/DOOR.SYS")), expected);
  EXPECT_EQ(fake.ReadFile("node3/userinfo.dat"), userinfo);
  EXPECT_EQ(Session.DropPath, kUserInfoPath);
}

TEST_F(UserInfoTest, SpeedLineAloneDecidesLocal) {
  std::vector<std::string> local_door_sys = SampleDoorSys();
  local_door_sys[0] = "COM0:";
  std::vector<std::string> local_userinfo = SampleUserInfo();
  local_userinfo[1] = "LOCAL";
  struct Case {
    const char* name;
    std::vector<std::string> door_sys, userinfo;
    const char* connect_baud;
    int16_t com_port;
  } cases[] = {
      {"local DOOR.SYS, remote USERINFO.DAT", local_door_sys,
       SampleUserInfo(), "14400", 0},
      {"remote DOOR.SYS, local USERINFO.DAT", SampleDoorSys(), local_userinfo,
       "LOCAL", 2},
      {"USERINFO.DAT of one line", SampleDoorSys(), {"Martha J. Quillon"}, "",
       2},
  };
  for (const Case& c : cases) {
    ResetSession();
    Drop(c.door_sys, c.userinfo);
    Start();
    EXPECT_EQ(Session.ConnectBaud, c.connect_baud) << c.name;
    EXPECT_EQ(Session.ComPort, c.com_port) << c.name;
  }
}

TEST_F(UserInfoTest, ShortFileEmptiesEveryField) {
  Drop(SampleDoorSys(), {"Martha J. Quillon"});
  Start();
  EXPECT_EQ(Session.UserName, "Martha J. Quillon");
  EXPECT_EQ(Session.ConnectBaud, "");
  EXPECT_EQ(Session.AnsiNgFlag, "");
  EXPECT_EQ(Session.ErrorCorrected, 0);
  EXPECT_EQ(Session.LoginTime, "");
  EXPECT_EQ(Session.LoginMinute, 0);
  EXPECT_EQ(Session.MinutesLeft, 0);
  EXPECT_EQ(Session.Alias, "");
  EXPECT_EQ(Session.LastScanDate, "");
}

TEST_F(UserInfoTest, LinesAreTrimmed) {
  std::vector<std::string> lines = SampleUserInfo();
  lines[1 - 1] = "  Martha J. Quillon  ";
  lines[5 - 1] = " Y ";
  lines[6 - 1] = "   9:05 am";
  lines[8 - 1] = " 45.5 ";
  Drop(SampleDoorSys(), lines);
  Start();
  EXPECT_EQ(Session.UserName, "Martha J. Quillon");
  EXPECT_EQ(Session.ErrorCorrected, 1);
  EXPECT_EQ(Session.LoginTime, "9:05");
  EXPECT_EQ(Session.LoginMinute, 9 * 60 + 5);
  EXPECT_EQ(Session.MinutesLeft, 46);
}

TEST_F(UserInfoTest, Failures) {
  struct Case {
    const char* dir;
    bool door_sys;
    std::vector<std::string> userinfo;  // empty: no USERINFO.DAT
    int16_t code, location;
  } cases[] = {
      {"NO-DOOR-SYS", false, SampleUserInfo(), 53, 30},
      {"NO-USERINFO", true, {}, 53, 75},
      {"BIG-MINUTES", true, {"A", "2400", "", "", "", "", "", "99999"}, 6, 75},
  };
  for (const Case& c : cases) {
    ResetSession();
    fake.screen.Clear();
    if (c.door_sys) {
      fake.WriteFile(std::string(c.dir) + "/DOOR.SYS",
                     CrLfFile(SampleDoorSys()));
    }
    if (!c.userinfo.empty()) {
      fake.WriteFile(std::string(c.dir) + "/USERINFO.DAT",
                     CrLfFile(c.userinfo));
    }
    Session.DropPath = std::string(c.dir) + "\\USERINFO.DAT";
    FailureReport f = FailureOf(Start);
    EXPECT_EQ(f.code, c.code) << c.dir;
    EXPECT_EQ(f.location, c.location) << c.dir;
    EXPECT_EQ(fake.screen.RowText(19).substr(19, 27) ==
                  "Error reading System File!!",
              c.code == 53)
        << c.dir;
  }
}

}  // namespace
