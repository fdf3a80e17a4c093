#include "platform/line_probe_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {
namespace {

// Descriptors and files of each kind a line name may name, made for one
// test and let go after it.
struct Lines : testing::Test {
  void SetUp() override {
    char path[256];
    if (openpty(&master, &slave, path, nullptr, nullptr) == 0) pty = path;
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    char dir_template[] = "/tmp/line-probe.XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir = dir_template;
    file = dir + "/LINE.TXT";
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    file_fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    close(fd);
  }
  void TearDown() override {
    for (int fd : {master, slave, sockets[0], sockets[1], pipe_fds[0],
                   pipe_fds[1], file_fd}) {
      if (fd >= 0) close(fd);
    }
    unlink(file.c_str());
    rmdir(dir.c_str());
  }
  static std::string Fd(int fd) { return "fd:" + std::to_string(fd); }

  int master = -1, slave = -1;
  std::string pty;
  int sockets[2] = {-1, -1};
  int pipe_fds[2] = {-1, -1};
  int file_fd = -1;
  std::string dir, file;
};

TEST_F(Lines, EachKindOfLineIsToldWithoutTakingIt) {
  if (pty.empty()) GTEST_SKIP() << "no pseudo-terminal";
  struct {
    std::string name;
    int err;
    std::string what;
    bool problem;
  } cases[] = {
      {pty, 0, "a pseudo-terminal, readable and writable", false},
      {Fd(slave), 0,
       "descriptor " + std::to_string(slave) + ": a terminal (" + pty + ")",
       false},
      {Fd(sockets[0]), 0,
       "descriptor " + std::to_string(sockets[0]) + ": a socket", false},
      {Fd(pipe_fds[0]), 0,
       "descriptor " + std::to_string(pipe_fds[0]) + ": a pipe", false},
      {Fd(file_fd), 0, "descriptor " + std::to_string(file_fd) + ": a file",
       true},
      {"fd:999", EBADF, "descriptor 999: not open", false},
      {"fd:x1", EINVAL, "not a descriptor number", false},
      {"fd:", EINVAL, "not a descriptor number", false},
      {"/dev/ttyS99", ENOENT, "no such device", false},
      {file, 0, "a file, readable and writable", true},
      {dir, EISDIR, "a directory", false},
      {"/dev/null", 0, "a device that is not a terminal", true},
      {"tcp:bbs.example:2323", 0,
       "a TCP connection to bbs.example:2323, not tried: the check connects "
       "to nothing",
       false},
      {"unix:" + dir + "/none", 0,
       "a Unix socket " + dir +
           "/none (not there), not tried: the check connects to nothing",
       false},
      {"", 0, "the null port: nothing is sent or received", false},
  };
  for (const auto& c : cases) {
    LineFacts facts = DescribeLine(c.name);
    EXPECT_EQ(facts.err, c.err) << c.name;
    EXPECT_EQ(facts.what, c.what) << c.name;
    EXPECT_EQ(!facts.problem.empty(), c.problem)
        << c.name << ": " << facts.problem;
  }
}

TEST_F(Lines, TellingALineLeavesItAsItWas) {
  if (pty.empty()) GTEST_SKIP() << "no pseudo-terminal";
  // Neither the line's mode nor its waiting bytes change, and nothing is
  // written on it.
  struct termios before, after;
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  before.c_lflag &= ~static_cast<tcflag_t>(ECHO);  // what comes back is sent
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &before), 0);
  ASSERT_EQ(write(master, "typed", 5), 5);
  DescribeLine(pty);
  DescribeLine(Fd(slave));
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  EXPECT_EQ(before.c_cflag, after.c_cflag);
  int flags = fcntl(master, F_GETFL);
  fcntl(master, F_SETFL, flags | O_NONBLOCK);
  char buffer[16];
  EXPECT_LT(read(master, buffer, sizeof buffer), 0) << "sent on the line";
  fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
  // Canonical mode holds the typed line until its end: still unread.
  ASSERT_EQ(write(master, "\n", 1), 1);
  EXPECT_EQ(read(slave, buffer, sizeof buffer), 6);
}

TEST_F(Lines, IdentitiesOfALineMatchEveryWayToIt) {
  if (pty.empty()) GTEST_SKIP() << "no pseudo-terminal";
  std::vector<DeviceIdentity> by_path = IdentitiesOfLine(pty);
  std::vector<DeviceIdentity> by_fd = IdentitiesOfLine(Fd(slave));
  ASSERT_EQ(by_path.size(), 1u);
  ASSERT_EQ(by_fd.size(), 1u);
  EXPECT_TRUE(MaybeSame(by_path[0], by_fd[0]));
  EXPECT_TRUE(MaybeSame(by_path[0], IdentityOfDescriptor(master)));
  EXPECT_FALSE(MaybeSame(by_path[0], IdentityOfDescriptor(sockets[0])));
  EXPECT_EQ(IdentitiesOfLine("stdio").size(), 2u);
  EXPECT_EQ(IdentitiesOfLine("fd:0").size(), 3u);
  EXPECT_TRUE(IdentitiesOfLine("tcp:localhost:23").empty());
  EXPECT_TRUE(IdentitiesOfLine("unix:/run/bbs.sock").empty());
  EXPECT_TRUE(IdentitiesOfLine("").empty());
}

}  // namespace
}  // namespace platform
