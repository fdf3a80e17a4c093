#ifndef QUORVANE_TESTING_CURSES_CONSOLE_TEST_H_
#define QUORVANE_TESTING_CURSES_CONSOLE_TEST_H_

// The fixture of the console's tests: the sysop's terminal as a
// pseudo-terminal, what the console sends to it, and keys typed into it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/console_posix.h"
#include "testing/scoped_env.h"

namespace platform {

#define ESC "\x1b"
#define SMILE "\xe2\x98\xba"  // U+263A, CP437 0x01, in UTF-8

// How long a test waits for the terminal before it gives up; the tests
// never depend on how fast anything happens.
constexpr auto kPatience = std::chrono::seconds(5);

using testing_support::ScopedEnv;

// The sysop's terminal as a pseudo-terminal of 25 rows by 80 columns: what
// the console sends is collected from the master side; keys are typed into
// it.
struct CursesConsoleTest : testing::Test {
  void SetUp() override {
    struct winsize size = {25, 80, 0, 0};
    char name[256];
    if (openpty(&master_, &slave_, name, nullptr, &size) < 0)
      GTEST_SKIP() << "no pseudo-terminal here";
    device_ = name;
    reader_ = std::thread([this] { Drain(); });
  }

  void TearDown() override {
    console_.reset();
    if (reader_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
      }
      reader_.join();
    }
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }

  void Drain() {
    char buf[4096];
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        if (stop_) return;
      }
      struct pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> lock(mu_);
      received_.append(buf, n);
      arrived_.notify_all();
    }
  }

  // Opens the console on the pseudo-terminal; fails the test when it comes
  // out headless.
  CursesConsole* Open() {
    console_ = CursesConsole::Open(device_);
    auto* curses = dynamic_cast<CursesConsole*>(console_.get());
    EXPECT_NE(nullptr, curses) << "headless on " << device_;
    return curses;
  }

  // True once the terminal has been sent `bytes` since the last Forget.
  bool Received(const std::string& bytes) {
    std::unique_lock<std::mutex> lock(mu_);
    return arrived_.wait_for(lock, kPatience, [&] {
      return received_.find(bytes) != std::string::npos;
    });
  }
  void Forget() {
    std::lock_guard<std::mutex> lock(mu_);
    received_.clear();
  }

  void Type(const std::string& bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()),
              write(master_, bytes.data(), bytes.size()));
  }

  // The next key, waiting on the console's descriptor as the door does.
  std::string NextKey() {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
      std::string key = console_->ReadKey();
      if (!key.empty() || std::chrono::steady_clock::now() > deadline)
        return key;
      struct pollfd p = {console_->KeyFd(), POLLIN, 0};
      poll(&p, 1, 50);
    }
  }

  ScopedEnv term_{"TERM", "xterm"};
  ScopedEnv lines_{"LINES", nullptr};
  ScopedEnv columns_{"COLUMNS", nullptr};
  int master_ = -1, slave_ = -1;
  std::string device_;
  std::unique_ptr<Console> console_;

  std::thread reader_;
  std::mutex mu_;
  std::condition_variable arrived_;
  std::string received_;
  bool stop_ = false;
};

}  // namespace platform

#endif  // QUORVANE_TESTING_CURSES_CONSOLE_TEST_H_
