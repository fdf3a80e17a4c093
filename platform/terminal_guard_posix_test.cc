#include "platform/terminal_guard_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <exception>
#include <new>
#include <string>
#include <thread>

#include "platform/console_posix.h"
#include "platform/line_posix.h"
#include "platform/screen.h"
#include "testing/posix_line_test.h"

namespace platform {
namespace {

// A pseudo-terminal left as a BBS or a sysop's shell might leave it (cooked,
// echoing, 9600 bps, HUPCL as `hupcl` says), with what `stty -a` says of it.
struct Terminal {
  bool Open(bool hupcl) {
    char name[256];
    struct winsize size = {25, 80, 0, 0};
    if (openpty(&master, &slave, name, nullptr, &size) != 0) return false;
    path = name;
    struct termios t;
    tcgetattr(slave, &t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    if (hupcl)
      t.c_cflag |= HUPCL;
    else
      t.c_cflag &= ~HUPCL;
    tcsetattr(slave, TCSANOW, &t);
    return true;
  }
  ~Terminal() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  std::string Stty() const {
    std::string out;
    FILE* p = popen(("stty -a -F " + path + " 2>&1").c_str(), "r");
    if (p == nullptr) return "popen failed";
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
  }
  struct termios Mode() const {
    struct termios t;
    memset(&t, 0, sizeof t);
    tcgetattr(slave, &t);
    return t;
  }

  int master = -1, slave = -1;
  std::string path;
};

bool SameMode(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         a.c_line == b.c_line && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

// A screen whose first two rows of cells lie at the end of a page of their
// own, the rest of it on the pages after: taking that page away makes any
// read of those two rows a fault, as a stray pointer would.
class TrappedScreen {
 public:
  TrappedScreen() {
    long page = sysconf(_SC_PAGESIZE);
    page_ = static_cast<size_t>(page);
    size_ = page_ * (2 + sizeof(Screen) / page_);
    base_ = static_cast<char*>(mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    Screen probe;
    size_t cells_at = reinterpret_cast<const char*>(probe.RowCells(1)) -
                      reinterpret_cast<const char*>(&probe);
    size_t two_rows = 2 * Screen::kCols * sizeof(Cell);
    screen_ = new (base_ + page_ - two_rows - cells_at) Screen;
  }
  ~TrappedScreen() { munmap(base_, size_); }
  Screen& screen() { return *screen_; }
  // From now on those two rows cannot be read.
  void Spring() { mprotect(base_, page_, PROT_NONE); }

 private:
  size_t page_ = 0, size_ = 0;
  char* base_ = nullptr;
  Screen* screen_ = nullptr;
};

// How the child leaves: a crash planted in a frame or in a line send, or a
// way out that skips the console's and the line's own release.
enum class Plant { kInAFrame, kInALineSend, kTerminate, kExit };

bool SendHeld() {
  raise(SIGSEGV);
  return true;
}

// The child: the door's signals as main sets them, the caller on a stdio
// line on `caller`, the sysop's console on `sysop`, a first frame drawn;
// then the crash. Exits with a code of its own only when it cannot get that
// far.
[[noreturn]] void RunChild(const Terminal& sysop, const Terminal& caller,
                           Plant plant) {
  alarm(20);
  struct rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  setenv("TERM", "xterm", 1);
  unsetenv("LINES");
  unsetenv("COLUMNS");
  if (dup2(caller.slave, 0) < 0 || dup2(caller.slave, 1) < 0) _exit(10);
  InstallHangupSignals();
  PosixLine line;
  line.Redirect("stdio", false);
  if (!line.Open(1)) _exit(11);
  if (!(fcntl(0, F_GETFL) & O_NONBLOCK)) _exit(12);
  std::unique_ptr<Console> console = CursesConsole::Open(sysop.path);
  if (!console->Draws()) _exit(13);

  TrappedScreen trap;
  Screen& screen = trap.screen();
  screen.SetColor(14, 1);
  screen.Clear();
  // Scrolled by twelve lines, the screen's rows 14 and 15 are the two
  // trapped rows of cells, drawn after rows 1 to 13.
  for (int i = 0; i < 36; ++i)
    screen.Print("The door's line " + std::to_string(i) + "\r\n");
  console->Present(screen);
  for (int r = 1; r <= Screen::kRows; ++r)
    for (int c = 1; c <= Screen::kCols; ++c)
      screen.Put(r, c, static_cast<uint8_t>('A' + r), 0x1F);

  switch (plant) {
    case Plant::kInAFrame:
      trap.Spring();
      console->Present(screen);
      break;
    case Plant::kInALineSend:
      // Nobody reads the caller's end: the send is held, and the hold check
      // crashes.
      line.SetHoldCheck(SendHeld);
      line.Send(std::string(1 << 20, 'x'));
      break;
    case Plant::kTerminate:
      console->Present(screen);
      std::terminate();
    case Plant::kExit:
      console->Present(screen);
      exit(0);
  }
  _exit(14);
}

// The door crashes (a fault while it draws the sysop's frame, a signal while
// a send to the caller is held), or leaves by std::terminate or exit, with
// the sysop's console on one terminal and the caller on another on its
// standard input and output: both are as they were found, and the door went
// the way it was going (a crash to the signal's own default action).
TEST(TerminalGuardTest, EveryWayOutGivesBackTheSysopsAndTheCallersTerminals) {
  struct {
    const char* name;
    Plant plant;
    int signal;  // the signal the door dies of; 0: it exits with 0
  } cases[] = {
      {"a fault inside a frame", Plant::kInAFrame, SIGSEGV},
      {"a signal inside a line send", Plant::kInALineSend, SIGSEGV},
      {"std::terminate", Plant::kTerminate, SIGABRT},
      {"exit", Plant::kExit, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer takes SIGSEGV for its own report.
    if (c.signal == SIGSEGV) continue;
#endif
    Terminal sysop, caller;
    // The caller's line keeps HUPCL clear once the door has taken it, at
    // every way out (so that DTR never drops): found clear, it is as found.
    if (!sysop.Open(true) || !caller.Open(false))
      GTEST_SKIP() << "no pseudo-terminal";
    std::string sysop_stty = sysop.Stty(), caller_stty = caller.Stty();
    struct termios sysop_mode = sysop.Mode(), caller_mode = caller.Mode();
    int caller_flags = fcntl(caller.slave, F_GETFL);

    fflush(nullptr);
    pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) RunChild(sysop, caller, c.plant);

    // The sysop's terminal is read as a terminal would be; the caller's end
    // is left unread until the door is gone.
    std::string drawn;
    std::atomic<bool> gone{false};
    std::thread reader([&] {
      char buf[4096];
      for (;;) {
        struct pollfd p = {sysop.master, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
          ssize_t n = read(sysop.master, buf, sizeof buf);
          if (n > 0) {
            drawn.append(buf, static_cast<size_t>(n));
            continue;
          }
        }
        if (gone) return;
      }
    });
    int status = 0;
    pid_t waited = waitpid(child, &status, 0);
    gone = true;
    reader.join();
    ASSERT_EQ(child, waited);
    if (c.signal != 0) {
      ASSERT_TRUE(WIFSIGNALED(status))
          << "the child exited with " << WEXITSTATUS(status);
      EXPECT_EQ(c.signal, WTERMSIG(status)) << strsignal(WTERMSIG(status));
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << strsignal(WTERMSIG(status));
      EXPECT_EQ(0, WEXITSTATUS(status));
    }

    EXPECT_EQ(sysop_stty, sysop.Stty());
    EXPECT_TRUE(SameMode(sysop_mode, sysop.Mode()));
    EXPECT_EQ(caller_stty, caller.Stty());
    EXPECT_TRUE(SameMode(caller_mode, caller.Mode()));
    EXPECT_EQ(caller_flags, fcntl(caller.slave, F_GETFL));
    // The sysop's terminal left the screen curses took (xterm's rmcup) after
    // the last of the door's drawing.
    size_t drew = drawn.rfind("The door's line");
    ASSERT_NE(std::string::npos, drew);
    EXPECT_NE(std::string::npos, drawn.find("\x1b[?1049l", drew));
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

}  // namespace
}  // namespace platform
