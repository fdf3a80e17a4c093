// The sysop's console: opening its terminal, following the terminal's size
// (SIGWINCH and its wake-up pipe) and releasing it, with the terminal
// registered with the terminal guard meanwhile.

#include "platform/console_posix.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <term.h>
#undef cursor_visible  // a terminfo name that Screen uses too
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/console_shell_posix.h"
#include "platform/console_terminfo_posix.h"
#include "platform/cp437.h"
#include "platform/terminal_guard_posix.h"
#include "platform/terminfo_fallback_posix.h"

namespace platform {

namespace {

// The open console.
CursesConsole* g_open = nullptr;
// Its registration with the terminal guard.
int g_guard = -1;

// A change of the terminal's size wakes the door through this pipe, which
// the console's key descriptor watches beside the terminal.
int g_winch_pipe[2] = {-1, -1};
struct sigaction g_old_winch;
volatile sig_atomic_t g_winch = 0;

void OnWinch(int) {
  g_winch = 1;
  int saved = errno;
  char one = 1;
  if (write(g_winch_pipe[1], &one, 1) < 0) {
    // Full: a wake-up is waiting already.
  }
  errno = saved;
}

void InstallWinchHandler() {
  if (g_winch_pipe[0] >= 0) return;
  if (pipe2(g_winch_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_winch_pipe[0] = g_winch_pipe[1] = -1;
    return;
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnWinch;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, &g_old_winch);
}

void RemoveWinchHandler() {
  if (g_winch_pipe[0] < 0) return;
  sigaction(SIGWINCH, &g_old_winch, nullptr);
  close(g_winch_pipe[0]);
  close(g_winch_pipe[1]);
  g_winch_pipe[0] = g_winch_pipe[1] = -1;
}

// Empties the wake-up pipe; true when a size change had been signalled.
bool TakeWinch() {
  if (g_winch_pipe[0] < 0 || !g_winch) return false;
  g_winch = 0;
  char buf[64];
  while (read(g_winch_pipe[0], buf, sizeof buf) > 0) {
  }
  return true;
}

// Whether terminfo knows the terminal type (asked first because curses
// leaks the start of a screen that newterm then refuses).
bool KnownType(const std::string& type, int fd) {
  TERMINAL* before = cur_term;
  int found = 0;
  if (setupterm(type.c_str(), fd, &found) != OK) return false;
  del_curterm(set_curterm(before));
  return true;
}

// SIGWINCH held back for the lifetime of the scope. Newterm installs a
// handler of curses's own where SIGWINCH has its default action, which would
// have curses read the kernel's size itself at its next key or refresh;
// held back until the console's handler replaces it, a change of size
// reaches only the console's.
class WinchHeld {
 public:
  WinchHeld() {
    sigset_t winch;
    sigemptyset(&winch);
    sigaddset(&winch, SIGWINCH);
    sigprocmask(SIG_BLOCK, &winch, &old_);
  }
  ~WinchHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  WinchHeld(const WinchHeld&) = delete;
  WinchHeld& operator=(const WinchHeld&) = delete;

 private:
  sigset_t old_;
};

// The terminal's size as the kernel keeps it; 0x0 when it knows none.
struct winsize KernelSize(int fd) {
  struct winsize ws;
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0) ws.ws_row = ws.ws_col = 0;
  return ws;
}

// The character part of the locale from the environment, every other part
// C (the door formats its numbers and dates itself). With no locale set at
// all the terminal is taken to speak UTF-8, as every current one does.
//
// When one variable names every part (LC_ALL, or LANG with no LC_ variable
// set), the whole locale is taken exactly when its character part is, and
// only that part is loaded: loading all twelve is most of what opening the
// console costs.
void SetTerminalLocale() {
  auto named = [](const char* variable) {
    const char* value = getenv(variable);
    return value != nullptr && *value != '\0';
  };
  bool one_name = named("LC_ALL");
  if (!one_name) {
    one_name = true;
    for (const char* part :
         {"LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY",
          "LC_MESSAGES", "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE",
          "LC_MEASUREMENT", "LC_IDENTIFICATION"})
      if (named(part)) one_name = false;
  }
  if (one_name) {
    setlocale(LC_ALL, "C");
    if (setlocale(LC_CTYPE, "") == nullptr) setlocale(LC_CTYPE, "C");
  } else {
    std::string ctype = "C";
    if (setlocale(LC_ALL, "") != nullptr) ctype = setlocale(LC_CTYPE, nullptr);
    setlocale(LC_ALL, "C");
    setlocale(LC_CTYPE, ctype.c_str());
  }
  if (std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0)
    setlocale(LC_CTYPE, "C.UTF-8");
}

// Has the terminal on `fd` take what the console writes as it is, without
// the kernel's output processing, where that processing would change no
// byte (no case, line-end, fill or tab conversion): it would only count
// columns, byte by byte, in every frame. Curses keeps the result as the
// program's mode; the shell and the door's end still get the terminal's
// own settings back.
void SendOutputAsIs(int fd) {
  struct termios t;
  if (tcgetattr(fd, &t) != 0 || !(t.c_oflag & OPOST)) return;
  if (t.c_oflag & (OLCUC | ONLCR | OCRNL | ONOCR | ONLRET | OFILL)) return;
  if ((t.c_oflag & TABDLY) == XTABS) return;
  t.c_oflag &= ~OPOST;
  if (tcsetattr(fd, TCSANOW, &t) == 0) def_prog_mode();
}

}  // namespace

std::unique_ptr<Console> CursesConsole::Open(const std::string& device) {
  auto headless = [] { return std::unique_ptr<Console>(new NullConsole); };
  if (g_open != nullptr) return headless();

  int in_fd = -1, out_fd = -1;
  if (device.empty()) {
    if (!isatty(0) || !isatty(1)) return headless();
    in_fd = fcntl(0, F_DUPFD_CLOEXEC, 3);
    out_fd = fcntl(1, F_DUPFD_CLOEXEC, 3);
  } else {
    in_fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (in_fd >= 0 && !isatty(in_fd)) {
      close(in_fd);
      return headless();
    }
    if (in_fd >= 0) out_fd = fcntl(in_fd, F_DUPFD_CLOEXEC, 3);
  }
  FILE* in = in_fd >= 0 ? fdopen(in_fd, "r") : nullptr;
  FILE* out = out_fd >= 0 ? fdopen(out_fd, "w") : nullptr;
  if (in == nullptr || out == nullptr) {
    if (in != nullptr)
      fclose(in);
    else if (in_fd >= 0)
      close(in_fd);
    if (out != nullptr)
      fclose(out);
    else if (out_fd >= 0)
      close(out_fd);
    return headless();
  }

  // A terminal of its own (a sysop watching from another window) with no
  // type in the environment is taken for an xterm.
  const char* term = getenv("TERM");
  std::string type = term != nullptr ? term : "";
  if (type.empty() && !device.empty()) type = "xterm";

  std::unique_ptr<CursesConsole> console(new CursesConsole);
  console->in_ = in;
  console->out_ = out;
  console->fd_ = in_fd;
  console->device_ = device;
  console->old_locale_ = setlocale(LC_ALL, nullptr);
  struct termios found;
  bool have_termios = tcgetattr(in_fd, &found) == 0;

  SetTerminalLocale();
  WinchHeld winch_held;
  {
    struct winsize ws = KernelSize(in_fd);
    CursesSizeScope size(ws.ws_row, ws.ws_col);
    // A sound description file on disk spares asking the library first,
    // which reads the description as opening the terminal reads it again.
    // Should the library refuse one all the same, the library is asked.
    auto open_with = [&](const TerminfoKnown& known) {
      TerminfoFallback terminfo(type, known);
      if (!terminfo.Type().empty())
        console->screen_ = newterm(terminfo.Type().c_str(), out, in);
    };
    auto asked = [in_fd](const std::string& t) { return KnownType(t, in_fd); };
    open_with([&asked](const std::string& t) {
      return DescriptionOnDisk(t) || asked(t);
    });
    if (console->screen_ == nullptr) open_with(asked);
  }
  if (console->screen_ == nullptr) return headless();  // the destructor tidies
  set_term(console->screen_);
  if (Capability("cup").empty()) return headless();
  console->rows_ = getmaxy(stdscr);
  console->cols_ = getmaxx(stdscr);
  console->own_terminal_ = tcgetsid(in_fd) == getsid(0);
  // The size is the terminal's own (not LINES and COLUMNS from the
  // environment), followed as it changes.
  console->FollowSize(true);

  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  SendOutputAsIs(in_fd);
  // A refresh is drawn whole, in as few writes as it takes: no look for
  // typed keys (and no flush before each look) between its rows.
  typeahead(-1);
  SetUpKeys();
  console->colors_ = SetUpColors();
  console->LearnTerminal();

  std::string reset = WithoutPadding(Capability("sgr0") + Capability("cnorm") +
                                     Capability("rmkx") + Capability("rmcup"));
  // A crash gives the terminal back the settings found, after the
  // sequences that end the modes curses set; exit and std::terminate leave
  // curses first.
  GuardedTerminal guarded;
  guarded.fd = in_fd;
  guarded.tidy = RestoreTerminal;
  if (have_termios) {
    guarded.mode = &found;
    guarded.reset = reset;
  }
  g_guard = GuardTerminal(guarded);
  InstallWinchHandler();
  console->key_fd_ = epoll_create1(EPOLL_CLOEXEC);
  console->WatchKeys();
  g_open = console.get();
  return console;
}

CursesConsole::~CursesConsole() { Release(); }

void CursesConsole::Release() {
  if (g_open == this) {
    g_open = nullptr;
    UnguardTerminal(g_guard);
    g_guard = -1;
    RemoveWinchHandler();
  }
  if (key_fd_ >= 0) close(key_fd_);
  key_fd_ = -1;
  if (screen_ != nullptr) {
    set_term(screen_);
    if (!isendwin()) endwin();
    delscreen(screen_);
    screen_ = nullptr;
  }
  if (in_ != nullptr) fclose(in_);
  if (out_ != nullptr) fclose(out_);
  in_ = out_ = nullptr;
  fd_ = -1;
  if (!old_locale_.empty()) setlocale(LC_ALL, old_locale_.c_str());
  old_locale_.clear();
}

void CursesConsole::WatchKeys() {
  if (key_fd_ < 0) return;
  for (int fd : {fd_, g_winch_pipe[0]}) {
    if (fd < 0) continue;
    struct epoll_event ev;
    std::memset(&ev, 0, sizeof ev);
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    epoll_ctl(key_fd_, EPOLL_CTL_DEL, fd, nullptr);
    epoll_ctl(key_fd_, EPOLL_CTL_ADD, fd, &ev);
  }
}

bool CursesConsole::FollowSize(bool ask) {
  // The door's own terminal signals a change of size; another terminal
  // signals nothing and is asked every time.
  if (!TakeWinch() && own_terminal_ && !ask) return false;
  struct winsize ws = KernelSize(fd_);
  if (ws.ws_row == 0 || ws.ws_col == 0) return false;
  if (ws.ws_row == rows_ && ws.ws_col == cols_) return false;
  rows_ = ws.ws_row;
  cols_ = ws.ws_col;
  resize_term(CursesSide(rows_), CursesSide(cols_));
  redraw_ = true;
  return true;
}

void CursesConsole::RestoreTerminal() {
  if (g_open == nullptr || g_open->screen_ == nullptr) return;
  set_term(g_open->screen_);
  if (!isendwin()) endwin();
}

int CursesConsole::KeyFd() const {
  looked_empty_ = false;
  return screen_ != nullptr ? key_fd_ : -1;
}

bool CursesConsole::SizeChangePending() { return g_winch != 0; }

void CursesConsole::RunShell() {
  if (screen_ == nullptr) return;
  set_term(screen_);
  def_prog_mode();
  endwin();

  if (RunShellOnTerminal(fd_, fileno(out_), device_)) WatchKeys();

  reset_prog_mode();
  redraw_ = true;
  cursor_shown_ = -1;
  looked_empty_ = false;
}

std::unique_ptr<Console> OpenLocalConsole(const std::string& setting,
                                          bool stdio_is_callers_line) {
  if (setting == "none") return std::unique_ptr<Console>(new NullConsole);
  if (!setting.empty()) return CursesConsole::Open(setting);
  if (stdio_is_callers_line || !isatty(0) || !isatty(1))
    return std::unique_ptr<Console>(new NullConsole);
  return CursesConsole::Open("");
}

}  // namespace platform
