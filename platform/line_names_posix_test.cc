#include <gtest/gtest.h>

#include <string>

#include "platform/line_posix.h"
#include "testing/posix_line_test.h"

namespace platform {
namespace {

TEST_F(PosixLineTest, OpenFailsWithErrnoOnLinesThatCannotBeTaken) {
  int closed_fd = dup(2);
  ASSERT_GE(closed_fd, 0);
  close(closed_fd);
  int refused_port;
  {
    Listener gone;
    refused_port = gone.port;
  }
  // A socket whose listener has gone (the file stays), and a plain file.
  SocketDir dir;
  std::string gone_socket = dir.File("gone.sock");
  close(ListenOnPath(gone_socket, 1));
  std::string plain_file = dir.File("plain");
  close(open(plain_file.c_str(), O_CREAT | O_WRONLY, 0600));
  // The longest path a socket's address holds, and one byte more.
  struct sockaddr_un address;
  std::string longest = dir.path + "/";
  longest += std::string(sizeof address.sun_path - 1 - longest.size(), 'x');
  struct {
    const char* name;
    std::string value;
    int error;
  } cases[] = {
      {"missing device", "/nonexistent/quorvane-line", ENOENT},
      {"fd without number", "fd:", EINVAL},
      {"fd not a number", "fd:3x", EINVAL},
      {"fd not open", "fd:" + std::to_string(closed_fd), EBADF},
      {"tcp refused", "tcp:127.0.0.1:" + std::to_string(refused_port), ENXIO},
      {"tcp unknown host", "tcp:no-such-host.invalid:23", ENXIO},
      {"tcp no port", "tcp:127.0.0.1", EINVAL},
      {"tcp port 0", "tcp:127.0.0.1:0", EINVAL},
      {"tcp port too big", "tcp:127.0.0.1:65536", EINVAL},
      {"tcp port not a number", "tcp:127.0.0.1:2x", EINVAL},
      {"tcp no host", "tcp::23", EINVAL},
      {"unix nobody listening", "unix:" + gone_socket, ENXIO},
      {"unix no such socket", "unix:" + dir.path + "/none", ENXIO},
      {"unix not a socket", "unix:" + plain_file, ENXIO},
      {"unix longest path, no socket there", "unix:" + longest, ENXIO},
      {"unix path too long", "unix:" + longest + "x", EINVAL},
      {"unix no path", "unix:", EINVAL},
  };
  for (const auto& c : cases) {
    setenv("VELMARCH_COM1", c.value.c_str(), 1);
    errno = 0;
    EXPECT_FALSE(line.Open(1)) << c.name;
    EXPECT_EQ(c.error, errno) << c.name;
    EXPECT_EQ(-1, line.PollFd()) << c.name;
    EXPECT_FALSE(line.CarrierLost()) << c.name;
  }
  errno = 0;
  EXPECT_FALSE(line.Open(-1));
  EXPECT_EQ(EINVAL, errno);
}

TEST_F(PosixLineTest, PortNamesComeFromTheEnvironmentElseTtyS) {
  // Nothing a caller could be on as standard input.
  int saved_in = dup(0);
  int null_fd = open("/dev/null", O_RDONLY);
  ASSERT_EQ(dup2(null_fd, 0), 0);
  struct {
    int port;
    const char* value;  // nullptr: unset
    const char* name;
  } cases[] = {
      {1, nullptr, "/dev/ttyS0"}, {4, nullptr, "/dev/ttyS3"},
      {2, "", "/dev/ttyS1"},      {2, "stdio", "stdio"},
      {3, "fd:5", "fd:5"},        {1, "/dev/ttyUSB0", "/dev/ttyUSB0"},
  };
  for (const auto& c : cases) {
    std::string var = "VELMARCH_COM" + std::to_string(c.port);
    if (c.value == nullptr) {
      unsetenv(var.c_str());
    } else {
      setenv(var.c_str(), c.value, 1);
    }
    EXPECT_EQ(c.name, LineNameForPort(c.port))
        << var << "=" << (c.value ? c.value : "(unset)");
    unsetenv(var.c_str());
  }
  dup2(saved_in, 0);
  close(saved_in);
  close(null_fd);
}

// With COMn unset, the caller is on standard input and output when a BBS
// put a terminal, a socket or a pipe there; otherwise on the serial port.
TEST_F(PosixLineTest, UnsetPortIsStandardInputWhenACallerCanBeThere) {
  int saved_in = dup(0);
  ASSERT_GE(saved_in, 0);
  int pipe_fds[2], sockets[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  int null_fd = open("/dev/null", O_RDONLY);
  int file_fd = open("/proc/self/cmdline", O_RDONLY);
  struct {
    const char* name;
    int in;
    const char* line;
  } cases[] = {
      {"a pipe", pipe_fds[0], "stdio"},
      {"a socket", sockets[0], "stdio"},
      {"/dev/null", null_fd, "/dev/ttyS0"},
      {"a file", file_fd, "/dev/ttyS0"},
  };
  unsetenv("VELMARCH_COM1");
  for (const auto& c : cases) {
    ASSERT_EQ(dup2(c.in, 0), 0);
    EXPECT_EQ(LineNameForPort(1), c.line) << c.name;
    EXPECT_EQ(StandardInputIsLine(), std::string(c.line) == "stdio")
        << c.name;
  }
  dup2(saved_in, 0);
  for (int fd : {saved_in, pipe_fds[0], pipe_fds[1], sockets[0], sockets[1],
                 null_fd, file_fd}) {
    close(fd);
  }
}

// "tcp:" and "unix:" name a socket of the BBS's that the door connects to:
// a raw line, the door's own to close, its carrier the connection.
TEST_F(PosixLineTest, ConnectedLineIsARawConnectionAndItsCloseAHangup) {
  for (Family family : {Family::kTcp, Family::kUnix}) {
    SCOPED_TRACE(Name(family));
    ClearCarrierEvent();
    Listener bbs(family);
    setenv("VELMARCH_COM1", bbs.line_name.c_str(), 1);
    ASSERT_TRUE(line.Open(1)) << strerror(errno);
    int peer_end = bbs.Accept();
    ASSERT_GE(peer_end, 0);
    EXPECT_FALSE(Readable(peer_end, 0)) << "a raw line sends no greeting";
    line.Send("x\xff" "y");
    EXPECT_EQ("x\xff" "y", ReadFromPeer(peer_end, 3));
    WriteAll(peer_end, "k\xff");
    EXPECT_EQ("k\xff", ReadFromLine(line, 2));
    EXPECT_FALSE(line.NeedsCarrierPolling());

    line.Park();  // the idle refresh keeps the connection
    ASSERT_TRUE(line.Open(1));
    line.Send("!");
    EXPECT_EQ("!", ReadFromPeer(peer_end, 1));

    int fd = line.PollFd();
    close(peer_end);
    Readable(fd, kPatienceMs);
    EXPECT_FALSE(line.CharReady());
    EXPECT_TRUE(CarrierEventRaised());
    EXPECT_TRUE(line.CarrierLost());

    // Closing the line closes the door's end of the connection.
    line.Close();
    EXPECT_EQ(-1, fcntl(fd, F_GETFD));
  }
}

// A UNIX socket whose listener has every place in its queue taken refuses
// a connection at once: the door tries again until it is taken, within its
// bound, and a hang-up signal ends the wait.
TEST_F(PosixLineTest, UnixLineWaitsWhileTheListenersQueueIsFull) {
  for (bool hang_up : {false, true}) {
    SCOPED_TRACE(hang_up ? "hang-up while waiting" : "a place comes free");
    ClearCarrierEvent();
    SocketDir dir;
    std::string path = dir.File("busy.sock");
    int listener = ListenOnPath(path, 0);
    ASSERT_GE(listener, 0) << strerror(errno);
    int other = ConnectToPath(path);  // the one place in the queue
    ASSERT_GE(other, 0) << strerror(errno);
    setenv("VELMARCH_COM1", ("unix:" + path).c_str(), 1);
    // The wait is to see only the events raised from here on.
    PollWakingOnHangup(nullptr, 0, 0);
    std::promise<int> result;
    std::future<int> opened = result.get_future();
    std::thread door([&] {
      errno = 0;
      result.set_value(line.Open(1) ? 0 : errno);
    });
    EXPECT_EQ(opened.wait_for(milliseconds(300)), std::future_status::timeout)
        << "the door did not wait for a place in the queue";
    if (hang_up) {
      RaiseCarrierEvent();
      EXPECT_EQ(opened.get(), ENXIO);
    } else {
      close(accept(listener, nullptr, nullptr));  // the other caller's
      EXPECT_EQ(opened.get(), 0);
      int peer_end = Readable(listener, kPatienceMs)
                         ? accept(listener, nullptr, nullptr)
                         : -1;
      EXPECT_GE(peer_end, 0) << "the door's connection never came";
      line.Send("in");
      if (peer_end >= 0) {
        EXPECT_EQ("in", ReadFromPeer(peer_end, 2));
      }
      close(peer_end);
    }
    door.join();
    line.Close();
    close(other);
    close(listener);
  }
}
}  // namespace
}  // namespace platform
