#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/console_posix.h"
#include "platform/terminfo_fallback_posix.h"
#include "testing/curses_console_test.h"
#include "testing/scoped_env.h"
#include "testing/scratch_dir.h"

namespace platform {
namespace {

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

// A description file the library cannot read is a type the machine lacks:
// the console draws with the nearest built-in one.
TEST_F(TerminalDescriptionTest, BrokenDescriptionIsDrawnWithABuiltInOne) {
  std::filesystem::create_directories(terminfo_ + "/x");
  std::ofstream(terminfo_ + "/x/xterm-quorvane-broken") << "not a description";
  EXPECT_TRUE(Draws("xterm-quorvane-broken"));
  EXPECT_TRUE(std::filesystem::is_empty(tmp_));
}

}  // namespace
}  // namespace platform
