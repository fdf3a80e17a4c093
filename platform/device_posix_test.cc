/*
 * Checks identity comparison on real pseudo-terminals, sockets and /dev/null, then that a
 * ChosenConsole given a pseudo-terminal's path stays headless when that terminal is the caller's
 * line. The first test compares identity records directly; the other two see only what the console
 * reports. Each test opens its own terminals and is skipped where none can be had.
 */
#include "platform/device_posix.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/console_choice_posix.h"

namespace platform {
namespace {

// A pseudo-terminal pair closed at the end of the scope. An empty `name` means openpty failed,
// which the tests check before using the descriptors.
struct Pty {
  int master = -1, slave = -1;
  std::string name;
  Pty() {
    char path[256];
    if (openpty(&master, &slave, path, nullptr, nullptr) == 0) name = path;
  }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
};

TEST(DeviceIdentity, SameLineHoweverItIsReached) {
  Pty a, b;
  if (a.name.empty() || b.name.empty()) GTEST_SKIP() << "no pseudo-terminal";
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  // The duplicate has another number but the same socket behind it, so fstat gives the same device
  // and inode.
  int other_socket = dup(sockets[0]);
  int null_fd = open("/dev/null", O_RDWR);
  // Identities are taken while the table is built, so the descriptors must be open by now.
  // Descriptor 999 is expected not to be: its identity is unknown, and unknown counts as the same.
  struct {
    const char* name;
    DeviceIdentity one, two;
    bool same;
  } cases[] = {
      {"slave and its path", IdentityOfDescriptor(a.slave),
       IdentityOfPath(a.name), true},
      {"master and its slave", IdentityOfDescriptor(a.master),
       IdentityOfDescriptor(a.slave), true},
      {"two terminals", IdentityOfDescriptor(a.slave),
       IdentityOfDescriptor(b.slave), false},
      {"a socket on two descriptors", IdentityOfDescriptor(sockets[0]),
       IdentityOfDescriptor(other_socket), true},
      {"the two ends of a pair", IdentityOfDescriptor(sockets[0]),
       IdentityOfDescriptor(sockets[1]), false},
      {"a terminal and /dev/null", IdentityOfDescriptor(a.slave),
       IdentityOfDescriptor(null_fd), false},
      {"a closed descriptor", IdentityOfDescriptor(a.slave),
       IdentityOfDescriptor(999), true},
      {"no such path", IdentityOfDescriptor(a.slave),
       IdentityOfPath("/nonexistent/tty"), true},
  };
  // Both orders are tried because the answer must not depend on which side is unknown or a
  // terminal.
  for (const auto& c : cases) {
    EXPECT_EQ(MaybeSame(c.one, c.two), c.same) << c.name;
    EXPECT_EQ(MaybeSame(c.two, c.one), c.same) << c.name;
  }
  close(sockets[0]);
  close(sockets[1]);
  close(other_socket);
  close(null_fd);
}

// A console named by path that turns out to be the caller's line, reached
// through either side of the pseudo-terminal, is never taken.
TEST(ChosenConsole, TerminalThatIsTheLineStaysHeadless) {
  Pty pty;
  if (pty.name.empty()) GTEST_SKIP() << "no pseudo-terminal";
  for (int line : {pty.slave, pty.master}) {
    ChosenConsole console(pty.name, {"TERM=xterm"});
    // The master is a different descriptor and file from the path given above, yet must be
    // recognised as the same terminal.
    console.LineKnown(line);
    EXPECT_FALSE(console.Draws()) << line;
    EXPECT_EQ(console.KeyFd(), -1) << line;
    EXPECT_EQ(console.ReadKey(), "") << line;
  }
}

// Before the line is known, a terminal that the environment names as a
// caller's line is not taken either.
TEST(ChosenConsole, TerminalNamedAsALineStaysHeadlessBeforeTheLine) {
  Pty pty;
  if (pty.name.empty()) GTEST_SKIP() << "no pseudo-terminal";
  ChosenConsole console(pty.name, {"VELMARCH_COM3=" + pty.name});
  Screen screen;
  // Presenting before LineKnown leaves only the environment entry to rule the terminal out; the
  // later -1 names no descriptor and must not bring the console to life.
  console.Present(screen);
  EXPECT_FALSE(console.Draws());
  console.LineKnown(-1);
  EXPECT_FALSE(console.Draws());
}

}  // namespace
}  // namespace platform
