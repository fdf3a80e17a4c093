// quorvane --check: the set-up check on a table of set-ups, run as the real
// program beside a caller's pseudo-terminal. Each case gives the verdict
// line and the exit code, and shows that the check wrote nothing (the door
// and node directories keep the same names, sizes and times) and sent
// nothing on the caller's line.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "tests/door_harness.h"

extern char** environ;

namespace e2e {
namespace {

// How the check's standard files are set up.
enum class Stdout {
  kPipe,        // standard output and error are pipes the test reads
  kCallerLine,  // standard input and output are the caller's line
};

struct CheckOutput {
  int exit_code = -1;
  std::string out;             // standard output
  std::string err;             // standard error
  bool mount_refused = false;  // a read-only node directory could not be made
};

std::string ReadAllFrom(int fd) {
  std::string data;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  return data;
}

constexpr int kMountRefused = 125;

// Runs `quorvane --check CONFIG extra...` in the run's door directory with
// VELMARCH_COM1 naming the caller's pseudo-terminal and VELMARCH_CONSOLE
// "none", then `env` (an empty value unsets the variable). With
// `read_only_node` the node directory is read-only for the check: made so
// by a read-only bind mount in a mount namespace of the check's own, which
// holds for root too.
CheckOutput RunCheck(DoorRun& run,
                     const std::map<std::string, std::string>& env,
                     const std::vector<std::string>& extra = {},
                     Stdout where = Stdout::kPipe,
                     bool read_only_node = false) {
  CheckOutput result;
  std::map<std::string, std::string> set = {{"VELMARCH_COM1", run.LineName()},
                                            {"VELMARCH_CONSOLE", "none"}};
  for (const auto& e : env) set[e.first] = e.second;
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    if (name.compare(0, 9, "VELMARCH_") == 0 || set.count(name) != 0) continue;
    env_strings.push_back(entry);
  }
  for (const auto& e : set) {
    if (!e.second.empty()) env_strings.push_back(e.first + "=" + e.second);
  }
  std::vector<std::string> arg_strings = {QUORVANE_BINARY, "--check",
                                          run.ConfigPath()};
  arg_strings.insert(arg_strings.end(), extra.begin(), extra.end());
  std::vector<char*> argv, envp;
  for (std::string& s : arg_strings) argv.push_back(&s[0]);
  argv.push_back(nullptr);
  for (std::string& s : env_strings) envp.push_back(&s[0]);
  envp.push_back(nullptr);
  std::string door_dir = run.Path(kDoorDir);
  std::string node_dir = run.Path(run.NodeDir());
  std::string line = run.LineName();

  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2: " << strerror(errno);
    return result;
  }
  pid_t pid = fork();
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setsid();
    if (read_only_node) {
      if (unshare(CLONE_NEWNS) != 0 ||
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount(node_dir.c_str(), node_dir.c_str(), nullptr, MS_BIND,
                nullptr) != 0 ||
          mount(nullptr, node_dir.c_str(), nullptr,
                MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        _exit(kMountRefused);
      }
    }
    if (chdir(door_dir.c_str()) != 0) _exit(126);
    if (where == Stdout::kCallerLine) {
      int fd = open(line.c_str(), O_RDWR);  // and the controlling terminal
      if (fd < 0) _exit(126);
      dup2(fd, 0);
      dup2(fd, 1);
    } else {
      int null_in = open("/dev/null", O_RDONLY);
      dup2(null_in, 0);
      dup2(out[1], 1);
    }
    dup2(err[1], 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << strerror(errno);
    close(out[0]);
    close(err[0]);
    return result;
  }
  result.out = ReadAllFrom(out[0]);
  result.err = ReadAllFrom(err[0]);
  close(out[0]);
  close(err[0]);
  result.exit_code = WaitForExit(pid, 30);
  result.mount_refused = read_only_node && result.exit_code == kMountRefused;
  return result;
}

// Each entry of a directory: its name, size and modification time.
std::vector<std::string> Snapshot(const DoorRun& run,
                                  const std::string& relative) {
  std::vector<std::string> entries;
  for (const std::string& name : run.ListDir(relative)) {
    struct stat st;
    std::string path = run.Path(relative + "/" + name);
    if (stat(path.c_str(), &st) != 0) {
      entries.push_back(name + " (gone)");
      continue;
    }
    entries.push_back(name + " " + std::to_string(st.st_size) + " " +
                      std::to_string(st.st_mtim.tv_sec) + "." +
                      std::to_string(st.st_mtim.tv_nsec));
  }
  return entries;
}

std::string Upper(std::string s) {
  for (char& c : s)
    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::string Last(const std::string& text) {
  std::vector<std::string> lines = Lines(text);
  return lines.empty() ? "" : lines.back();
}

// The report line that starts with `name` and ": ", "" when none does.
std::string Item(const std::string& text, const std::string& name) {
  for (const std::string& line : Lines(text)) {
    if (line.compare(0, name.size() + 2, name + ": ") == 0) return line;
  }
  return "";
}

struct CheckTest : E2eTest {};

// A set-up of the table: what it changes of a good one and what it must
// give.
struct Setting {
  const char* name;
  bool art = true;                     // the screens are in the door directory
  const char* drop_name = "DOOR.SYS";  // nullptr: no drop file
  std::map<std::string, std::string> env;
  bool read_only_node = false;
  bool console_is_line = false;  // VELMARCH_CONSOLE names the caller's line
  int exit_code;
  // The verdict; "@ROOT@" stands for the run's directory as the door
  // names it (upper-cased), "@root@" as it is, "@LINE@" the line's path.
  const char* verdict;
  // A report line that must be there, with the same stand-ins ("" none).
  const char* item = "";
};

std::string Filled(std::string text, const DoorRun& run) {
  const std::pair<std::string, std::string> stand_ins[] = {
      {"@ROOT@", Upper(run.Path(""))},
      {"@root@", run.Path("")},
      {"@LINE@", run.LineName()}};
  for (const auto& s : stand_ins) {
    for (size_t at; (at = text.find(s.first)) != std::string::npos;) {
      text.replace(at, s.first.size(), s.second);
    }
  }
  return text;
}

TEST_F(CheckTest, VerdictOnEachSetUpWritesNothingAndSendsNothing) {
  const Setting cases[] = {
      {"good DOOR.SYS",
       true,
       "DOOR.SYS",
       {},
       false,
       false,
       0,
       "ok",
       "drop file: @ROOT@/NODE1/DOOR.SYS (found as @root@/node1/DOOR.SYS), "
       "DOOR.SYS"},
      {"drop file missing",
       true,
       nullptr,
       {},
       false,
       false,
       1,
       "fault: cannot read the drop file @ROOT@/NODE1/DOOR.SYS: no such file "
       "(error 53 at line 30)",
       "drop file: @ROOT@/NODE1/DOOR.SYS (not found), DOOR.SYS"},
      {"path in the wrong case",
       true,
       "Door.Sys",
       {},
       false,
       false,
       0,
       "ok",
       "drop file: @ROOT@/NODE1/DOOR.SYS (found as @root@/node1/Door.Sys), "
       "DOOR.SYS"},
      {"line missing",
       true,
       "DOOR.SYS",
       {{"VELMARCH_COM1", "/dev/ttyS99"}},
       false,
       false,
       1,
       "fault: cannot open the caller's line COM1 (/dev/ttyS99): no such "
       "device, or it cannot be reached (error 68 at line 0)",
       "line: COM1 = /dev/ttyS99 (VELMARCH_COM1): no such device"},
      {"line is the console",
       true,
       "DOOR.SYS",
       {},
       false,
       true,
       1,
       "fault: VELMARCH_CONSOLE names @LINE@, which the door would not draw "
       "on: the terminal @LINE@ is the caller's line",
       "line: COM1 = @LINE@ (VELMARCH_COM1): a pseudo-terminal, readable and "
       "writable"},
      {"read-only node directory",
       true,
       "DOOR.SYS",
       {},
       true,
       false,
       1,
       "fault: cannot write the drop file back in @root@/node1: permission "
       "denied",
       "drop file's directory: @root@/node1, permission denied"},
      {"screens missing",
       false,
       "DOOR.SYS",
       {},
       false,
       false,
       1,
       "fault: cannot read the screens QORVAN1.ANS, QORVAN2.ANS, QORVAN3.ANS "
       "in the door directory @root@/door",
       "screens: QORVAN1.ANS (not found), QORVAN2.ANS (not found), "
       "QORVAN3.ANS (not found)"},
  };
  for (const Setting& c : cases) {
    SCOPED_TRACE(c.name);
    DoorRun run;
    ASSERT_TRUE(run.OpenCallerLine());
    if (c.art) {
      ASSERT_FALSE(run.CopyArt().empty());
    }
    run.WriteConfig();
    if (c.drop_name != nullptr) {
      run.WriteDoorSys(DoorRun::SampleDoorSys(), c.drop_name);
    }
    std::map<std::string, std::string> env = c.env;
    if (c.console_is_line) env["VELMARCH_CONSOLE"] = run.LineName();
    const std::vector<std::string> door_before = Snapshot(run, kDoorDir);
    const std::vector<std::string> node_before = Snapshot(run, run.NodeDir());

    CheckOutput check = RunCheck(run, env, {}, Stdout::kPipe, c.read_only_node);
    if (check.mount_refused) {
      std::cout << "[ SKIPPED  ] " << c.name
                << ": no read-only bind mount here\n";
      continue;
    }
    SCOPED_TRACE("the report:\n" + check.out);
    EXPECT_EQ(check.exit_code, c.exit_code);
    EXPECT_EQ(Last(check.out), Filled(c.verdict, run));
    if (*c.item != '\0') {
      std::string item = Filled(c.item, run);
      EXPECT_EQ(Item(check.out, item.substr(0, item.find(':'))), item);
    }
    EXPECT_EQ(check.err, "");
    // Nothing written, nothing sent.
    EXPECT_EQ(Snapshot(run, kDoorDir), door_before);
    EXPECT_EQ(Snapshot(run, run.NodeDir()), node_before);
    Pause(0.2);
    EXPECT_EQ(run.Received(), "");
  }
}

TEST_F(CheckTest, ReadOnlyDirectoryByItsPermissions) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  DoorRun run;
  ASSERT_TRUE(run.OpenCallerLine());
  run.CopyArt();
  run.WriteConfig();
  run.WriteDoorSys(DoorRun::SampleDoorSys());
  ASSERT_EQ(chmod(run.Path(run.NodeDir()).c_str(), 0555), 0);
  CheckOutput check = RunCheck(run, {});
  chmod(run.Path(run.NodeDir()).c_str(), 0755);
  EXPECT_EQ(check.exit_code, 1);
  EXPECT_EQ(Last(check.out), "fault: cannot write the drop file back in " +
                                 run.Path(run.NodeDir()) +
                                 ": permission denied");
}

TEST_F(CheckTest, ReportGoesToStandardErrorWhenStandardOutputIsTheLine) {
  // As a BBS runs a door on its standard input and output: VELMARCH_COM1
  // unset, the caller's terminal there.
  DoorRun run;
  ASSERT_TRUE(run.OpenCallerLine());
  run.CopyArt();
  run.WriteConfig();
  run.WriteDoorSys(DoorRun::SampleDoorSys());
  CheckOutput check =
      RunCheck(run, {{"VELMARCH_COM1", ""}}, {}, Stdout::kCallerLine);
  SCOPED_TRACE("the report:\n" + check.err);
  EXPECT_EQ(check.exit_code, 0);
  EXPECT_EQ(Last(check.err), "ok");
  EXPECT_EQ(Item(check.err, "line"),
            "line: COM1 = stdio (VELMARCH_COM1 unset, standard input is a "
            "terminal, a socket or a pipe): standard input: a terminal (" +
                run.LineName() + "); standard output: the same");
  Pause(0.2);
  EXPECT_EQ(run.Received(), "");
}

TEST_F(CheckTest, ToFileWritesTheReportThereAndNothingElse) {
  DoorRun run;
  ASSERT_TRUE(run.OpenCallerLine());
  run.CopyArt();
  run.WriteConfig();
  const std::vector<std::string> node_before = Snapshot(run, run.NodeDir());
  std::vector<std::string> door_names = run.ListDir(kDoorDir);
  CheckOutput check = RunCheck(run, {}, {"--to", "quorvane-check.txt"});
  EXPECT_EQ(check.exit_code, 1);
  std::string file =
      run.ReadFile(std::string(kDoorDir) + "/quorvane-check.txt");
  EXPECT_EQ(file, check.out);
  EXPECT_EQ(Last(file).compare(0, 29, "fault: cannot read the drop f"), 0)
      << file;
  door_names.push_back("quorvane-check.txt");
  std::sort(door_names.begin(), door_names.end());
  EXPECT_EQ(run.ListDir(kDoorDir), door_names);
  EXPECT_EQ(Snapshot(run, run.NodeDir()), node_before);
  Pause(0.2);
  EXPECT_EQ(run.Received(), "");
}

}  // namespace
}  // namespace e2e
