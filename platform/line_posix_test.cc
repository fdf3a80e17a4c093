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
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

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
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], nullptr, &saved_[i]);
  }
  ~SavedSignals() {
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  }

 private:
  static constexpr int kSignals[3] = {SIGHUP, SIGTERM, SIGPIPE};
  struct sigaction saved_[3];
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

TEST_F(PosixLineTest, OpenFailsWithErrnoOnLinesThatCannotBeTaken) {
  int closed_fd = dup(2);
  ASSERT_GE(closed_fd, 0);
  close(closed_fd);
  struct {
    const char* name;
    std::string value;
    int error;
  } cases[] = {
      {"missing device", "/nonexistent/quorvane-line", ENOENT},
      {"fd without number", "fd:", EINVAL},
      {"fd not a number", "fd:3x", EINVAL},
      {"fd not open", "fd:" + std::to_string(closed_fd), EBADF},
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

TEST_F(PosixLineTest, RedirectedTelnetLineNegotiatesAndFilters) {
  NEED(Kind::kSocket);
  // VELMARCH_COM1 names something else: the redirect wins.
  std::string socket_line = "fd:" + std::to_string(door_end);
  setenv("VELMARCH_COM1", "/nonexistent/line", 1);
  line.Redirect(socket_line, true);
  ASSERT_TRUE(line.Open(1));
  EXPECT_EQ(ReadFromPeer(peer, 6), "\xff\xfb\x01\xff\xfb\x03");

  // A client's requests, split over two writes, around the caller's typing.
  WriteAll(peer, "a\xff\xfd");
  WriteAll(peer, std::string("\x1f" "b\r\0", 4) + "\xff\xff");
  EXPECT_EQ(ReadFromLine(line, 4), "ab\r\xff");
  EXPECT_EQ(ReadFromPeer(peer, 3), "\xff\xfc\x1f");

  line.Send("x\xffy");
  EXPECT_EQ(ReadFromPeer(peer, 4), "x\xff\xffy");

  // Opening again (the idle refresh) does not greet a second time.
  line.Close();
  ASSERT_TRUE(line.Open(1));
  line.Send("z");
  EXPECT_EQ(ReadFromPeer(peer, 1), "z");
}

}  // namespace
}  // namespace platform
