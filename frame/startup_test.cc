#include "frame/startup.h"

#include <cerrno>
#include <cstdio>

#include "testing/drop_test_lines.h"
#include "base/failure.h"
#include "frame/session_end.h"
#include "base/session_record.h"
#include "base/text.h"
#include "testing/fake_session.h"
#include "testing/door_test.h"

namespace {

struct StartupTest : DoorTest {
  StartupTest() { fake.clock.Set(2026, 7, 3, 14, 20, 0); }

  void WriteConfig(const std::string& drop_path) {
    fake.WriteFile("QRV.CFG", CrLfFile({drop_path, " Night Owl BBS ", "Tobias",
                                        "Ren"}));
  }
  void WriteDoorSys(const std::string& name) {
    fake.WriteFile(name, CrLfFile(SampleDoorSys()));
  }
  bool ScreenShows(const std::string& text) {
    for (int row = 1; row <= 25; ++row) {
      if (fake.screen.RowText(row).find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Runs StartSession and gives the failure it reported.
  FailureReport StartFails() {
    try {
      StartSession();
    } catch (const FailureReport& f) {
      return f;
    }
    ADD_FAILURE() << "no failure report";
    return FailureReport{0, 0};
  }
};

TEST_F(StartupTest, DoorSysSessionOpensTheLineAndClearsTheScreens) {
  WriteConfig("door.sys");
  WriteDoorSys("DOOR.SYS");
  fake.system.tail = "qrv.cfg";
  StartSession();
  EXPECT_EQ(Session.DropPath, "DOOR.SYS");
  EXPECT_EQ(Session.DropKind, 3);
  EXPECT_EQ(Session.BbsName, "Night Owl BBS");
  EXPECT_EQ(Session.SysopName, "Tobias Ren");
  EXPECT_EQ(Session.FirstName, "MARTHA");
  EXPECT_EQ(Session.LocalMode, 0);
  EXPECT_EQ(fake.line.port, 2);
  EXPECT_TRUE(fake.line.is_open);
  EXPECT_TRUE(Session.CarrierWatch);
  EXPECT_EQ(Session.StartMinute, 14 * 60 + 20);
  // Nothing reaches the caller before the line is open; the first thing is
  // the clear (a form feed: ANSI is not known yet).
  EXPECT_EQ(fake.line.sent, "\f");
}

TEST_F(StartupTest, PathEndingInDoorSysIsReadAsDoorSys) {
  WriteConfig("bbs\\xdoor.sys");
  fake.WriteFile("bbs/xdoor.sys", CrLfFile(SampleDoorSys()));
  fake.system.tail = "QRV.CFG";
  StartSession();
  EXPECT_EQ(Session.DropPath, "BBS\\XDOOR.SYS");
  EXPECT_EQ(Session.DropKind, 3);
}

TEST_F(StartupTest, NameOfNoKnownKindShowsTheConfigurationError) {
  WriteConfig("C:\\BBS\\CALLER.TXT");
  fake.system.tail = "QRV.CFG";
  EXPECT_THROW(StartSession(), ProgramEnd);
  EXPECT_EQ(TrimRight(fake.screen.RowText(2)),
            "Configuration error!  You must specify the path to one of the "
            "following:");
  EXPECT_EQ(TrimRight(fake.screen.RowText(3)),
            "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,");
  // The list names every kind the door reads.
  EXPECT_EQ(TrimRight(fake.screen.RowText(4)),
            "DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT, GTUSER.BBS, TRIBBS.SYS,");
  EXPECT_EQ(TrimRight(fake.screen.RowText(5)), "DOOR32.SYS or BBSDEV.DRP");
  EXPECT_EQ(fake.line.opens, 0);
  // And standard error says which path it was.
  EXPECT_EQ(fake.system.logged,
            std::vector<std::string>{
                "quorvane: the drop file C:\\BBS\\CALLER.TXT (line 1 of the "
                "configuration file) is of no known kind"});
}

TEST_F(StartupTest, DropFileFailuresAtLocation30) {
  struct {
    const char* name;
    int lines;             // lines of the DOOR.SYS written, 0 = none
    const char* node;      // line 4
    int code;
  } cases[] = {
      {"missing", 0, "3", 53},
      {"51 lines", 51, "3", 62},
      {"node beyond 16 bits", 52, "40000", 6},
  };
  for (const auto& c : cases) {
    ResetSession();
    WriteConfig("DOOR.SYS");
    fake.system.tail = "QRV.CFG";
    std::remove("DOOR.SYS");
    if (c.lines > 0) {
      std::vector<std::string> lines = SampleDoorSys();
      lines[3] = c.node;
      lines.resize(c.lines);
      fake.WriteFile("DOOR.SYS", CrLfFile(lines));
    }
    FailureReport f = StartFails();
    EXPECT_EQ(f.code, c.code) << c.name;
    EXPECT_EQ(f.location, 30) << c.name;
  }
}

TEST_F(StartupTest, ConfigurationFileFailuresAtLocation10) {
  fake.system.tail = "NOSUCH.CFG";
  FailureReport f = StartFails();
  EXPECT_EQ(f.code, 53);
  EXPECT_EQ(f.location, 10);

  fake.WriteFile("SHORT.CFG", CrLfFile({"DOOR.SYS", "BBS", "Tobias"}));
  fake.system.tail = "SHORT.CFG";
  f = StartFails();
  EXPECT_EQ(f.code, 62);
  EXPECT_EQ(f.location, 10);
}

TEST_F(StartupTest, NoConfigurationPath) {
  fake.system.tail = "";
  EXPECT_THROW(StartSession(), ProgramEnd);
  EXPECT_EQ(fake.screen.RowText(20).substr(19, 41),
            "No Configuration file has been specified!");
  EXPECT_EQ(fake.screen.At(8, 20).attr == 207 ||
                fake.screen.At(9, 20).attr == 207 ||
                fake.screen.At(10, 21).attr == 207,
            true);
}

TEST_F(StartupTest, IrqFromTheCommandTail) {
  struct {
    const char* tail;
    const char* irq_env;
    int irq;
  } cases[] = {
      {"QRV.CFG /5", "", 5},
      {"QRV.CFG /10", "", 1},
      {"QRV.CFG /x", "", 0},
      {"QRV.CFG /%IRQ%", "10", 10},
      {"QRV.CFG %IRQ%", "10", 0},
  };
  for (const auto& c : cases) {
    ResetSession();
    WriteConfig("DOOR.SYS");
    WriteDoorSys("DOOR.SYS");
    fake.system.tail = c.tail;
    fake.system.env["IRQ"] = c.irq_env;
    StartSession();
    EXPECT_EQ(Session.IrqNumber, c.irq) << c.tail;
  }
}

TEST_F(StartupTest, PcbDriveAndDirAreExpandedOnce) {
  fake.WriteFile("QRV.CFG",
                 CrLfFile({"%PCBDRIVE%%PCBDIR%DOOR.SYS", "B", "T", "R"}));
  fake.system.env["PCBDRIVE"] = "c:";
  fake.system.env["PCBDIR"] = "\\pcb\\";
  fake.WriteFile("c:/pcb/DOOR.SYS", CrLfFile(SampleDoorSys()));
  fake.system.tail = "QRV.CFG";
  StartSession();
  EXPECT_EQ(Session.DropPath, "c:\\pcb\\DOOR.SYS");
}

TEST_F(StartupTest, LocalSessionFromTheCommandTail) {
  fake.system.tail = "local";
  StartSession();
  EXPECT_EQ(Session.UserName, "SysOp");
  EXPECT_EQ(Session.MinutesLeft, 999);
  EXPECT_EQ(Session.LastCallDate, "070326");
  EXPECT_EQ(Session.LoginTime, "14:20");
  EXPECT_EQ(Session.LocalMode, 1);
  EXPECT_EQ(Session.DropKind, 0);
  EXPECT_EQ(fake.line.opens, 0);
  // The end writes no drop file and says so locally.
  EXPECT_THROW(EndSession("Y"), ProgramEnd);
  EXPECT_TRUE(ScreenShows("Returning you to DOS"));
}

TEST_F(StartupTest, LocalInsideAPathIsNotALocalSession) {
  fake.WriteFile("LOCALBBS/QRV.CFG", CrLfFile({"DOOR.SYS", "B", "T", "R"}));
  WriteDoorSys("DOOR.SYS");
  fake.system.tail = "LOCALBBS/QRV.CFG";
  StartSession();
  EXPECT_EQ(Session.DropKind, 3);
  EXPECT_EQ(Session.LocalMode, 0);
}

TEST_F(StartupTest, OldSystemEndsWithoutGoodbye) {
  fake.system.major_version = 2;
  fake.system.tail = "QRV.CFG";
  bool shown = false;
  fake.clock.on_sleep = [&] {
    shown |= ScreenShows("This program requires the use of DOS 3.x and above!!");
  };
  EXPECT_THROW(StartSession(), ProgramEnd);
  EXPECT_TRUE(shown);
  // No drop file was read, so the end reports that it cannot write one.
  EXPECT_TRUE(ScreenShows("Error writing System File!!"));
  EXPECT_EQ(fake.line.opens, 0);
}

TEST_F(StartupTest, CallerHangUpWritesTheDropFileBack) {
  WriteConfig("DOOR.SYS");
  WriteDoorSys("DOOR.SYS");
  fake.system.tail = "QRV.CFG";
  StartSession();
  fake.clock.Advance(5 * 60);
  platform::RaiseCarrierEvent();
  EXPECT_THROW(CarrierCheckpoint(), ProgramEnd);
  std::vector<std::string> lines = CrLfLines(fake.ReadFile("DOOR.SYS"));
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[18], "55");
  EXPECT_EQ(fake.line.sent.find("Thank you"), std::string::npos);
  EXPECT_FALSE(fake.line.is_open);
  EXPECT_EQ(fake.screen.RowText(10).substr(19, 16), "Carrier lost ...");
}

// The console learns where the caller is once start-up knows it: the open
// line, no line, or no line where a caller may still be on standard input
// and output. A drop file that calls the session local, with a terminal,
// socket or pipe on standard input, is a caller's session on standard input
// and output; only LOCAL on the command line is the sysop's own.
TEST_F(StartupTest, ConsoleIsToldWhereTheCallerIs) {
  std::vector<std::string> door_sys_com0 = SampleDoorSys();
  door_sys_com0[0] = "COM0:";
  std::vector<std::string> door32_none = {"0", "0", "38400", "BBS", "1", "Ada",
                                          "Ada", "10", "60", "1", "1"};
  std::vector<std::string> dorinfo_0 = {
      "Night Owl", "Tobias", "Ren", "0", "38400 BAUD,N,8,1", "0", "ADA",
      "FERROW", "Millbrook", "1", "10", "60"};
  struct {
    const char* name;
    const char* tail;
    const char* drop_path;
    std::vector<std::string> drop;
    bool stdin_is_line;
    int known_line;
    const char* redirect;  // the line the door took instead of COMn
    int16_t local_mode;
  } cases[] = {
      {"DOOR.SYS on COM2", "qrv.cfg", "DOOR.SYS", SampleDoorSys(), true, 7, "",
       0},
      {"LOCAL", "LOCAL", "", {}, false, platform::Console::kNoLine, "", 1},
      {"LOCAL, a terminal on standard input", "LOCAL", "", {}, true,
       platform::Console::kNoLine, "", 1},
      {"DOOR32.SYS comm type 0", "qrv.cfg", "DOOR32.SYS", door32_none, false,
       platform::Console::kNoLineNamed, "", 1},
      {"DOOR.SYS COM0:", "qrv.cfg", "DOOR.SYS", door_sys_com0, false,
       platform::Console::kNoLineNamed, "", 1},
      {"DOOR32.SYS comm type 0, a caller on standard input", "qrv.cfg",
       "DOOR32.SYS", door32_none, true, 7, "stdio", 0},
      {"DOOR.SYS COM0:, a caller on standard input", "qrv.cfg", "DOOR.SYS",
       door_sys_com0, true, 7, "stdio", 0},
      {"DORINFO1.DEF port 0, a caller on standard input", "qrv.cfg",
       "DORINFO1.DEF", dorinfo_0, true, 7, "stdio", 0},
  };
  for (const auto& c : cases) {
    ResetSession();
    fake.line = platform::FakeLine();
    fake.console.known_line = -99;
    fake.line.poll_fd = 7;
    fake.system.stdin_is_line = c.stdin_is_line;
    if (*c.drop_path != '\0') {
      WriteConfig(c.drop_path);
      fake.WriteFile(c.drop_path, CrLfFile(c.drop));
    }
    fake.system.tail = c.tail;
    StartSession();
    EXPECT_EQ(fake.console.known_line, c.known_line) << c.name;
    EXPECT_EQ(fake.line.redirect, c.redirect) << c.name;
    EXPECT_EQ(Session.LocalMode, c.local_mode) << c.name;
    EXPECT_EQ(fake.line.is_open, c.local_mode == 0) << c.name;
    if (c.local_mode == 0) {
      // The caller's line and its watch, and nothing else of the session
      // changed: the drop file still says local.
      EXPECT_TRUE(Session.CarrierWatch) << c.name;
      EXPECT_GE(fake.line.port, 1) << c.name;
      EXPECT_NE(fake.line.sent, "") << c.name;  // the clear
    }
  }
}

// A caller's line that cannot be opened: the console is told so before the
// failure is reported (so that the sysop sees it), and the report names the
// line in words.
TEST_F(StartupTest, LineThatCannotBeOpenedIsReportedToTheSysop) {
  WriteConfig("DOOR.SYS");
  WriteDoorSys("DOOR.SYS");
  fake.system.tail = "qrv.cfg";
  fake.console.known_line = -99;
  fake.line.open_fails = true;
  errno = ENODEV;
  FailureReport f = StartFails();
  EXPECT_EQ(f.code, 68);
  EXPECT_EQ(f.doing, "open the caller's line COM2");
  EXPECT_EQ(fake.console.known_line, platform::Console::kLineUnopened);
}

}  // namespace
