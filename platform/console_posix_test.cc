#include "platform/console_posix.h"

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

#include "platform/terminfo_fallback_posix.h"
#include "testing/scoped_env.h"
#include "testing/scratch_dir.h"

namespace platform {
namespace {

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
  // The shell reports whether it inherited a descriptor of the door's that
  // is not marked close-on-exec (as an inherited caller's line is not).
  constexpr int kDoorFd = 47;
  int door_fd = open("/dev/null", O_RDONLY);
  ASSERT_EQ(kDoorFd, dup2(door_fd, kDoorFd));
  close(door_fd);
  // And the signals it starts with ignored: none of the door's (it ignores
  // SIGPIPE and SIGXFSZ, among others).
  std::ofstream(shell) << "#!/bin/sh\n{ echo \"$0\"; [ -e /proc/$$/fd/"
                       << kDoorFd << " ] && echo inherited"
                       << " || echo closed; grep '^SigIgn:' /proc/$$/status;"
                       << " } > '" << mark.string() << "'\n";
  fs::permissions(shell, fs::perms::owner_all);
  struct sigaction ignore = {}, old_pipe, old_xfsz;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old_pipe);
  sigaction(SIGXFSZ, &ignore, &old_xfsz);
  {
    ScopedEnv env("SHELL", shell.c_str());
    console_->RunShell();
  }
  sigaction(SIGPIPE, &old_pipe, nullptr);
  sigaction(SIGXFSZ, &old_xfsz, nullptr);
  close(kDoorFd);
  std::ifstream marks(mark);
  std::string ran, fd, ignored;
  std::getline(marks, ran);
  std::getline(marks, fd);
  std::getline(marks, ignored);
  EXPECT_EQ(shell.string(), ran);
  EXPECT_EQ("closed", fd);
  unsigned long long mask =
      std::stoull(ignored.substr(ignored.find_first_of("0123456789abcdef")),
                  nullptr, 16);
  for (int sig : {SIGPIPE, SIGXFSZ}) {
    EXPECT_EQ(mask & (1ULL << (sig - 1)), 0u) << strsignal(sig);
  }
  fs::remove_all(dir);

  // The shell may have drawn anything: the unchanged screen is drawn anew.
  Forget();
  console_->Present(screen);
  EXPECT_TRUE(Received(SMILE));
}

TEST_F(CursesConsoleTest, NoTerminalIsHeadless) {
  struct Case {
    const char* name;
    std::string device;
    const char* term;
  } cases[] = {
      {"no cursor addressing", device_, "dumb"},
      {"not a terminal", "/dev/null", "xterm"},
      {"no such device", "/dev/quorvane-none", "xterm"},
  };
  for (const Case& c : cases) {
    ScopedEnv term("TERM", c.term);
    auto console = CursesConsole::Open(c.device);
    EXPECT_NE(nullptr, dynamic_cast<NullConsole*>(console.get())) << c.name;
  }
}

TEST_F(CursesConsoleTest, OnlyChangedCellsAreDrawnAgain) {
  CursesConsole* curses = Open();
  if (curses == nullptr) return;
  Screen screen;
  screen.Put(1, 1, 'A', 0x07);
  console_->Present(screen);
  uint64_t all = curses->cells_drawn();
  EXPECT_EQ(uint64_t{Screen::kRows * Screen::kCols}, all);
  ASSERT_TRUE(Received("A"));

  Forget();
  screen.Put(3, 7, 'B', 0x1E);
  screen.Locate(3, 8);
  console_->Present(screen);
  EXPECT_EQ(all + 1, curses->cells_drawn());
  EXPECT_TRUE(Received("B"));

  // Unchanged: nothing is drawn.
  console_->Present(screen);
  EXPECT_EQ(all + 1, curses->cells_drawn());
}

// How many SGR sequences (ESC [ ... m) `bytes` holds.
int ColourSequences(const std::string& bytes) {
  int n = 0;
  for (size_t at = bytes.find(ESC "["); at != std::string::npos;
       at = bytes.find(ESC "[", at + 2)) {
    size_t end = bytes.find_first_not_of("0123456789;", at + 2);
    if (end != std::string::npos && bytes[end] == 'm') ++n;
  }
  return n;
}

// What goes to the terminal follows its own description: no padding marks
// from its capabilities, a colour sent where it changes and not per cell,
// and the last cell left alone on a terminal that would scroll for it.
TEST_F(CursesConsoleTest, FramesFollowTheTerminalsDescription) {
  struct Case {
    const char* term;
    bool last_cell_written;
  } cases[] = {
      {"xterm", true},          // delayed wrap
      {"vt100", true},          // padding in its capabilities
      {"ansi", false},          // automatic margins without delayed wrap
      {"xterm-256color", true}, // sixteen colours
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    ScopedEnv term("TERM", c.term);
    Forget();
    if (Open() == nullptr) return;
    Screen screen;
    for (int r = 1; r <= Screen::kRows; ++r)
      for (int col = 1; col <= Screen::kCols; ++col)
        screen.Put(r, col, 'x', 0x1E);
    screen.Put(25, 80, 0x01, 0x1E);  // a smile in the last cell
    screen.Put(1, 1, 'S', 0x1E);     // the first cell, drawn first
    screen.Locate(12, 40);
    console_->Present(screen);
    ASSERT_TRUE(Received("S"));
    // The cursor's last move ends the frame.
    ASSERT_TRUE(Received(ESC "[12;40H"));
    std::string got;
    {
      std::lock_guard<std::mutex> lock(mu_);
      got = received_;
    }
    EXPECT_EQ(got.find("$<"), std::string::npos);
    EXPECT_EQ(got.find(SMILE) != std::string::npos, c.last_cell_written);
    // One colour for 2,000 cells of one colour: its sequences are sent
    // once after the clear.
    std::string frame = got.substr(got.find('S'));
    EXPECT_EQ(0, ColourSequences(frame)) << frame.substr(0, 200);
    console_.reset();
  }
}

TEST_F(CursesConsoleTest, SmallTerminalShowsWhatFitsAndTheSizeNeeded) {
  struct Case {
    const char* name;
    unsigned short rows, cols;
    std::string note;
    int last_row_shown;
  } cases[] = {
      {"24 rows", 24, 80,
       "This window is 80x24: the door's screen needs 80x25.", 23},
      {"60 columns", 30, 60,
       "This window is 60x30: the door's screen needs 80x25.", 25},
  };
  for (const Case& c : cases) {
    struct winsize size = {c.rows, c.cols, 0, 0};
    ASSERT_EQ(0, ioctl(slave_, TIOCSWINSZ, &size));
    Forget();
    CursesConsole* curses = Open();
    if (curses == nullptr) return;
    Screen screen;
    screen.Put(1, 1, 'R', 0x07);
    screen.Put(c.last_row_shown, 2, 'L', 0x07);
    screen.Put(c.last_row_shown + 1, 3, 'X', 0x07);
    console_->Present(screen);
    EXPECT_TRUE(Received(c.note)) << c.name;
    EXPECT_TRUE(Received("L")) << c.name;
    {
      std::lock_guard<std::mutex> lock(mu_);
      EXPECT_EQ(std::string::npos, received_.find('X')) << c.name;
    }
    // Keys work as on a terminal of full size.
    Type("q");
    EXPECT_EQ("q", NextKey()) << c.name;
    console_.reset();
  }
}

TEST_F(CursesConsoleTest, SizeChangeWakesAndRedrawsEverything) {
  CursesConsole* curses = Open();
  if (curses == nullptr) return;
  Screen screen;
  screen.Put(2, 2, 0x01, 0x07);
  console_->Present(screen);
  ASSERT_TRUE(Received(SMILE));
  uint64_t before = curses->cells_drawn();

  struct Case {
    unsigned short rows, cols;
    uint64_t cells;  // drawn by the redraw
  } cases[] = {{30, 100, 25 * 80}, {24, 80, 23 * 80}, {25, 80, 25 * 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    struct winsize size = {c.rows, c.cols, 0, 0};
    ASSERT_EQ(0, ioctl(slave_, TIOCSWINSZ, &size));
    // The door's terminal signals the change; the key descriptor wakes.
    raise(SIGWINCH);
    struct pollfd p = {console_->KeyFd(), POLLIN, 0};
    EXPECT_EQ(1, poll(&p, 1, 0));
    EXPECT_EQ("", console_->ReadKey());
    Forget();
    console_->Present(screen);
    EXPECT_EQ(before + c.cells, curses->cells_drawn());
    before = curses->cells_drawn();
    EXPECT_TRUE(Received(SMILE));
    // The wake-up has been taken.
    EXPECT_EQ(0, poll(&p, 1, 0));
  }
}

// A terminal of more rows or columns than curses can hold (the kernel keeps
// up to 65535 a side), from the start or as it changes: the whole screen is
// drawn at its top-left, again after the shell (when curses looks at the
// size itself), and keys arrive.
TEST_F(CursesConsoleTest, HugeTerminalShowsTheWholeScreen) {
  struct Size {
    unsigned short rows, cols;
  } sizes[] = {{65535, 80}, {25, 65535}, {40000, 40000}, {32768, 32768}};
  auto shell_and_back = [&](CursesConsole* curses, const Screen& screen) {
    uint64_t before = curses->cells_drawn();
    {
      ScopedEnv shell("SHELL", "/bin/true");
      console_->RunShell();
    }
    Forget();
    console_->Present(screen);
    EXPECT_EQ(before + Screen::kRows * Screen::kCols, curses->cells_drawn());
    EXPECT_TRUE(Received(SMILE));
    Type("q");
    EXPECT_EQ("q", NextKey());
  };
  Screen screen;
  screen.Put(25, 80, 0x01, 0x07);  // the screen's last cell

  for (const Size& size : sizes) {
    SCOPED_TRACE("from the start, " + std::to_string(size.cols) + "x" +
                 std::to_string(size.rows));
    struct winsize ws = {size.rows, size.cols, 0, 0};
    ASSERT_EQ(0, ioctl(slave_, TIOCSWINSZ, &ws));
    Forget();
    CursesConsole* curses = Open();
    if (curses == nullptr) continue;
    console_->Present(screen);
    EXPECT_EQ(uint64_t{Screen::kRows * Screen::kCols}, curses->cells_drawn());
    EXPECT_TRUE(Received(SMILE));
    shell_and_back(curses, screen);
    console_.reset();
  }

  struct winsize normal = {25, 80, 0, 0};
  ASSERT_EQ(0, ioctl(slave_, TIOCSWINSZ, &normal));
  CursesConsole* curses = Open();
  if (curses == nullptr) return;
  console_->Present(screen);
  for (const Size& size : sizes) {
    SCOPED_TRACE("changed to " + std::to_string(size.cols) + "x" +
                 std::to_string(size.rows));
    struct winsize ws = {size.rows, size.cols, 0, 0};
    ASSERT_EQ(0, ioctl(slave_, TIOCSWINSZ, &ws));
    uint64_t before = curses->cells_drawn();
    Forget();
    console_->Present(screen);
    EXPECT_EQ(before + Screen::kRows * Screen::kCols, curses->cells_drawn());
    EXPECT_TRUE(Received(SMILE));
    {
      std::lock_guard<std::mutex> lock(mu_);
      EXPECT_EQ(std::string::npos, received_.find("This window is"));
    }
    shell_and_back(curses, screen);
  }
}

// A window huge one way and too small the other shows what fits, and the
// note gives its size as it is.
TEST_F(CursesConsoleTest, HugeOneWaySmallTheOther) {
  struct Case {
    unsigned short rows, cols;
    std::string note;
    int last_row_shown;
  } cases[] = {
      {40000, 60, "This window is 60x40000: the door's screen needs 80x25.",
       25},
      {24, 65535, "This window is 65535x24: the door's screen needs 80x25.",
       23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    struct winsize size = {c.rows, c.cols, 0, 0};
    ASSERT_EQ(0, ioctl(slave_, TIOCSWINSZ, &size));
    Forget();
    if (Open() == nullptr) return;
    Screen screen;
    screen.Put(c.last_row_shown, 2, 'L', 0x07);
    screen.Put(c.last_row_shown + 1, 3, 'X', 0x07);
    console_->Present(screen);
    EXPECT_TRUE(Received(c.note));
    EXPECT_TRUE(Received("L"));
    {
      std::lock_guard<std::mutex> lock(mu_);
      EXPECT_EQ(std::string::npos, received_.find('X'));
    }
    console_.reset();
  }
}

// A terminal whose size the kernel does not know (0x0): at the start it is
// what LINES and COLUMNS say, within what curses holds, else what its
// description says (an xterm's 80x24); LINES and COLUMNS are left as they
// were. Changed to 0x0, it keeps the size it had.
TEST_F(CursesConsoleTest, UnknownSize) {
  struct Case {
    const char* name;
    const char* lines;
    const char* columns;
    bool whole;  // the whole screen is shown, without the note
  } cases[] = {
      {"nothing set", nullptr, nullptr, false},
      {"LINES and COLUMNS beyond what curses holds", "65535", "40000", true},
  };
  struct winsize unknown = {0, 0, 0, 0};
  ASSERT_EQ(0, ioctl(slave_, TIOCSWINSZ, &unknown));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv lines("LINES", c.lines);
    ScopedEnv columns("COLUMNS", c.columns);
    Forget();
    CursesConsole* curses = Open();
    if (curses == nullptr) return;
    EXPECT_EQ(c.lines != nullptr, getenv("LINES") != nullptr);
    if (c.lines != nullptr) {
      EXPECT_STREQ(c.lines, getenv("LINES"));
      EXPECT_STREQ(c.columns, getenv("COLUMNS"));
    }
    Screen screen;
    screen.Put(25, 1, 'Z', 0x07);
    console_->Present(screen);
    if (c.whole) {
      EXPECT_TRUE(Received("Z"));
    } else {
      EXPECT_TRUE(
          Received("This window is 80x24: the door's screen needs 80x25."));
    }
    console_.reset();
  }

  struct winsize normal = {25, 80, 0, 0};
  ASSERT_EQ(0, ioctl(slave_, TIOCSWINSZ, &normal));
  CursesConsole* curses = Open();
  if (curses == nullptr) return;
  Screen screen;
  console_->Present(screen);
  uint64_t drawn = curses->cells_drawn();
  ASSERT_EQ(0, ioctl(slave_, TIOCSWINSZ, &unknown));
  console_->Present(screen);
  EXPECT_EQ(drawn, curses->cells_drawn());
  Forget();
  screen.Put(25, 80, 0x01, 0x07);
  console_->Present(screen);
  EXPECT_EQ(drawn + 1, curses->cells_drawn());
  EXPECT_TRUE(Received(SMILE));
  Type("q");
  EXPECT_EQ("q", NextKey());
}

TEST_F(CursesConsoleTest, HungUpTerminalLeavesTheConsoleHeadless) {
  if (Open() == nullptr) return;
  Screen screen;
  console_->Present(screen);
  // The window closes: the terminal hangs up.
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  reader_.join();
  close(master_);
  master_ = -1;
  struct pollfd p = {console_->KeyFd(), POLLIN, 0};
  ASSERT_EQ(1, poll(&p, 1, 0));
  EXPECT_EQ("", console_->ReadKey());
  // Nothing is left to wake a wait, and the terminal is closed.
  EXPECT_EQ(-1, console_->KeyFd());
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    auto target = std::filesystem::read_symlink(e.path(), error);
    EXPECT_NE(device_, target.string()) << e.path();
  }
  screen.Put(1, 1, 'Z', 0x07);
  console_->Present(screen);
  console_->RunShell();
  EXPECT_EQ("", console_->ReadKey());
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

// A machine with no description for the sysop's terminal type: the places
// the terminal library looks besides its own directories (which hold none
// of the names the tests give) are empty.
struct TerminalDescriptionTest : CursesConsoleTest {
  // Opens the console with TERM `type` and draws a frame: true when the
  // console is not headless and the frame's cursor position reached the
  // terminal. The console is left open.
  bool Draws(const char* type) {
    setenv("TERM", type, 1);
    Forget();
    if (Open() == nullptr) return false;
    Screen screen;
    screen.Put(1, 1, 'S', 0x07);
    screen.Locate(12, 40);
    console_->Present(screen);
    return Received("S") && Received(ESC "[12;40H");
  }

  testing_support::ScratchDir scratch_;
  std::string tmp_ = scratch_.Make("tmp");
  std::string terminfo_ = scratch_.Make("terminfo");
  std::string dirs_ = scratch_.Make("dirs");
  std::string home_ = scratch_.Make("home");
  ScopedEnv tmpdir_env_{"TMPDIR", tmp_.c_str()};
  ScopedEnv home_env_{"HOME", home_.c_str()};
  ScopedEnv terminfo_env_{"TERMINFO", terminfo_.c_str()};
  ScopedEnv dirs_env_{"TERMINFO_DIRS", dirs_.c_str()};
};

TEST_F(TerminalDescriptionTest, TypeTheMachineLacksIsDrawnWithABuiltInOne) {
  for (const char* type :
       {"xterm-nosuchterm", "linux-nosuchterm", "screen-nosuchterm",
        "tmux-nosuchterm", "nosuchterm"}) {
    SCOPED_TRACE(type);
    EXPECT_TRUE(Draws(type));
    // The environment is as the door was given it, for the sysop's shell,
    // and the description's directory is gone.
    EXPECT_STREQ(terminfo_.c_str(), getenv("TERMINFO"));
    EXPECT_STREQ(dirs_.c_str(), getenv("TERMINFO_DIRS"));
    EXPECT_STREQ(type, getenv("TERM"));
    EXPECT_TRUE(std::filesystem::is_empty(tmp_));
    console_.reset();
  }
}

// The machine's own description, from its database, TERMINFO, TERMINFO_DIRS
// or ~/.terminfo, is the one used: no temporary directory is needed (none
// can be made here).
TEST_F(TerminalDescriptionTest, TypeTheMachineHasIsItsOwn) {
  const std::string file = scratch_.path() + "/not-a-directory";
  std::ofstream(file) << "x";
  ScopedEnv tmpdir("TMPDIR", file.c_str());
  // A description of the door's own under names the machine lacks.
  const BuiltInTerminfo& vt100 = NearestBuiltInTerminfo("vt100");
  const struct {
    std::string dir;
    const char* name;
  } own[] = {{terminfo_, "quorvane-info"},
             {dirs_, "quorvane-dirs"},
             {home_ + "/.terminfo", "quorvane-home"}};
  for (const auto& o : own) {
    std::filesystem::create_directories(o.dir + "/q");
    std::ofstream(o.dir + "/q/" + o.name)
        .write(reinterpret_cast<const char*>(vt100.bytes), vt100.size);
  }
  for (const char* type : {"xterm-256color", "vt100", "quorvane-info",
                           "quorvane-dirs", "quorvane-home"}) {
    EXPECT_TRUE(Draws(type)) << type;
    console_.reset();
  }
}

}  // namespace
}  // namespace platform
