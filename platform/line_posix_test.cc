#include "platform/line_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "platform/system_posix.h"
#include "testing/loopback_listener.h"
#include "testing/unix_listener.h"

namespace platform {
namespace {

using std::chrono::milliseconds;

#define XON "\x11"
#define XOFF "\x13"

constexpr int kPatienceMs = 5000;  // a bound for things that must happen

bool Readable(int fd, int ms) {
  struct pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0) << "write: " << strerror(errno);
    done += static_cast<size_t>(n);
  }
}

// Reads up to `n` bytes the door sent, giving up when none comes for a while.
std::string ReadFromPeer(int fd, size_t n, int ms = kPatienceMs) {
  std::string got;
  char chunk[4096];
  while (got.size() < n && Readable(fd, ms)) {
    ssize_t r = read(fd, chunk, std::min(sizeof chunk, n - got.size()));
    if (r <= 0) break;
    got.append(chunk, static_cast<size_t>(r));
  }
  return got;
}

// Reads up to `n` bytes the caller sent through the door's line.
std::string ReadFromLine(PosixLine& line, size_t n) {
  auto deadline = std::chrono::steady_clock::now() + milliseconds(kPatienceMs);
  std::string got;
  while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
    if (line.CharReady()) {
      got += static_cast<char>(line.ReadChar());
    } else if (line.PollFd() < 0 || !Readable(line.PollFd(), kPatienceMs)) {
      break;
    }
  }
  return got;
}

// A Send on its own thread, so that the test can watch it wait. Should the
// send still hang when the object goes, the carrier-loss event and an XON
// from the caller's end `peer` free it.
class BackgroundSend {
 public:
  BackgroundSend(PosixLine* line, std::string bytes, int peer)
      : peer_(peer), thread_([this, line, bytes] {
          line->Send(bytes);
          done_.set_value();
        }) {}
  ~BackgroundSend() {
    if (!FinishesWithin(milliseconds(0))) {
      RaiseCarrierEvent();
      ssize_t ignored = write(peer_, XON, 1);
      (void)ignored;
    }
    thread_.join();
  }
  bool FinishesWithin(milliseconds ms) {
    return finished_.wait_for(ms) == std::future_status::ready;
  }
  pthread_t Handle() { return thread_.native_handle(); }

 private:
  int peer_;
  std::promise<void> done_;
  std::future<void> finished_ = done_.get_future();
  std::thread thread_;
};

// Dispositions of the signals a test changes, put back when it ends.
class SavedSignals {
 public:
  SavedSignals() {
    for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], nullptr, &saved_[i]);
  }
  ~SavedSignals() {
    for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  }

 private:
  static constexpr int kSignals[] = {SIGHUP,  SIGTERM, SIGPIPE, SIGINT,
                                     SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU,
                                     SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,
                                     SIGABRT};
  static constexpr int kCount = sizeof kSignals / sizeof kSignals[0];
  struct sigaction saved_[kCount];
};

enum class Kind { kPty, kSocket };
const char* Name(Kind kind) { return kind == Kind::kPty ? "pty" : "socket"; }

struct PosixLineTest : testing::Test {
  PosixLineTest() { ClearCarrierEvent(); }
  ~PosixLineTest() override {
    Disconnect();
    unsetenv("VELMARCH_COM0");
    ClearCarrierEvent();
  }

  // Makes COM1 a line to a caller of the given kind, with `peer` the
  // caller's end. A pseudo-terminal's slave is left at 9600 bps, cooked,
  // with HUPCL set, as a BBS might leave it; `door_end` is the test's own
  // descriptor of it. False when this machine has no pseudo-terminals.
  bool Connect(Kind kind) {
    Disconnect();
    if (kind == Kind::kPty) {
      char name[256];
      if (openpty(&peer, &door_end, name, nullptr, nullptr) != 0) return false;
      struct termios t;
      tcgetattr(door_end, &t);
      cfsetispeed(&t, B9600);
      cfsetospeed(&t, B9600);
      t.c_cflag |= HUPCL;
      tcsetattr(door_end, TCSANOW, &t);
      slave_name = name;
      setenv("VELMARCH_COM1", name, 1);
    } else {
      int sv[2];
      if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return false;
      door_end = sv[0];
      peer = sv[1];
      setenv("VELMARCH_COM1", ("fd:" + std::to_string(door_end)).c_str(), 1);
    }
    return true;
  }

  void Disconnect() {
    line.Close();
    if (peer >= 0) close(peer);
    if (door_end >= 0) close(door_end);
    peer = door_end = -1;
    unsetenv("VELMARCH_COM1");
    ClearCarrierEvent();
  }

  void HangUp() {
    close(peer);
    peer = -1;
  }

  struct termios SlaveMode() {
    struct termios t = {};
    EXPECT_EQ(0, tcgetattr(door_end, &t));
    return t;
  }

  PosixLine line;
  int peer = -1;
  int door_end = -1;
  std::string slave_name;
};

#define NEED(kind) \
  if (!Connect(kind)) GTEST_SKIP() << "no " << Name(kind) << " here"

TEST_F(PosixLineTest, OpenKeepsTheSpeedAndTakesRawModeWithoutHupcl) {
  NEED(Kind::kPty);
  ASSERT_TRUE(line.Open(1)) << strerror(errno);

  struct termios t = SlaveMode();
  EXPECT_EQ(B9600, cfgetospeed(&t));
  EXPECT_EQ(B9600, cfgetispeed(&t));
  EXPECT_EQ(0u, t.c_cflag & HUPCL);
  EXPECT_EQ(0u, t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
  EXPECT_EQ(0u, t.c_oflag & OPOST);
  EXPECT_EQ(0u, t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXANY));
  EXPECT_EQ(static_cast<tcflag_t>(CS8), t.c_cflag & CSIZE);
  EXPECT_EQ(static_cast<tcflag_t>(CREAD | CLOCAL | CRTSCTS),
            t.c_cflag & (CREAD | CLOCAL | CRTSCTS));
  EXPECT_EQ(static_cast<tcflag_t>(IXON | IXOFF), t.c_iflag & (IXON | IXOFF));
  EXPECT_EQ(0, t.c_cc[VMIN]);
  EXPECT_EQ(0, t.c_cc[VTIME]);

  EXPECT_GE(line.PollFd(), 0);
  EXPECT_FALSE(line.NeedsCarrierPolling());  // a pty has no modem lines
  EXPECT_FALSE(line.CarrierLost());
}

TEST_F(PosixLineTest, CloseRestoresTheSettingsFoundWithHupclStillClear) {
  NEED(Kind::kPty);
  struct termios found = SlaveMode();
  ASSERT_TRUE(line.Open(1));
  line.Close();

  struct termios t = SlaveMode();
  EXPECT_EQ(found.c_iflag, t.c_iflag);
  EXPECT_EQ(found.c_oflag, t.c_oflag);
  EXPECT_EQ(found.c_lflag, t.c_lflag);
  EXPECT_NE(0u, t.c_lflag & ICANON);
  EXPECT_EQ(found.c_cflag & ~HUPCL, t.c_cflag);
  EXPECT_EQ(B9600, cfgetospeed(&t));
  EXPECT_EQ(-1, line.PollFd());
  EXPECT_FALSE(line.CarrierLost());

  // The time watch closes and reopens the line.
  ASSERT_TRUE(line.Open(1));
  EXPECT_EQ(0u, SlaveMode().c_lflag & ICANON);
}

TEST_F(PosixLineTest, CallerBytesArriveInOrderAndUnchanged) {
  const std::string typed("AB\r\n\0\x7f\x80\xffz", 9);
  for (Kind kind : {Kind::kPty, Kind::kSocket}) {
    SCOPED_TRACE(Name(kind));
    if (!Connect(kind)) continue;
    ASSERT_TRUE(line.Open(1));
    WriteAll(peer, typed);
    EXPECT_EQ(typed, ReadFromLine(line, typed.size()));
    EXPECT_FALSE(line.CharReady());
    EXPECT_EQ(0, line.ReadChar());
  }
}

TEST_F(PosixLineTest, SendReachesTheCallerWhole) {
  // More than any kernel buffer holds, so writes come out partial and the
  // driver must wait for room.
  std::string big(300000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  const std::string small("hello\n\r\0\xff", 9);

  for (Kind kind : {Kind::kPty, Kind::kSocket}) {
    SCOPED_TRACE(Name(kind));
    if (!Connect(kind)) continue;
    ASSERT_TRUE(line.Open(1));

    line.Send(small);
    EXPECT_EQ(small, ReadFromPeer(peer, small.size()));  // no CR added

    std::string got;
    std::thread reader([&] { got = ReadFromPeer(peer, big.size()); });
    line.Send(big);
    reader.join();
    EXPECT_TRUE(got == big)
        << "received " << got.size() << " of " << big.size();
    EXPECT_FALSE(CarrierEventRaised());
  }
}

// The caller sends "a" XOFF "b": once "b" is read the XOFF has been taken.
void PauseSending(PosixLine& line, int peer) {
  WriteAll(peer, "a" XOFF "b");
  ASSERT_EQ("ab", ReadFromLine(line, 2));
  EXPECT_FALSE(line.CharReady());
}

TEST_F(PosixLineTest, XoffPausesSendingUntilXonAndNeitherIsDelivered) {
  for (Kind kind : {Kind::kPty, Kind::kSocket}) {
    SCOPED_TRACE(Name(kind));
    if (!Connect(kind)) continue;
    ASSERT_TRUE(line.Open(1));
    PauseSending(line, peer);

    {
      BackgroundSend send(&line, "xyz", peer);
      EXPECT_FALSE(send.FinishesWithin(milliseconds(200)));
      EXPECT_FALSE(Readable(peer, 0)) << "sent while paused";
      WriteAll(peer, XON);
      EXPECT_EQ("xyz", ReadFromPeer(peer, 3));
      EXPECT_TRUE(send.FinishesWithin(milliseconds(kPatienceMs)));
    }
    EXPECT_FALSE(CarrierEventRaised());

    WriteAll(peer, "c");
    EXPECT_EQ("c", ReadFromLine(line, 1));
  }
}

TEST_F(PosixLineTest, HangupSignalFreesASendPausedByXoff) {
  SavedSignals saved;
  InstallHangupSignals();
  NEED(Kind::kSocket);
  ASSERT_TRUE(line.Open(1));
  PauseSending(line, peer);

  BackgroundSend send(&line, "never", peer);
  pthread_kill(send.Handle(), SIGTERM);
  EXPECT_TRUE(send.FinishesWithin(milliseconds(kPatienceMs)));
  EXPECT_TRUE(CarrierEventRaised());
  EXPECT_FALSE(Readable(peer, 0));
}

TEST_F(PosixLineTest, HangupIsCarrierLoss) {
  for (Kind kind : {Kind::kPty, Kind::kSocket}) {
    SCOPED_TRACE(Name(kind));
    if (!Connect(kind)) continue;
    ASSERT_TRUE(line.Open(1));
    ASSERT_FALSE(line.CarrierLost());
    int fd = line.PollFd();
    HangUp();
    Readable(fd, kPatienceMs);

    EXPECT_TRUE(line.CarrierLost());
    EXPECT_FALSE(CarrierEventRaised());  // the test alone raises nothing
    EXPECT_FALSE(line.CharReady());
    EXPECT_TRUE(CarrierEventRaised());

    // A send to a caller who has gone returns and raises the event.
    ClearCarrierEvent();
    line.Send("goodbye");
    EXPECT_TRUE(CarrierEventRaised());
  }
}

TEST_F(PosixLineTest, FlushInputDiscardsWhatWaitsInTheDriverAndTheKernel) {
  for (Kind kind : {Kind::kPty, Kind::kSocket}) {
    SCOPED_TRACE(Name(kind));
    if (!Connect(kind)) continue;
    ASSERT_TRUE(line.Open(1));
    WriteAll(peer, "abc");
    ASSERT_TRUE(Readable(line.PollFd(), kPatienceMs));
    ASSERT_TRUE(line.CharReady());  // "abc" is in the driver's buffer
    WriteAll(peer, "def");
    ASSERT_TRUE(Readable(line.PollFd(), kPatienceMs));  // "def" in the kernel

    line.FlushInput();
    EXPECT_FALSE(line.CharReady());
    WriteAll(peer, "g");
    EXPECT_EQ("g", ReadFromLine(line, 1));
  }
}

TEST_F(PosixLineTest, NullPortSendsAndReceivesNothing) {
  NEED(Kind::kPty);
  setenv("VELMARCH_COM0", slave_name.c_str(), 1);  // never looked at
  ASSERT_TRUE(line.Open(0));
  EXPECT_EQ(-1, line.PollFd());
  EXPECT_FALSE(line.NeedsCarrierPolling());
  struct termios untouched = SlaveMode();
  EXPECT_NE(0u, untouched.c_lflag & ICANON);
  untouched.c_lflag &= ~ECHO;  // the slave's own echo would reach the peer
  tcsetattr(door_end, TCSANOW, &untouched);

  WriteAll(peer, "x");
  EXPECT_FALSE(line.CharReady());
  EXPECT_EQ(0, line.ReadChar());
  line.Send("hello");
  EXPECT_FALSE(Readable(peer, 100));
  HangUp();
  EXPECT_FALSE(line.CarrierLost());
  EXPECT_FALSE(line.CharReady());
  EXPECT_FALSE(CarrierEventRaised());
}

TEST_F(PosixLineTest, InheritedDescriptorIsReleasedNotClosed) {
  NEED(Kind::kSocket);
  int flags = fcntl(door_end, F_GETFL);
  ASSERT_TRUE(line.Open(1));
  EXPECT_EQ(door_end, line.PollFd());
  line.Close();
  EXPECT_NE(-1, fcntl(door_end, F_GETFD)) << "the BBS's descriptor was closed";
  EXPECT_EQ(flags, fcntl(door_end, F_GETFL));

  ASSERT_TRUE(line.Open(1));
  line.Send("again");
  EXPECT_EQ("again", ReadFromPeer(peer, 5));
}

TEST_F(PosixLineTest, StdioIsTheCallersLineAndStaysOpen) {
  NEED(Kind::kPty);
  struct Failure {
    int code;
    const char* what;
  };
  const Failure failures[] = {
      {10, "Open(1) failed"},
      {11, "PollFd is not 0"},
      {12, "the caller's byte did not arrive"},
      {13, "Close closed standard input or output"},
      {14, "Close did not restore the terminal or left HUPCL set"},
      {15, "reopening failed"},
  };

  pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    alarm(20);
    dup2(door_end, 0);
    dup2(door_end, 1);
    setenv("VELMARCH_COM1", "stdio", 1);
    PosixLine stdio;
    if (!stdio.Open(1)) _exit(10);
    if (stdio.PollFd() != 0) _exit(11);
    stdio.Send("R");  // raw now: what the caller types is not echoed
    if (ReadFromLine(stdio, 1) != "q") _exit(12);
    stdio.Send("Q!");
    stdio.Close();
    if (fcntl(0, F_GETFD) == -1 || fcntl(1, F_GETFD) == -1) _exit(13);
    struct termios t;
    if (tcgetattr(0, &t) != 0 || !(t.c_lflag & ICANON) || (t.c_cflag & HUPCL)) {
      _exit(14);
    }
    if (!stdio.Open(1)) _exit(15);
    stdio.Close();
    _exit(0);
  }

  EXPECT_EQ("R", ReadFromPeer(peer, 1));
  WriteAll(peer, "q");
  EXPECT_EQ("Q!", ReadFromPeer(peer, 2));
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal";
  int code = WEXITSTATUS(status);
  for (const Failure& f : failures) EXPECT_NE(f.code, code) << f.what;
  EXPECT_EQ(0, code);
}

// A directory of its own for a test's UNIX sockets, removed with them.
struct SocketDir {
  SocketDir() {
    char name[] = "/tmp/quorvane-line.XXXXXX";
    if (mkdtemp(name) == nullptr) {
      ADD_FAILURE() << "mkdtemp: " << strerror(errno);
    } else {
      path = name;
    }
  }
  ~SocketDir() {
    for (const std::string& f : files) unlink(f.c_str());
    rmdir(path.c_str());
  }
  // A path in the directory, removed at the end.
  std::string File(const std::string& name) {
    files.push_back(path + "/" + name);
    return files.back();
  }
  std::string path;
  std::vector<std::string> files;
};

// A connection to the socket at `path`, as another caller of the BBS's.
int ConnectToPath(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  struct sockaddr_un a = {};
  a.sun_family = AF_UNIX;
  snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A listener in the BBS's place: TCP on the loopback, or a UNIX socket.
enum class Family { kTcp, kUnix };
const char* Name(Family f) { return f == Family::kTcp ? "tcp" : "unix"; }

struct Listener {
  explicit Listener(Family family = Family::kTcp) {
    if (family == Family::kTcp) {
      fd = ListenOnLoopback(&port);
      line_name = "tcp:127.0.0.1:" + std::to_string(port);
    } else {
      std::string path = dir.File("bbs.sock");
      fd = ListenOnPath(path, 1);
      line_name = "unix:" + path;
    }
    if (fd < 0) ADD_FAILURE() << "listener: " << strerror(errno);
  }
  ~Listener() {
    if (fd >= 0) close(fd);
  }
  int Accept() { return Readable(fd, kPatienceMs) ? accept(fd, nullptr, nullptr) : -1; }
  SocketDir dir;
  int fd = -1;
  int port = 0;
  std::string line_name;  // what VELMARCH_COMn names to reach it
};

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

TEST_F(PosixLineTest, HangupSignalsRaiseTheCarrierEvent) {
  SavedSignals saved;
  InstallHangupSignals();
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    ClearCarrierEvent();
    raise(sig);
    EXPECT_TRUE(CarrierEventRaised());
    ClearCarrierEvent();
    EXPECT_FALSE(CarrierEventRaised());

    struct sigaction now;
    sigaction(sig, nullptr, &now);
    EXPECT_EQ(0, now.sa_flags & SA_RESTART);
  }
  struct sigaction pipe;
  sigaction(SIGPIPE, nullptr, &pipe);
  EXPECT_EQ(SIG_IGN, pipe.sa_handler);
}

// A socket the BBS hands over as telnet: the door answers the client but
// starts nothing, unless VELMARCH_TELNET asks it to negotiate; "raw" takes
// the telnet layer away. A socket not handed over as telnet is raw
// whatever the setting says.
TEST_F(PosixLineTest, RedirectedTelnetLineSpeaksAsTheSettingSays) {
  const std::string greeting = "\xff\xfb\x01\xff\xfb\x03";
  // The caller's bytes, in two writes: an IAC DO NAWS split between them, a
  // doubled 255, an IAC DO ECHO.
  const std::string first = "a\xff\xfd";
  const std::string second = std::string("\x1f" "b\r\0", 4) +
                             "\xff\xff" "\xff\xfd\x01" "z";
  const std::string filtered = "ab\r\xff" "z";
  struct {
    const char* name;
    bool telnet;          // Redirect's `telnet`
    const char* setting;  // VELMARCH_TELNET, nullptr: unset
    std::string greeting;
    std::string data;     // what the door reads of the caller's bytes
    std::string replies;  // the door's answers to them
    std::string sent;     // what the caller gets of "x\xffy"
  } cases[] = {
      {"unset", true, nullptr, "", filtered,
       "\xff\xfc\x1f" "\xff\xfb\x01", "x\xff\xffy"},
      {"answer", true, "answer", "", filtered,
       "\xff\xfc\x1f" "\xff\xfb\x01", "x\xff\xffy"},
      {"unknown", true, "yes", "", filtered,
       "\xff\xfc\x1f" "\xff\xfb\x01", "x\xff\xffy"},
      // Echo was offered first: asked for it, the door has nothing to say.
      {"negotiate", true, "negotiate", greeting, filtered, "\xff\xfc\x1f",
       "x\xff\xffy"},
      {"raw", true, "Raw", "", first + second, "", "x\xffy"},
      {"not telnet", false, "negotiate", "", first + second, "", "x\xffy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NEED(Kind::kSocket);
    if (c.setting != nullptr) {
      setenv("VELMARCH_TELNET", c.setting, 1);
    } else {
      unsetenv("VELMARCH_TELNET");
    }
    // VELMARCH_COM1 names something else: the redirect wins.
    std::string socket_line = "fd:" + std::to_string(door_end);
    setenv("VELMARCH_COM1", "/nonexistent/line", 1);
    line.Redirect(socket_line, c.telnet);
    unsetenv("VELMARCH_TELNET");
    ASSERT_TRUE(line.Open(1));
    EXPECT_EQ(ReadFromPeer(peer, c.greeting.size()), c.greeting);
    EXPECT_FALSE(Readable(peer, 0)) << "more than the greeting";

    WriteAll(peer, first);
    WriteAll(peer, second);
    EXPECT_EQ(ReadFromLine(line, c.data.size()), c.data);
    line.Send("x\xffy");
    EXPECT_EQ(ReadFromPeer(peer, c.replies.size() + c.sent.size()),
              c.replies + c.sent);

    // Opening again (the idle refresh) does not greet a second time.
    line.Close();
    ASSERT_TRUE(line.Open(1));
    line.Send("!");
    EXPECT_EQ(ReadFromPeer(peer, 1), "!");
    Disconnect();
  }
}

// The idle refresh lets the line rest and takes it again. On a terminal the
// BBS left in its normal mode, the caller's Ctrl-C must stay a key all the
// while: the signal keys never come back until the session ends.
TEST_F(PosixLineTest, ParkedLineKeepsTheDoorsModeUntilClose) {
  NEED(Kind::kPty);
  struct termios found = SlaveMode();
  ASSERT_NE(0u, found.c_lflag & ISIG);
  ASSERT_TRUE(line.Open(1));
  line.Park();
  EXPECT_EQ(0u, SlaveMode().c_lflag & (ISIG | ICANON | ECHO));
  EXPECT_EQ(-1, line.PollFd());
  line.Send("dropped");
  WriteAll(peer, "\x03");  // Ctrl-C while parked: a byte, kept for the door

  ASSERT_TRUE(line.Open(1));
  EXPECT_EQ(0u, SlaveMode().c_lflag & ISIG);
  EXPECT_EQ("\x03", ReadFromLine(line, 1));
  EXPECT_FALSE(Readable(peer, 0)) << "a parked line sent";
  line.Close();
  struct termios t = SlaveMode();
  EXPECT_EQ(found.c_lflag, t.c_lflag);
  EXPECT_EQ(found.c_iflag, t.c_iflag);
}

TEST_F(PosixLineTest, ParkedSocketStaysConnectedAndItsFlagsComeBackAtClose) {
  NEED(Kind::kSocket);
  int flags = fcntl(door_end, F_GETFL);
  ASSERT_TRUE(line.Open(1));
  line.Park();
  ASSERT_TRUE(line.Open(1));
  line.Send("on");
  EXPECT_EQ("on", ReadFromPeer(peer, 2));
  line.Park();
  line.Close();
  EXPECT_EQ(flags, fcntl(door_end, F_GETFL));
}

// A SIGTERM that lands after the door's last look at the event and before
// its wait: the wait returns at once, not after its 30 seconds or more; the
// next wait waits again (no busy loop).
TEST_F(PosixLineTest, HangupSignalJustBeforeTheWaitWakesIt) {
  SavedSignals saved;
  InstallHangupSignals();
  int pipe_fds[2];
  ASSERT_EQ(0, pipe(pipe_fds));
  PosixSystem system(0, nullptr);
  struct pollfd quiet = {pipe_fds[0], POLLIN, 0};
  PollWakingOnHangup(&quiet, 1, 0);  // the events so far are seen

  raise(SIGTERM);
  auto wait = std::async(std::launch::async, [&] {
    system.WaitForInput(pipe_fds[0], -1, 3600);
  });
  EXPECT_EQ(std::future_status::ready,
            wait.wait_for(milliseconds(kPatienceMs)));
  if (wait.wait_for(milliseconds(0)) != std::future_status::ready) {
    WriteAll(pipe_fds[1], "x");  // frees the wait
  }
  wait.get();
  EXPECT_EQ(0, PollWakingOnHangup(&quiet, 1, 10));
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

// A send the caller holds with XOFF asks the hold check before each wait and
// gives up when it says so; the rest of the bytes is dropped.
int g_hold_checks = 0;
bool GiveUpOnThirdCheck() { return ++g_hold_checks >= 3; }

TEST_F(PosixLineTest, HeldSendGivesUpWhenTheHoldCheckSaysSo) {
  for (Kind kind : {Kind::kPty, Kind::kSocket}) {
    SCOPED_TRACE(Name(kind));
    if (!Connect(kind)) continue;
    ASSERT_TRUE(line.Open(1));
    line.SetHoldCheck(&GiveUpOnThirdCheck);
    PauseSending(line, peer);
    g_hold_checks = 0;
    {
      BackgroundSend send(&line, "held", peer);
      EXPECT_TRUE(send.FinishesWithin(milliseconds(kPatienceMs)));
    }
    EXPECT_EQ(3, g_hold_checks);
    EXPECT_FALSE(CarrierEventRaised());
    WriteAll(peer, XON);
    line.Send("after");
    EXPECT_EQ("after", ReadFromPeer(peer, 5));
    line.SetHoldCheck(nullptr);
  }
}

// The door dies of a crash while it has a descriptor of the BBS's (a shared
// socket, or a terminal the BBS left cooked): its file status flags and its
// terminal settings are as the BBS left them.
TEST_F(PosixLineTest, CrashPutsBackTheSharedLinesFlagsAndMode) {
  struct {
    const char* name;
    Kind kind;
    int signal;
  } cases[] = {
      {"socket, abort", Kind::kSocket, SIGABRT},
      {"socket, bad pointer", Kind::kSocket, SIGSEGV},
      {"pty, abort", Kind::kPty, SIGABRT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer takes SIGSEGV for its own report.
    if (c.signal == SIGSEGV) continue;
#endif
    if (!Connect(c.kind)) continue;
    int fd = door_end;
    setenv("VELMARCH_COM1", ("fd:" + std::to_string(fd)).c_str(), 1);
    int flags = fcntl(fd, F_GETFL);
    struct termios found = {};
    bool tty = tcgetattr(fd, &found) == 0;
    pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
      alarm(20);
      InstallHangupSignals();
      PosixLine door_line;
      if (!door_line.Open(1)) _exit(10);
      if (!(fcntl(fd, F_GETFL) & O_NONBLOCK)) _exit(11);
      if (c.signal == SIGSEGV) raise(SIGSEGV);
      abort();
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(flags, fcntl(fd, F_GETFL));
    if (tty) {
      struct termios t = SlaveMode();
      EXPECT_EQ(found.c_lflag, t.c_lflag);
      EXPECT_EQ(found.c_iflag, t.c_iflag);
    }
  }
}

TEST_F(PosixLineTest, TerminalSignalsNeverStopOrEndTheDoor) {
  SavedSignals saved;
  InstallHangupSignals();
  for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU}) {
    struct sigaction now;
    sigaction(sig, nullptr, &now);
    EXPECT_EQ(SIG_IGN, now.sa_handler) << strsignal(sig);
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
