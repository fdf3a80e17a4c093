// The door under the BBS packages sysops run on Linux: each drop file laid
// out byte for byte as that package writes it (its line ends, blank fields,
// names in the case it uses, its dates and speeds), the caller where that
// package puts the caller, the real program playing a question, and the
// files left behind. And the sysop's console, which is never the caller's
// line, however the caller reaches the door.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/door_harness.h"

namespace e2e {
namespace {

// Bounds against a door that stops talking, generous for a loaded machine.
constexpr double kScreenWait = 30;
constexpr double kExitWait = 30;

const char kQuestion[] = "Will it rain tomorrow?";

// The telnet greeting a telnet line would open with.
#define TN_WILL_ECHO "\xff\xfb\x01"

std::string Lf(const std::vector<std::string>& lines) {
  return Joined(lines, "\n");
}

// How a package hands the door its caller and what it leaves for it.
struct PackageCase {
  const char* name;
  const char* drop_name;  // in the node directory, in the package's case
  std::string drop;       // the drop file's bytes
  CallerLine line;
  const char* com1;       // VELMARCH_COM1 as the sysop sets it for the door
  // The drop file as the door must leave it, line by line (CR LF ended),
  // but for the lines in `counted` (1-based), which hold minutes that the
  // visit changes; empty: left byte for byte as the package wrote it.
  std::vector<std::string> written_back;
  std::vector<int> counted;
  // Lines that come back as some number the door worked out (1-based).
  std::vector<int> numbers = {};
};

void PrintTo(const PackageCase& c, std::ostream* os) { *os << c.name; }

// Synchronet, a native door with standard I/O: comm type 0, the invalid
// socket as the handle, its version notice with the revision letter, LF
// line ends and the file name in lower case.
PackageCase SynchronetStdio() {
  return {"SynchronetStdio",
          "door32.sys",
          Lf({"0", "-1", "115200", "Synchronet BBS for Linux  Version 3.19c",
              "7", "Ada Ferrow", "ada", "60", "58", "1", "1"}),
          CallerLine::kStdio,
          "stdio",
          {},
          {}};
}

// WWIV on Linux: comm type 0 and handle 0 always, the minutes left line
// holding seconds.
PackageCase WwivDoor32() {
  return {"WwivDoor32",
          "door32.sys",
          Lf({"0", "0", "38400", "WWIV 5.9.0", "1", "Ada Ferrow", "ADA",
              "10", "3540", "1", "1"}),
          CallerLine::kStdio,
          "stdio",
          {},
          {}};
}

// ENiGMA½: comm type 2 with handle -1 and CR LF line ends; the caller on
// a pseudo-terminal on standard I/O. The line is raw: no telnet.
PackageCase EnigmaDoor32() {
  return {"EnigmaDoor32",
          "DOOR32.SYS",
          Joined({"2", "-1", "57600", "Harbour Light", "3", "ada", "ada", "10",
                  "546", "1", "1"}),
          CallerLine::kStdio,
          "stdio",
          {},
          {}};
}

// WWIV's DOOR.SYS: "COM1" without the colon, LF line ends, "city, state",
// the password hidden as "X", times as HH:MM.
std::vector<std::string> WwivDoorSysLines() {
  return {
      "COM1", "38400", "8", "1", "38400", "Y", "N", "N", "N", "Ada Ferrow",
      "Millbrook, OR", "503-555-0142", "503-555-0199", "X", "10", "42",
      "03/14/26", "3540", "59", "GR", "25", "N", "1,2,3", "0", "12/31/99",
      "1", "Y", "5", "12", "0", "0", "06/02/71", "/home/bbs/wwiv/data/",
      "/home/bbs/wwiv/gfiles/", "Mara Quillfeather", "ADA", "00:01", "Y",
      "N", "N", "7", "0", "03/14/26", "14:05", "00:01", "99", "0", "1200",
      "3400", "", "3", "12"};
}

PackageCase WwivDoorSys() {
  std::vector<std::string> back = WwivDoorSysLines();
  back[16] = "03-14-26";  // the last call's date, as the door writes it
  return {"WwivDoorSys",
          "door.sys",
          Lf(WwivDoorSysLines()),
          CallerLine::kStdio,
          "stdio",
          back,
          {19}};
}

// WWIV's CALLINFO.BBS: 31 lines, LF line ends, the port as a bare number,
// a city of one blank, speed code 3. Its line 11, where the logon time
// belongs, holds 0: the minutes used (line 9) come back counted from
// midnight.
std::vector<std::string> WwivCallInfoLines() {
  return {"Ada Ferrow", "3", " ", "10", "59", "COLOR", "X", "1", "3",
          "14:05", "0", "ABCD", "0", "0", "0", "0", "503-555-0142",
          "03/14/26 00:01", "EXPERT", "N", "03/14/26", "42", "25", "1", "5",
          "12", "8N1", "REMOTE", "1", "06/02/71", "38400"};
}

PackageCase WwivCallInfo() {
  std::vector<std::string> back = WwivCallInfoLines();
  back[2] = "";  // read trimmed
  back.resize(36);
  back[34] = "1";  // the node
  return {"WwivCallInfo",
          "callinfo.bbs",
          Lf(WwivCallInfoLines()),
          CallerLine::kStdio,
          "stdio",
          back,
          {5},
          {9}};
}

class PackageTest : public E2eTest,
                    public testing::WithParamInterface<PackageCase> {};

// The caller plays one question and leaves from the menu; the door exits 0
// and leaves the question logged and the drop file as it must.
TEST_P(PackageTest, CallerPlaysAQuestionAndTheDropFileComesBack) {
  const PackageCase& c = GetParam();
  DoorRun run;
  std::vector<std::string> art = run.CopyArt();
  const std::string drop = std::string(kNodeDir) + "/" + c.drop_name;
  run.WriteFile(drop, c.drop);
  run.WriteConfig({run.Path(drop), kBbsName, "Mara", "Quillfeather"});
  run.OpenLine(c.line);
  run.SetEnv("VELMARCH_COM1", c.com1);
  int start_minute = MinuteOfDay();
  ASSERT_TRUE(run.Start());

  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kTitle), kScreenWait));
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  run.Send("1" + std::string(kQuestion) + "\r");
  ASSERT_TRUE(run.ReadUntil(QuestionEcho(kQuestion), kScreenWait));
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kAnswerScreen), kScreenWait));
  ASSERT_TRUE(run.ReadUntil(ESC "[7;10f" ESC "[1;37;44mYES" ATTR_OFF,
                            kScreenWait));
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  run.Send("2");
  ASSERT_TRUE(run.ReadUntil(CLEAR_BLACK + AnsiGoodbye(), kScreenWait));
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  int minutes = (MinuteOfDay() - start_minute + 1440) % 1440;

  EXPECT_EQ(run.Raw().find(TN_WILL_ECHO), std::string::npos)
      << "a line the environment names spoke telnet";
  EXPECT_EQ(run.ReadFile(std::string(kDoorDir) + "/QORVAN.DAT"),
            Record(kQuestion));
  EXPECT_EQ(run.ListDir(kNodeDir), std::vector<std::string>{c.drop_name});
  std::string data = run.ReadFile(drop);
  if (c.written_back.empty()) {
    EXPECT_EQ(Escaped(data), Escaped(c.drop));
    return;
  }
  std::vector<std::string> written = SplitCrLf(data);
  EXPECT_TRUE(EndsWith(data, CRLF));
  ASSERT_EQ(written.size(), c.written_back.size()) << Escaped(data);
  for (size_t i = 0; i < written.size(); ++i) {
    int line = static_cast<int>(i) + 1;
    if (std::find(c.numbers.begin(), c.numbers.end(), line) !=
        c.numbers.end()) {
      EXPECT_EQ(written[i], std::to_string(std::atoi(written[i].c_str())))
          << "line " << line;
      continue;
    }
    if (std::find(c.counted.begin(), c.counted.end(), line) !=
        c.counted.end()) {
      // Minutes: left goes down, used goes up, by the minutes of the visit.
      int was = std::atoi(c.written_back[i].c_str());
      int now = std::atoi(written[i].c_str());
      EXPECT_LE(std::abs(now - was), minutes + 1)
          << "line " << line << ": " << written[i];
      EXPECT_EQ(written[i], std::to_string(now)) << "line " << line;
      continue;
    }
    EXPECT_EQ(Escaped(written[i]), Escaped(c.written_back[i]))
        << "line " << line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Packages, PackageTest,
    testing::Values(SynchronetStdio(), WwivDoor32(), EnigmaDoor32(),
                    WwivDoorSys(), WwivCallInfo()),
    [](const testing::TestParamInfo<PackageCase>& info) {
      return std::string(info.param.name);
    });

// How the caller reaches the door on standard I/O with the sysop's console
// left to the door's own choice (VELMARCH_CONSOLE unset, a terminal type
// that curses knows).
struct StdioCase {
  const char* name;
  std::string drop_name;
  std::string drop;
  std::vector<std::string> extra_config;  // lines 5 and 6 of the config
  const char* variable;                   // names the caller's line
};

void PrintTo(const StdioCase& c, std::ostream* os) { *os << c.name; }

// Stands for the time of the logon, filled in when the test runs.
const char kLogonNow[] = "@NOW@";

class ConsoleTest : public E2eTest,
                    public testing::WithParamInterface<StdioCase> {};

// The caller on standard I/O never sees the sysop's screen, and a flood of
// Ctrl-A (more than the line's receive buffer holds) followed by the F5
// key's sequence does not reach the sysop's keys: no shell is started. The
// caller then hangs up and the door ends as after any hang-up.
TEST_P(ConsoleTest, CallerOnStandardIoNeverReachesTheSysopsConsole) {
  const StdioCase& c = GetParam();
  DoorRun run;
  run.CopyArt();
  const std::string drop = std::string(kNodeDir) + "/" + c.drop_name;
  std::string bytes = c.drop;
  size_t logon = bytes.find(kLogonNow);
  if (logon != std::string::npos) {
    int m = MinuteOfDay();
    char hhmm[16];
    std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", m / 60, m % 60);
    bytes.replace(logon, strlen(kLogonNow), hhmm);
  }
  run.WriteFile(drop, bytes);
  std::vector<std::string> config = {run.Path(drop), kBbsName, "Mara",
                                     "Quillfeather"};
  config.insert(config.end(), c.extra_config.begin(), c.extra_config.end());
  run.WriteConfig(config);
  // A shell that the sysop's F5 would start leaves a mark.
  const std::string mark = run.Path("shell-started");
  run.WriteFile("shell.sh", "#!/bin/sh\ntouch '" + mark + "'\n");
  chmod(run.Path("shell.sh").c_str(), 0755);

  run.OpenLine(CallerLine::kStdio);
  run.UnsetEnv("VELMARCH_COM1");
  if (*c.variable != '\0') run.SetEnv(c.variable, "stdio");
  run.UnsetEnv("VELMARCH_CONSOLE");
  run.SetEnv("TERM", "xterm");
  run.SetEnv("SHELL", run.Path("shell.sh"));
  ASSERT_TRUE(run.Start());

  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  run.SendWhileRunning(std::string(8192, '\x01'), 5);
  run.Send(KEY_F5);
  Pause(2);
  EXPECT_FALSE(run.HasFile("shell-started"));
  run.HangUp();
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  EXPECT_FALSE(run.HasFile("shell-started"));

  std::string received = run.Received();
  // The sysop's status rows name the caller and the speed; curses would
  // open with the terminal's alternate screen.
  EXPECT_EQ(received.find("Ada Ferrow"), std::string::npos);
  EXPECT_EQ(received.find("ADA FERROW"), std::string::npos);
  EXPECT_EQ(received.find("Times On="), std::string::npos);
  EXPECT_EQ(received.find(ESC "[?1049h"), std::string::npos);
  EXPECT_EQ(run.ReadFile("door-output.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(
    StdioLines, ConsoleTest,
    testing::Values(
        // DOOR32.SYS names standard I/O by its handle.
        StdioCase{"Door32Handle0",
                  "door32.sys",
                  Joined({"1", "0", "38400", "Test BBS", "1", "Ada Ferrow",
                          "Ada", "100", "60", "1", "1"}),
                  {},
                  ""},
        // The environment names standard I/O for a port above 9; the
        // configuration puts a GTUSER.BBS caller on COM10.
        StdioCase{"Com10Stdio",
                  "GTUSER.BBS",
                  std::string("5 ADA FERROW 17 38400,14400 ANSI 03-14-26 60 90 ") +
                      kLogonNow + CRLF,
                  {"10", "1"},
                  "VELMARCH_COM10"}),
    [](const testing::TestParamInfo<StdioCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace e2e
