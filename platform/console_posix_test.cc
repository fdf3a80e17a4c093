#include "platform/console_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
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

namespace platform {
namespace {

#define ESC "\x1b"
#define SMILE "\xe2\x98\xba"  // U+263A, CP437 0x01, in UTF-8

// How long a test waits for the terminal before it gives up; the tests
// never depend on how fast anything happens.
constexpr auto kPatience = std::chrono::seconds(5);

// An environment variable set for the test's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  std::string old_;
};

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

TEST_F(CursesConsoleTest, PresentDrawsCp437GlyphsInPcColours) {
  if (Open() == nullptr) return;
  // On an 8-colour xterm the background's colour number comes last before
  // each glyph.
  struct Case {
    const char* name;
    uint8_t code, attr;
    std::string glyph;       // in UTF-8
    std::string background;  // the end of what precedes it
  } cases[] = {
      {"shade, yellow on blue", 0xB0, 0x1E, "\xe2\x96\x91", "44m"},
      {"smile, black on cyan", 0x01, 0x30, "\xe2\x98\xba", "46m"},
      {"block, green on brown", 0xDB, 0x62, "\xe2\x96\x88", "43m"},
      {"letter, grey on red", 'Q', 0x47, "Q", "41m"},
  };
  Screen screen;
  int row = 1;
  for (const Case& c : cases) screen.Put(row++, 5, c.code, c.attr);
  console_->Present(screen);
  for (const Case& c : cases) {
    ASSERT_TRUE(Received(c.glyph)) << c.name;
    std::lock_guard<std::mutex> lock(mu_);
    std::string before = received_.substr(0, received_.find(c.glyph));
    ASSERT_GE(before.size(), c.background.size()) << c.name;
    EXPECT_EQ(c.background, before.substr(before.size() - c.background.size()))
        << c.name;
  }
}

TEST_F(CursesConsoleTest, KeysArriveInPcCodes) {
  if (Open() == nullptr) return;
  struct Case {
    const char* name;
    std::string typed;
    std::string key;
  } cases[] = {
      {"up", ESC "[A", keys::Extended(keys::kUp)},
      {"up, keypad mode", ESC "OA", keys::Extended(keys::kUp)},
      {"down", ESC "[B", keys::Extended(keys::kDown)},
      {"right", ESC "[C", keys::Extended(keys::kRight)},
      {"left", ESC "[D", keys::Extended(keys::kLeft)},
      {"home", ESC "[H", keys::Extended(keys::kHome)},
      {"F3", ESC "OR", keys::Extended(keys::kF3)},
      {"F5", ESC "[15~", keys::Extended(keys::kF5)},
      {"F10", ESC "[21~", keys::Extended(keys::kF10)},
      {"Alt-X", ESC "x", keys::Extended(keys::kAltX)},
      {"Alt-N", ESC "N", keys::Extended(keys::kAltN)},
      {"Enter", "\r", "\r"},
      {"Enter as LF", "\n", "\r"},
      {"Backspace", "\x7f", "\b"},
      {"letter", "q", "q"},
      {"e acute is CP437 82h", "\xc3\xa9", "\x82"},
      {"lone ESC", ESC, ESC},
  };
  for (const Case& c : cases) {
    Type(c.typed);
    EXPECT_EQ(c.key, NextKey()) << c.name;
    EXPECT_EQ("", console_->ReadKey()) << c.name;
  }
}

TEST_F(CursesConsoleTest, EscapeFollowedByAnotherKeyGivesBoth) {
  if (Open() == nullptr) return;
  Type(ESC "q");
  EXPECT_EQ(ESC, NextKey());
  EXPECT_EQ("q", NextKey());
}

TEST_F(CursesConsoleTest, ShellRunsAndTheScreenComesBack) {
  if (Open() == nullptr) return;
  Screen screen;
  screen.Put(1, 1, 0x01, 0x07);
  console_->Present(screen);
  ASSERT_TRUE(Received(SMILE));

  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() /
                 ("quorvane-shell-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path shell = dir / "shell", mark = dir / "ran";
  std::ofstream(shell) << "#!/bin/sh\necho \"$0\" > '" << mark.string()
                       << "'\n";
  fs::permissions(shell, fs::perms::owner_all);
  {
    ScopedEnv env("SHELL", shell.c_str());
    console_->RunShell();
  }
  std::string ran;
  std::getline(std::ifstream(mark), ran);
  EXPECT_EQ(shell.string(), ran);
  fs::remove_all(dir);

  // The shell may have drawn anything: the unchanged screen is drawn anew.
  Forget();
  console_->Present(screen);
  EXPECT_TRUE(Received(SMILE));
}

TEST_F(CursesConsoleTest, TooSmallOrNoTerminalIsHeadless) {
  struct Case {
    const char* name;
    std::string device;
    const char* term;
    unsigned short rows;
  } cases[] = {
      {"24 rows", device_, "xterm", 24},
      {"unknown terminal type", device_, "no-such-terminal", 25},
      {"no cursor addressing", device_, "dumb", 25},
      {"not a terminal", "/dev/null", "xterm", 25},
      {"no such device", "/dev/quorvane-none", "xterm", 25},
  };
  for (const Case& c : cases) {
    struct winsize size = {c.rows, 80, 0, 0};
    ASSERT_EQ(0, ioctl(slave_, TIOCSWINSZ, &size));
    ScopedEnv term("TERM", c.term);
    auto console = CursesConsole::Open(c.device);
    EXPECT_NE(nullptr, dynamic_cast<NullConsole*>(console.get())) << c.name;
  }
}

TEST_F(CursesConsoleTest, LocalConsoleSetting) {
  EXPECT_NE(nullptr,
            dynamic_cast<NullConsole*>(OpenLocalConsole("none", false).get()));
  // Standard I/O that is the caller's line is never the sysop's screen.
  EXPECT_NE(nullptr,
            dynamic_cast<NullConsole*>(OpenLocalConsole("", true).get()));
  console_ = OpenLocalConsole(device_, true);
  EXPECT_NE(nullptr, dynamic_cast<CursesConsole*>(console_.get()));
  // One console at a time.
  EXPECT_NE(nullptr,
            dynamic_cast<NullConsole*>(OpenLocalConsole(device_, false).get()));
}

}  // namespace
}  // namespace platform
