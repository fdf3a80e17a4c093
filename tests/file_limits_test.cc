// The door against the limits of the files it works with: a question log at
// the file-size limit, a drop file far bigger than its lines, a
// configuration file whose directory is not there.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/door_harness.h"

namespace e2e {
namespace {

constexpr double kScreenWait = 30;
constexpr double kExitWait = 30;

const char kQuestion[] = "Will the harbour freeze this winter?";
const char kErrorLog[] = "door/VLMRCH.ERR";
const char kQuestionLog[] = "door/QORVAN.DAT";

// The error log holds exactly one line, for `code` at `location`.
void ExpectOneLogLine(const DoorRun& run, int code, int location) {
  const std::regex line("Velmarch: ERROR #  " + std::to_string(code) +
                        "  in Line " + std::to_string(location) +
                        "  ON [0-9]{2}-[0-9]{2}-[0-9]{4} "
                        "AT [0-9]{2}:[0-9]{2}:[0-9]{2}\r\n");
  std::string log = run.ReadFile(kErrorLog);
  EXPECT_TRUE(std::regex_match(log, line)) << Escaped(log);
}

// The line settings a stdio door must give back as it found them.
struct LineState {
  termios modes;
  int status;  // the open file's status flags (O_NONBLOCK)
};

LineState StateOf(int fd) {
  LineState state{};
  EXPECT_EQ(tcgetattr(fd, &state.modes), 0);
  state.status = fcntl(fd, F_GETFL);
  return state;
}

void ExpectSameState(const LineState& found, const LineState& left) {
  EXPECT_EQ(left.modes.c_iflag, found.modes.c_iflag);
  EXPECT_EQ(left.modes.c_oflag, found.modes.c_oflag);
  EXPECT_EQ(left.modes.c_cflag, found.modes.c_cflag);
  EXPECT_EQ(left.modes.c_lflag, found.modes.c_lflag);
  EXPECT_EQ(left.modes.c_cc[VMIN], found.modes.c_cc[VMIN]);
  EXPECT_EQ(left.modes.c_cc[VTIME], found.modes.c_cc[VTIME]);
  EXPECT_EQ(left.status & O_NONBLOCK, found.status & O_NONBLOCK);
}

struct FileLimitsTest : E2eTest {};

// The question log is at the file-size limit when the caller's question is
// appended: the write fails with EFBIG instead of the door being killed by
// SIGXFSZ. The door reports "Disk Full" (61) in the error log as a run-time
// failure, does not write the drop file back, gives a stdio caller's
// terminal back as the BBS left it, and exits 0. When the error log is at
// the limit too, its line is lost, and the rest happens all the same.
TEST_F(FileLimitsTest, QuestionLogAtTheSizeLimitIsADiskFull) {
  // 100 records; the error log's line fits well under the limit.
  constexpr uint64_t kLimit = 46 * 100;
  const std::string full_log(kLimit, 'q');
  struct {
    const char* name;
    std::string error_log;  // before the run; "" for none
  } cases[] = {
      {"the error line fits", ""},
      {"the error log is at the limit too", std::string(kLimit, 'e')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DoorRun run;
    run.CopyArt();
    run.WriteConfig();
    run.WriteDoorSys(DoorRun::SampleDoorSys());
    const std::string drop = std::string(kNodeDir) + "/DOOR.SYS";
    const std::string drop_before = run.ReadFile(drop);
    run.WriteFile(kQuestionLog, full_log);
    if (!c.error_log.empty()) run.WriteFile(kErrorLog, c.error_log);
    // As a BBS may leave its line: echo, line editing and signal keys on.
    run.LeaveLineCooked();
    ASSERT_EQ(run.OpenLine(CallerLine::kStdio), 0);
    run.SetEnv("VELMARCH_COM1", "stdio");
    int door_end = run.DupDoorEnd();
    ASSERT_GE(door_end, 0);
    LineState found = StateOf(door_end);
    run.LimitFileSize(kLimit);
    ASSERT_TRUE(run.Start());

    ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
    run.Send("1" + std::string(kQuestion) + "\r");
    ASSERT_TRUE(run.ReadUntil(QuestionEcho(kQuestion), kScreenWait));
    ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kAnswerScreen), kScreenWait));
    EXPECT_EQ(run.WaitExit(kExitWait), 0) << "not ended by a signal";

    if (c.error_log.empty()) {
      ExpectOneLogLine(run, 61, 0);
    } else {
      EXPECT_EQ(run.ReadFile(kErrorLog), c.error_log);
    }
    EXPECT_EQ(run.ReadFile(kQuestionLog), full_log);
    EXPECT_EQ(run.ReadFile(drop), drop_before) << "the drop file came back";
    ExpectSameState(found, StateOf(door_end));
    close(door_end);
  }
}

// The door's peak memory (its high-water mark of resident memory) while it
// runs.
int64_t PeakResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
  }
  ADD_FAILURE() << "no VmHWM for " << pid;
  return -1;
}

// A DOOR.SYS whose 52 lines are followed by a hole of 2 GiB (sparse, no disk
// used): the door takes its lines without reading what follows them, so its
// memory stays small whatever the file's size, and the caller plays as with
// any DOOR.SYS.
TEST_F(FileLimitsTest, DropFileFarBiggerThanItsLinesCostsNoMemory) {
  constexpr off_t kFileSize = off_t{2} << 30;
  constexpr int64_t kPeakBoundKiB = 32 * 1024;
  DoorRun run;
  run.CopyArt();
  run.WriteConfig();
  run.WriteDoorSys(DoorRun::SampleDoorSys());
  int fd =
      open(run.Path(std::string(kNodeDir) + "/DOOR.SYS").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, kFileSize), 0);
  close(fd);
  int start_minute = MinuteOfDay();
  ASSERT_TRUE(run.Start());

  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  int64_t peak = PeakResidentKiB(run.Pid());
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, kPeakBoundKiB) << "KiB at the menu";
  run.Send("2");
  ASSERT_TRUE(run.ReadUntil(CLEAR_BLACK + AnsiGoodbye(), kScreenWait));
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  int minutes = (MinuteOfDay() - start_minute + 1440) % 1440;
  ExpectDropFileWrittenBack(run, SampleWrittenBack(), 60 - minutes, 60);
}

// A configuration file that is not there: "File not found" (53) when its
// directory is there, "Path not found" (76) when a directory on its path is
// not, at the configuration's location 10.
TEST_F(FileLimitsTest, MissingConfigurationDirectoryIsPathNotFound) {
  struct {
    const char* name;
    std::string path;  // relative to the run's root
    int code;
  } cases[] = {
      {"the file is missing", "door/nosuch.cfg", 53},
      {"its directory is missing", "nosuch/qrv.cfg", 76},
      {"two directories are missing", "nosuch/deeper/qrv.cfg", 76},
      {"a file where its directory should be", "door/QORVAN1.ANS/qrv.cfg", 76},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DoorRun run;
    run.CopyArt();
    ASSERT_TRUE(run.Start({run.Path(c.path)}));
    EXPECT_EQ(run.WaitExit(kExitWait), 0);
    ExpectOneLogLine(run, c.code, 10);
  }
}

}  // namespace
}  // namespace e2e
