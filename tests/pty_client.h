#ifndef QUORVANE_TESTS_PTY_CLIENT_H_
#define QUORVANE_TESTS_PTY_CLIENT_H_

// A caller's own client program (telnet, ssh) run on a pseudo-terminal of
// 80x25, as a caller runs it in a terminal window: what it prints is
// collected, keys are typed into it, and every cursor position request it
// prints is answered as the caller's terminal would.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace e2e {

class PtyClient {
 public:
  PtyClient() = default;
  ~PtyClient() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) close(master_);
  }
  PtyClient(const PtyClient&) = delete;
  PtyClient& operator=(const PtyClient&) = delete;

  // Cursor requests are answered with `report` (ESC [ row ; col R).
  void AnswerWith(const std::string& report) {
    std::lock_guard<std::mutex> lock(mutex_);
    report_ = report;
  }

  // Runs argv[0] (looked up in PATH) with `env` added to the test's own
  // environment, TERM=xterm. False (after a test failure) when it cannot.
  bool Start(const std::vector<std::string>& argv,
             const std::vector<std::pair<std::string, std::string>>& env) {
    struct winsize ws = {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_t pid = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid < 0) {
      ADD_FAILURE() << "forkpty: " << strerror(errno);
      return false;
    }
    if (pid == 0) {
      setenv("TERM", "xterm", 1);
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> args;
      std::vector<std::string> copy = argv;
      for (std::string& a : copy) args.push_back(&a[0]);
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    pid_ = pid;
    reader_ = std::thread([this] { Read(); });
    return true;
  }

  void Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  // Waits until `bytes` has been printed after the previous match, at most
  // `seconds`; the next search starts after it.
  bool ReadUntil(const std::string& bytes, double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    size_t at = std::string::npos;
    bool found = arrived_.wait_for(
        lock, std::chrono::duration<double>(seconds), [&] {
          at = received_.find(bytes, mark_);
          return at != std::string::npos;
        });
    if (found) mark_ = at + bytes.size();
    return found;
  }

  std::string Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

  // Waits for the client to end, at most `seconds`; its exit code, or -1
  // (it is then killed).
  int WaitExit(double seconds) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status)
                                 : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

 private:
  void Read() {
    char buf[4096];
    size_t answered = 0;
    while (!stop_) {
      struct pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        break;  // EIO: the client is gone
      }
      std::string reply;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(buf, static_cast<size_t>(n));
        size_t at;
        while ((at = received_.find("\x1b[6n", answered)) !=
               std::string::npos) {
          reply += report_;
          answered = at + 4;
        }
      }
      arrived_.notify_all();
      if (!reply.empty()) Send(reply);
    }
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::string received_;
  std::string report_ = "\x1b[24;80R";
  size_t mark_ = 0;
};

// A TCP port on 127.0.0.1 that nothing listens on at the moment (the
// kernel's pick); 0 when none can be had.
inline int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  struct sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

// True once something accepts connections on 127.0.0.1:`port`, within
// `seconds`. The probing connection is closed at once.
inline bool WaitForListener(int port, double seconds) {
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool up = fd >= 0 &&
              connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0) close(fd);
    if (up) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Runs `argv` as a background service of the test (a listener, a server)
// in a process group of its own; the group is ended (TERM, then KILL) when
// the object goes.
class Service {
 public:
  explicit Service(const std::vector<std::string>& argv,
                   const std::string& log_path) {
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int null_in = open("/dev/null", O_RDONLY);
      if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
      }
      if (null_in >= 0) dup2(null_in, 0);
      std::vector<std::string> copy = argv;
      std::vector<char*> args;
      for (std::string& a : copy) args.push_back(&a[0]);
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    if (pid_ > 0) setpgid(pid_, pid_);
  }
  ~Service() { Stop(); }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  pid_t Pid() const { return pid_; }

  // Sends the service (the group's leader) a TERM and waits, at most
  // `seconds`, for it to end; whatever of its group is left is then killed.
  void Stop(double seconds = 10) {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline &&
           waitpid(pid_, nullptr, WNOHANG) == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, WNOHANG);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace e2e

#endif  // QUORVANE_TESTS_PTY_CLIENT_H_
