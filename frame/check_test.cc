#include "frame/check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/session_record.h"
#include "testing/door_test.h"
#include "testing/drop_test_lines.h"

namespace {

namespace fs = std::filesystem;

// The system's answers as a test sets them: every line is a
// pseudo-terminal unless `lines` says otherwise, the console is headless
// for "none" (as VELMARCH_CONSOLE says), everything is writable unless
// `denied` names it; the current directory is "/door".
struct FakeProbe : platform::SetupProbe {
  platform::LineFacts Line(const std::string& name) override {
    asked_lines.push_back(name);
    auto it = lines.find(name);
    if (it != lines.end()) return it->second;
    return {0, "a pseudo-terminal, readable and writable", ""};
  }
  platform::ConsoleChoice Console(const std::string&, int line_fd) override {
    console_modes.push_back(line_fd);
    return console;
  }
  int WriteAccess(const std::string& path) override {
    auto it = denied.find(path);
    if (it != denied.end()) return it->second;
    return existing.count(path) != 0 || path.find('.') == std::string::npos
               ? 0
               : ENOENT;
  }
  bool MayBeLine(int, const std::string&) override { return false; }
  std::string Absolute(const std::string& path) override {
    if (!path.empty() && path[0] == '/') return path;
    if (path == ".") return "/door";
    return "/door/" + (path.compare(0, 2, "./") == 0 ? path.substr(2) : path);
  }

  std::map<std::string, platform::LineFacts> lines;
  platform::ConsoleChoice console{false, "VELMARCH_CONSOLE is none"};
  std::map<std::string, int> denied;  // path -> errno
  std::set<std::string> existing;     // files WriteAccess finds
  std::vector<std::string> asked_lines;
  std::vector<int> console_modes;
};

// Names lines as the door's line does: a redirect, else VELMARCH_COMn,
// else COMn's serial port.
struct NamingLine : platform::FakeLine {
  explicit NamingLine(platform::FakeSystem* system) : system(system) {}
  std::string NameOf(int port) const override {
    if (!redirect.empty()) return redirect;
    if (port <= 0) return "";
    std::string set = system->GetEnv("VELMARCH_COM" + std::to_string(port));
    return set.empty() ? "/dev/ttyS" + std::to_string(port - 1) : set;
  }
  platform::FakeSystem* system;
};

const DoorFiles kDoor{{"QORVAN1.ANS", "QORVAN2.ANS", "QORVAN3.ANS"},
                      {"QORVAN.DAT"}};

struct CheckTest : DoorTest {
  CheckTest() {
    fake.system.env["VELMARCH_COM2"] = "/dev/pts/7";
    fake.WriteFile("qrv.cfg",
                   CrLfFile({"door.sys", "Night Owl BBS", "Tobias", "Ren"}));
    for (const char* screen : {"qorvan1.ans", "QORVAN2.ANS", "Qorvan3.ans"}) {
      fake.WriteFile(screen, "screen\r\n");
    }
  }
  // The names, sizes and times in the temporary directory.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(fake.dir)) {
      struct stat st;
      stat(e.path().c_str(), &st);
      names.push_back(e.path().filename().string() + " " +
                      std::to_string(st.st_size) + " " +
                      std::to_string(st.st_mtim.tv_nsec));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  CheckReport Check(const std::string& tail) {
    const std::vector<std::string> before = Files();
    CheckReport report = RunCheck(tail, services(), probe, kDoor);
    EXPECT_EQ(Files(), before) << "the check wrote a file";
    EXPECT_TRUE(report.refused_writes.empty());
    EXPECT_EQ(report.line_opens, 0);
    EXPECT_EQ(line.opens, 0);
    EXPECT_EQ(line.sent, "");
    EXPECT_EQ(fake.console.presents, 0);
    EXPECT_TRUE(fake.system.logged.empty());
    EXPECT_EQ(fake.clock.slept(), 0) << "the check waited";
    EXPECT_EQ(&platform::TheLine(), &fake.line) << "services not put back";
    return report;
  }
  platform::Services services() {
    return platform::Services{&fake.clock, &line,        &fake.console,
                              &fake.files, &fake.system, &fake.screen};
  }
  FakeProbe probe;
  NamingLine line{&fake.system};
};

TEST_F(CheckTest, GoodDoorSysReportsEveryItemAndOk) {
  fake.WriteFile("DOOR.SYS", CrLfFile(SampleDoorSys()));
  CheckReport report = Check("qrv.cfg");
  EXPECT_TRUE(report.ok);
  EXPECT_EQ(report.line_name, "/dev/pts/7");
  const std::vector<std::string> expected = {
      "configuration: QRV.CFG (found as /door/qrv.cfg)",
      "configuration line 1: door.sys",
      "configuration line 2: Night Owl BBS",
      "configuration line 3: Tobias",
      "configuration line 4: Ren",
      "drop file: DOOR.SYS (found as /door/DOOR.SYS), DOOR.SYS",
      "caller: MARTHA QUILLON (first name MARTHA), level 110, 60 minutes "
      "left, ANSI if the caller's terminal answers the door's probe, node 3",
      "line: COM2 = /dev/pts/7 (VELMARCH_COM2): a pseudo-terminal, readable "
      "and writable",
      "console: none, headless: VELMARCH_CONSOLE is none",
      "character set: cp437 (VELMARCH_CHARSET unset)",
      "screens: QORVAN1.ANS (found as /door/qorvan1.ans), QORVAN2.ANS (found "
      "as /door/QORVAN2.ANS), QORVAN3.ANS (found as /door/Qorvan3.ans)",
      "drop file's directory: /door, writable",
      "QORVAN.DAT: not there yet; its directory /door is writable",
      "VLMRCH.ERR: not there yet; its directory /door is writable",
      "ok",
  };
  EXPECT_EQ(report.lines, expected);
  EXPECT_EQ(probe.console_modes, std::vector<int>{0});
}

// A BBSDEV.DRP says what each of its fields gave the door, the
// configuration's names winning over the file's.
TEST_F(CheckTest, BbsdevDrpFieldsAndWhatTheDoorTookFromThem) {
  fake.WriteFile("qrv.cfg",
                 CrLfFile({"bbsdev.drp", "Night Owl BBS", "", ""}));
  fake.WriteFile("BBSDEV.DRP",
                 CrLfFile({"1.0", "stdio", "", "Wren", "550e8400", "80", "25",
                           "Y", "N", "", "", "UTF-8", "en-US", "ENiGMA",
                           "The Loft", "Tobias Ren", "cosysop", "2", "N"}));
  CheckReport report = Check("qrv.cfg");
  std::vector<std::string> notes;
  for (const std::string& l : report.lines) {
    if (l.compare(0, 16, "drop file line: ") == 0) notes.push_back(l.substr(16));
  }
  const std::vector<std::string> expected = {
      "1 (format version) 1.0: read as 1.0",
      "2 (communications type) stdio: the caller's line is standard input "
      "and output",
      "4 (alias) Wren: the caller's name Wren",
      "7 (screen height) 25: page length 25",
      "8 (ANSI) Y: ANSI and colour on",
      "11 (logoff time) (empty): 60 minutes left (the door's own limit)",
      "12 (character set) UTF-8: UTF-8",
      "15 (board's name) The Loft: the BBS's name Night Owl BBS (the "
      "configuration's)",
      "16 (sysop's name) Tobias Ren: the sysop's name Tobias Ren",
      "17 (access level) cosysop: level 254",
      "18 (node) 2: node 2",
  };
  EXPECT_EQ(notes, expected);
  EXPECT_NE(std::find(report.lines.begin(), report.lines.end(),
                      "drop file: BBSDEV.DRP (found as /door/BBSDEV.DRP), "
                      "BBSDEV.DRP"),
            report.lines.end());
}

// The last line of each faulty set-up, and what the check asked about.
TEST_F(CheckTest, FirstFaultInWords) {
  struct {
    const char* name;
    std::string tail;
    bool drop_file;
    std::map<std::string, std::string> env;
    std::map<std::string, int> denied;
    std::string verdict;
  } cases[] = {
      {"no configuration named",
       "",
       true,
       {},
       {},
       "fault: no configuration file named on the command line"},
      {"configuration missing",
       "nosuch.cfg",
       true,
       {},
       {},
       "fault: cannot read the configuration file NOSUCH.CFG: no such file "
       "(error 53 at line 10)"},
      {"drop file missing",
       "qrv.cfg",
       false,
       {},
       {},
       "fault: cannot read the drop file DOOR.SYS: no such file (error 53 at "
       "line 30)"},
      {"line cannot be opened",
       "qrv.cfg",
       true,
       {},
       {},
       "fault: cannot open the caller's line COM2 (/dev/pts/7): permission "
       "denied (error 70 at line 0)"},
      {"unknown character set",
       "qrv.cfg",
       true,
       {{"VELMARCH_CHARSET", "latin1"}},
       {},
       "fault: VELMARCH_CHARSET=latin1 names no character set the door knows "
       "(cp437, utf8, auto): the door would use cp437"},
      {"drop file's directory read-only",
       "qrv.cfg",
       true,
       {},
       {{"/door", EROFS}},
       "fault: cannot write the drop file back in /door: permission denied"},
      {"question log not writable",
       "qrv.cfg",
       true,
       {},
       {{"/door/QORVAN.DAT", EACCES}},
       "fault: cannot write /door/QORVAN.DAT: permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSession();
    probe = FakeProbe();
    std::remove("DOOR.SYS");
    if (c.drop_file) fake.WriteFile("DOOR.SYS", CrLfFile(SampleDoorSys()));
    if (std::string(c.name) == "line cannot be opened") {
      probe.lines["/dev/pts/7"] = {EACCES, "not readable and writable", ""};
    }
    if (!c.denied.empty()) probe.existing.insert("/door/QORVAN.DAT");
    probe.denied = c.denied;
    fake.system.env.erase("VELMARCH_CHARSET");
    for (const auto& e : c.env) fake.system.env[e.first] = e.second;
    CheckReport report = Check(c.tail);
    EXPECT_FALSE(report.ok);
    ASSERT_FALSE(report.lines.empty());
    EXPECT_EQ(report.lines.back(), c.verdict);
    // Stopped before the line: the report keeps clear of COM1's line.
    if (!c.drop_file || c.tail != "qrv.cfg") {
      EXPECT_TRUE(probe.asked_lines.empty());
    }
  }
}

TEST_F(CheckTest, LineNamedByTheDropFileOrStandardInput) {
  // A DOOR32.SYS handle, and a drop file's local session with a caller on
  // standard input.
  fake.WriteFile("qrv.cfg",
                 CrLfFile({"door32.sys", "Night Owl BBS", "Tobias", "Ren"}));
  fake.WriteFile("DOOR32.SYS",
                 CrLfFile({"2", "6", "38400", "Night Owl", "7", "Ada Ferrow",
                           "Ada", "110", "58", "1", "1"}));
  CheckReport report = Check("qrv.cfg");
  EXPECT_EQ(report.line_name, "fd:6");
  EXPECT_NE(std::find(report.lines.begin(), report.lines.end(),
                      "line: fd:6 (the handle the drop file gives, "
                      "telnet): a pseudo-terminal, readable and writable"),
            report.lines.end())
      << report.lines[7];
  EXPECT_NE(std::find(report.lines.begin(), report.lines.end(),
                      "drop file's directory: not written: the door only "
                      "reads DOOR32.SYS"),
            report.lines.end());

  ResetSession();
  line.redirect.clear();
  fake.system.stdin_is_line = true;
  std::vector<std::string> local = SampleDoorSys();
  local[0] = "COM0:";
  fake.WriteFile("qrv.cfg",
                 CrLfFile({"door.sys", "Night Owl BBS", "Tobias", "Ren"}));
  fake.WriteFile("DOOR.SYS", CrLfFile(local));
  report = Check("qrv.cfg");
  EXPECT_EQ(report.line_name, "stdio");
  EXPECT_EQ(report.lines[7],
            "line: stdio (the drop file calls the session local and "
            "standard input is a terminal, a socket or a pipe): a "
            "pseudo-terminal, readable and writable");
}

TEST_F(CheckTest, LocalSessionHasNoLine) {
  fake.system.stdin_is_line = false;
  std::vector<std::string> local = SampleDoorSys();
  local[0] = "COM0:";
  fake.WriteFile("DOOR.SYS", CrLfFile(local));
  CheckReport report = Check("qrv.cfg");
  EXPECT_TRUE(report.ok);
  EXPECT_EQ(report.line_name, "");
  EXPECT_EQ(report.lines[7],
            "line: none: the drop file calls the session local and standard "
            "input is no terminal, socket or pipe");
  EXPECT_TRUE(probe.asked_lines.empty());
  EXPECT_EQ(probe.console_modes,
            std::vector<int>{platform::Console::kNoLineNamed});
}

TEST_F(CheckTest, ConsoleNamedButNotTakenIsAFault) {
  fake.WriteFile("DOOR.SYS", CrLfFile(SampleDoorSys()));
  fake.system.env["VELMARCH_CONSOLE"] = "/dev/pts/7";
  probe.console = {false, "the terminal /dev/pts/7 is the caller's line"};
  CheckReport report = Check("qrv.cfg");
  EXPECT_EQ(report.lines[8],
            "console: none, headless: the terminal /dev/pts/7 is the caller's "
            "line");
  EXPECT_EQ(report.lines.back(),
            "fault: VELMARCH_CONSOLE names /dev/pts/7, which the door would "
            "not draw on: the terminal /dev/pts/7 is the caller's line");
}

}  // namespace
