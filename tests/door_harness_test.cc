// The harness's own reading of /proc, which the tests that watch a door's
// processes rest on.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/door_harness.h"

namespace e2e {
namespace {

// A process the harness looks at may end between the open of its /proc
// file and the read: the read fails, and the look finds it gone rather
// than ending the test with an exception.
TEST(ProcReadingTest, ProcessThatEndsAfterTheOpenIsGone) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pause();
    _exit(0);
  }
  const std::string stat = "/proc/" + std::to_string(child) + "/stat";
  EXPECT_EQ(ProcessStatLine(child).rfind(std::to_string(child) + " (", 0), 0u);
  int fd = open(stat.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(ReadProcFile(fd), "");
  EXPECT_TRUE(ProcessStat(child).empty());
  EXPECT_EQ(CpuSeconds(child), -1);
}

}  // namespace
}  // namespace e2e
