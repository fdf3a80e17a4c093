#ifndef QUORVANE_TESTING_POSIX_LINE_TEST_H_
#define QUORVANE_TESTING_POSIX_LINE_TEST_H_

// The fixture of the caller's line's tests: a caller on a pseudo-terminal or
// a socket, sends watched from their own thread, listeners in the BBS's
// place.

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

#include "platform/line_posix.h"

namespace platform {


using std::chrono::milliseconds;

#define XON "\x11"
#define XOFF "\x13"

constexpr int kPatienceMs = 5000;  // a bound for things that must happen

inline bool Readable(int fd, int ms) {
  struct pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

inline void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0) << "write: " << strerror(errno);
    done += static_cast<size_t>(n);
  }
}

// Reads up to `n` bytes the door sent, giving up when none comes for a while.
inline std::string ReadFromPeer(int fd, size_t n, int ms = kPatienceMs) {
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
inline std::string ReadFromLine(PosixLine& line, size_t n) {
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
inline const char* Name(Kind kind) {
  return kind == Kind::kPty ? "pty" : "socket";
}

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
inline int ConnectToPath(const std::string& path) {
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
inline const char* Name(Family f) {
  return f == Family::kTcp ? "tcp" : "unix";
}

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

}  // namespace platform

#endif  // QUORVANE_TESTING_POSIX_LINE_TEST_H_
