#include "platform/console_posix.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <term.h>
#undef cursor_visible  // a terminfo name that Screen uses too
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>

#include "platform/cp437.h"
#include "platform/terminfo_fallback_posix.h"

namespace platform {

namespace {

constexpr int kMinRows = Screen::kRows, kMinCols = Screen::kCols;
// The most rows or columns curses is told a terminal has. Curses keeps
// sizes as short (a window of 32768 or more a side wraps to a negative size
// and crashes it), and keeps three copies of every cell (about 30 bytes
// each): a bound of 1000 is far inside short, keeps those copies under
// 100 MB, and is above any real window's rows and nearly any one's columns.
// The door draws 80x25 at the top-left whatever the size, so a window
// beyond the bound is only ever told a smaller one; curses still blanks all
// of it with the terminal's clear.
constexpr int kMostSide = 1000;

int CursesSide(int side) { return std::min(side, kMostSide); }

constexpr int kEscDelayMs = 25;
constexpr uint8_t kEsc = 27;

// PC colour order (blue first) to curses colour numbers (red first).
constexpr short kPcToCurses[8] = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                  COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                  COLOR_YELLOW, COLOR_WHITE};

// Key strings that terminals send whether or not their terminfo entry
// names them (normal and application cursor modes, the Linux console's
// function keys, the VT220 editing keys).
const struct {
  const char* seq;
  int key;
} kExtraKeys[] = {
    {"\033[A", KEY_UP},      {"\033[B", KEY_DOWN},   {"\033[C", KEY_RIGHT},
    {"\033[D", KEY_LEFT},    {"\033OA", KEY_UP},     {"\033OB", KEY_DOWN},
    {"\033OC", KEY_RIGHT},   {"\033OD", KEY_LEFT},   {"\033[H", KEY_HOME},
    {"\033OH", KEY_HOME},    {"\033[1~", KEY_HOME},  {"\033[7~", KEY_HOME},
    {"\033OR", KEY_F(3)},    {"\033OS", KEY_F(4)},   {"\033[13~", KEY_F(3)},
    {"\033[14~", KEY_F(4)},  {"\033[15~", KEY_F(5)}, {"\033[17~", KEY_F(6)},
    {"\033[18~", KEY_F(7)},  {"\033[19~", KEY_F(8)}, {"\033[20~", KEY_F(9)},
    {"\033[21~", KEY_F(10)}, {"\033[[C", KEY_F(3)},  {"\033[[D", KEY_F(4)},
    {"\033[[E", KEY_F(5)},
};

// The line shown in place of the last row that fits when the terminal is
// smaller than the screen.
std::string SizeNote(int rows, int cols) {
  return "This window is " + std::to_string(cols) + "x" +
         std::to_string(rows) + ": the door's screen needs " +
         std::to_string(kMinCols) + "x" + std::to_string(kMinRows) + ".";
}

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kFatalCount = sizeof(kFatalSignals) / sizeof(kFatalSignals[0]);

// The open console, and what a crash handler needs to give its terminal
// back without curses (only async-signal-safe calls there).
CursesConsole* g_open = nullptr;
volatile sig_atomic_t g_crash_fd = -1;
struct termios g_crash_termios;
char g_crash_reset[256];
size_t g_crash_reset_len = 0;
struct sigaction g_old_fatal[kFatalCount];
bool g_exit_hooks = false;
std::terminate_handler g_old_terminate = nullptr;

void OnCrash(int sig, siginfo_t* info, void*) {
  int fd = g_crash_fd;
  if (fd >= 0) {
    g_crash_fd = -1;
    if (write(fd, g_crash_reset, g_crash_reset_len) < 0) {
      // Nothing more can be done for the terminal.
    }
    tcsetattr(fd, TCSANOW, &g_crash_termios);
  }
  for (int i = 0; i < kFatalCount; ++i)
    if (kFatalSignals[i] == sig) sigaction(sig, &g_old_fatal[i], nullptr);
  // A fault comes back at the same instruction, now to the old action; a
  // signal that was sent is sent again.
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

void InstallCrashHandlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = OnCrash;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < kFatalCount; ++i)
    sigaction(kFatalSignals[i], &sa, &g_old_fatal[i]);
}

void RemoveCrashHandlers() {
  g_crash_fd = -1;
  for (int i = 0; i < kFatalCount; ++i)
    sigaction(kFatalSignals[i], &g_old_fatal[i], nullptr);
}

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

// Closes every descriptor from 3 up, in a child about to run a program.
// Only async-signal-safe calls.
void CloseDescriptorsFrom3() {
#ifdef SYS_close_range
  if (syscall(SYS_close_range, 3U, ~0U, 0U) == 0) return;
#endif
  long most = sysconf(_SC_OPEN_MAX);
  if (most < 0 || most > 1 << 20) most = 1 << 20;
  for (long fd = 3; fd < most; ++fd) close(static_cast<int>(fd));
}

void OnTerminate() {
  CursesConsole::RestoreTerminal();
  if (g_old_terminate) g_old_terminate();
  std::abort();
}

void OnExit() { CursesConsole::RestoreTerminal(); }

void InstallExitHooks() {
  if (g_exit_hooks) return;
  g_exit_hooks = true;
  std::atexit(OnExit);
  g_old_terminate = std::set_terminate(OnTerminate);
}

// A terminfo string capability, "" when the terminal has none.
std::string Capability(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return "";
  return s;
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

// Curses looks at the terminal's size itself when it opens the terminal and
// at its first refresh after the shell: the kernel's size, overridden by
// LINES and COLUMNS in the environment. For the lifetime of this scope those
// two are the size given (a side of 0: the environment's own), within what
// curses holds; then they are as they were.
class CursesSizeScope {
 public:
  CursesSizeScope(int rows, int cols) {
    Set(&lines_, rows);
    Set(&columns_, cols);
  }
  ~CursesSizeScope() {
    Restore(columns_);
    Restore(lines_);
  }
  CursesSizeScope(const CursesSizeScope&) = delete;
  CursesSizeScope& operator=(const CursesSizeScope&) = delete;

 private:
  struct Saved {
    explicit Saved(const char* variable) : name(variable) {}
    const char* name;
    bool changed = false, had = false;
    std::string value;
  };
  static void Set(Saved* saved, int side) {
    const char* old = getenv(saved->name);
    if (side <= 0 && old != nullptr) side = std::atoi(old);
    if (side <= 0) return;
    saved->changed = true;
    saved->had = old != nullptr;
    if (old != nullptr) saved->value = old;
    setenv(saved->name, std::to_string(CursesSide(side)).c_str(), 1);
  }
  static void Restore(const Saved& saved) {
    if (!saved.changed) return;
    if (saved.had)
      setenv(saved.name, saved.value.c_str(), 1);
    else
      unsetenv(saved.name);
  }
  Saved lines_{"LINES"}, columns_{"COLUMNS"};
};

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
void SetTerminalLocale() {
  std::string ctype = "C";
  if (setlocale(LC_ALL, "") != nullptr) ctype = setlocale(LC_CTYPE, nullptr);
  setlocale(LC_ALL, "C");
  setlocale(LC_CTYPE, ctype.c_str());
  if (std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0)
    setlocale(LC_CTYPE, "C.UTF-8");
}

// How the terminal shows a PC attribute: its modes and its colour numbers
// (-1: none, on a terminal without colours).
constexpr uint8_t kBold = 1, kBlink = 2, kReverse = 4;
struct Look {
  uint8_t modes = 0;
  int fg = -1, bg = -1;
};

Look LookOf(uint8_t attr, int colors) {
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  Look look;
  if (attr & 0x80) look.modes |= kBlink;
  if (colors == 16) {
    look.fg = kPcToCurses[fg & 7] + (fg & 8);
    look.bg = kPcToCurses[bg];
  } else if (colors == 8) {
    look.fg = kPcToCurses[fg & 7];
    look.bg = kPcToCurses[bg];
    if (fg & 8) look.modes |= kBold;
  } else {
    if (fg & 8) look.modes |= kBold;
    if (bg != 0) look.modes |= kReverse;
  }
  return look;
}

// A capability's string without its padding marks ("$<5>", "$<2*/>"): the
// delays they ask for are for terminals on slow serial lines, which a
// sysop's terminal is not.
std::string WithoutPadding(const std::string& cap) {
  std::string out;
  for (size_t i = 0; i < cap.size(); ++i) {
    if (cap[i] == '$' && i + 1 < cap.size() && cap[i + 1] == '<') {
      size_t end = cap.find('>', i + 2);
      if (end != std::string::npos &&
          cap.find_first_not_of("0123456789.*/", i + 2) == end) {
        i = end;
        continue;
      }
    }
    out += cap[i];
  }
  return out;
}

// The parameterized capability `cap` with the given numbers, unpadded.
std::string WithNumbers(const std::string& cap, int a, int b = 0) {
  if (cap.empty()) return "";
  const char* s = tiparm(cap.c_str(), a, b);
  return s != nullptr ? WithoutPadding(s) : "";
}

// The colours the terminal can show the PC's in: 16, 8 (the bright ones
// as bold) or 0 (bold and reverse video only). The console sets them with
// the ANSI-ordered capabilities; curses's own clear leaves black.
int SetUpColors() {
  if (!has_colors() || start_color() == ERR) return 0;
  if (Capability("setaf").empty() || Capability("setab").empty()) return 0;
  int colors = COLORS >= 16 ? 16 : COLORS >= 8 ? 8 : 0;
  if (colors != 0) assume_default_colors(COLOR_BLACK, COLOR_BLACK);
  return colors;
}

// The CP437 code of a character typed on the sysop's keyboard; -1 when the
// PC has none.
int ToCp437(int ch) {
  if (ch < 128) return ch;
  for (int code = 128; code < 256; ++code)
    if (Cp437ToUnicode(static_cast<uint8_t>(code)) == static_cast<char32_t>(ch))
      return code;
  return -1;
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
    TerminfoFallback terminfo(
        type, [in_fd](const std::string& t) { return KnownType(t, in_fd); });
    if (!terminfo.Type().empty())
      console->screen_ = newterm(terminfo.Type().c_str(), out, in);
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
  // A refresh is drawn whole, in as few writes as it takes: no look for
  // typed keys (and no flush before each look) between its rows.
  typeahead(-1);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(kEscDelayMs);
  for (const auto& k : kExtraKeys)
    if (key_defined(k.seq) == 0) define_key(k.seq, k.key);
  console->colors_ = SetUpColors();
  console->LearnTerminal();

  std::string reset = WithoutPadding(Capability("sgr0") + Capability("cnorm") +
                                     Capability("rmkx") + Capability("rmcup"));
  g_crash_reset_len = std::min(reset.size(), sizeof g_crash_reset);
  std::memcpy(g_crash_reset, reset.data(), g_crash_reset_len);
  if (have_termios) {
    g_crash_termios = found;
    g_crash_fd = in_fd;
  }
  InstallCrashHandlers();
  InstallExitHooks();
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
    RemoveCrashHandlers();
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

void CursesConsole::LearnTerminal() {
  for (int code = 0; code < 256; ++code) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    size_t n = std::wcrtomb(
        bytes, static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(code))),
        &state);
    if (n != static_cast<size_t>(-1))
      glyphs_[code].assign(bytes, n);
    else
      glyphs_[code] = (code >= 0x20 && code < 0x7F) ? static_cast<char>(code)
                                                    : '?';
  }
  sgr0_ = WithoutPadding(Capability("sgr0"));
  bold_ = WithoutPadding(Capability("bold"));
  blink_ = WithoutPadding(Capability("blink"));
  rev_ = WithoutPadding(Capability("rev"));
  cup_ = Capability("cup");
  for (int n = 0; n < 16; ++n)
    setaf_[n] = n < colors_ ? WithNumbers(Capability("setaf"), n) : "";
  for (int n = 0; n < 8; ++n)
    setab_[n] = colors_ > 0 ? WithNumbers(Capability("setab"), n) : "";
  bottom_right_scrolls_ = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
}

void CursesConsole::MoveTo(int row, int col) {
  if (row == at_row_ && col == at_col_) return;
  frame_ += WithNumbers(cup_, row, col);
  at_row_ = row;
  at_col_ = col;
}

void CursesConsole::SetLook(uint8_t attr) {
  if (look_known_ && attr == look_) return;
  Look to = LookOf(attr, colors_);
  Look from = LookOf(look_, colors_);
  if (!look_known_ || to.modes != from.modes) {
    // Modes are only ever switched off all at once; that resets the
    // colours too.
    frame_ += sgr0_;
    if (to.modes & kBold) frame_ += bold_;
    if (to.modes & kBlink) frame_ += blink_;
    if (to.modes & kReverse) frame_ += rev_;
    if (to.fg >= 0) frame_ += setaf_[to.fg];
    if (to.bg >= 0) frame_ += setab_[to.bg];
  } else {
    if (to.fg != from.fg) frame_ += setaf_[to.fg];
    if (to.bg != from.bg) frame_ += setab_[to.bg];
  }
  look_ = attr;
  look_known_ = true;
}

void CursesConsole::SendFrame() {
  size_t at = 0;
  int fd = fileno(out_);
  while (at < frame_.size()) {
    ssize_t n = write(fd, frame_.data() + at, frame_.size() - at);
    if (n > 0)
      at += static_cast<size_t>(n);
    else if (!(n < 0 && errno == EINTR))
      break;  // a terminal gone: ReadKey finds it hung up
  }
  frame_.clear();
}

void CursesConsole::Present(const Screen& screen) {
  if (screen_ == nullptr) return;
  set_term(screen_);
  FollowSize();
  if (!redraw_ && drawn_ == &screen && drawn_generation_ == screen.generation())
    return;
  // A terminal smaller than the screen shows its top-left corner, with the
  // note of the size it needs on the row below what is shown.
  bool small = rows_ < kMinRows || cols_ < kMinCols;
  int rows = std::min(rows_, kMinRows), cols = std::min(cols_, kMinCols);
  if (small && rows_ <= kMinRows) --rows;
  if (redraw_) {
    // Curses clears the terminal (and takes it back after the shell); the
    // cells are drawn here, so curses never draws them itself.
    werase(stdscr);
    clearok(curscr, TRUE);
    CursesSizeScope size(rows_, cols_);
    wrefresh(stdscr);
    at_row_ = at_col_ = -1;
    look_known_ = false;
  }
  for (int r = 1; r <= rows; ++r) {
    const Cell* row = screen.RowCells(r);
    if (!redraw_ &&
        std::memcmp(row, drawn_cells_[r - 1], cols * sizeof(Cell)) == 0)
      continue;
    for (int c = 1; c <= cols; ++c) {
      const Cell& cell = row[c - 1];
      Cell& drawn = drawn_cells_[r - 1][c - 1];
      if (!redraw_ && cell == drawn) continue;
      drawn = cell;
      ++cells_drawn_;
      // On a terminal that scrolls when its last cell is written, that
      // cell stays as it is.
      if (bottom_right_scrolls_ && r == rows_ && c == cols_) continue;
      MoveTo(r - 1, c - 1);
      SetLook(cell.attr);
      frame_ += glyphs_[cell.ch];
      // Past the last column the terminal's cursor is where it wraps to.
      if (++at_col_ >= cols_) at_row_ = at_col_ = -1;
    }
  }
  if (small && redraw_) {
    std::string note = SizeNote(rows_, cols_);
    note.resize(std::min<size_t>(note.size(), static_cast<size_t>(cols_)));
    MoveTo(rows, 0);
    frame_ += sgr0_ + rev_ + note + sgr0_;
    at_row_ = at_col_ = -1;
    look_known_ = false;
  }
  bool inside = screen.row() <= rows && screen.col() <= cols;
  if (inside) MoveTo(screen.row() - 1, screen.col() - 1);
  SendFrame();
  int shown = screen.cursor_visible() && inside ? 1 : 0;
  if (shown != cursor_shown_) {
    curs_set(shown);
    cursor_shown_ = shown;
  }
  drawn_ = &screen;
  drawn_generation_ = screen.generation();
  redraw_ = false;
}

int CursesConsole::NextEvent(int* code, bool* function_key) {
  if (pushed_back_) {
    pushed_back_ = false;
    *code = pushed_code_;
    *function_key = pushed_function_;
    return OK;
  }
  wint_t ch;
  int r = wget_wch(stdscr, &ch);
  if (r == ERR) return ERR;
  *code = static_cast<int>(ch);
  *function_key = r == KEY_CODE_YES;
  return OK;
}

std::string CursesConsole::MapEvent(int code, bool function_key) {
  if (function_key) {
    switch (code) {
      case KEY_UP:
        return keys::Extended(keys::kUp);
      case KEY_DOWN:
        return keys::Extended(keys::kDown);
      case KEY_LEFT:
        return keys::Extended(keys::kLeft);
      case KEY_RIGHT:
        return keys::Extended(keys::kRight);
      case KEY_HOME:
      case KEY_A1:
        return keys::Extended(keys::kHome);
      case KEY_ENTER:
        return "\r";
      case KEY_BACKSPACE:
        return "\b";
      case KEY_RESIZE:
        redraw_ = true;
        return "";
    }
    if (code >= KEY_F(3) && code <= KEY_F(10))
      return keys::Extended(static_cast<char>(keys::kF3 + code - KEY_F(3)));
    return "";
  }
  if (code == '\r' || code == '\n') return "\r";
  if (code == 127 || code == '\b') return "\b";
  if (code == 0) return "";  // would read as the start of an extended key
  int cp = ToCp437(code);
  if (cp < 0) return "";
  return std::string(1, static_cast<char>(cp));
}

std::string CursesConsole::ReadKey() {
  if (screen_ == nullptr) return "";
  set_term(screen_);
  FollowSize();
  int code;
  bool function_key;
  while (NextEvent(&code, &function_key) == OK) {
    if (!function_key && code == kEsc) {
      // Alt and a letter arrive as ESC and the letter together.
      int next;
      bool next_function;
      if (NextEvent(&next, &next_function) == OK) {
        if (!next_function && (next == 'x' || next == 'X'))
          return keys::Extended(keys::kAltX);
        if (!next_function && (next == 'n' || next == 'N'))
          return keys::Extended(keys::kAltN);
        pushed_back_ = true;
        pushed_code_ = next;
        pushed_function_ = next_function;
      }
      return "\x1b";
    }
    std::string key = MapEvent(code, function_key);
    if (!key.empty()) return key;
  }
  // A terminal that has hung up has no more keys and would wake every wait
  // at once: the console lets it go and goes on headless.
  struct pollfd p = {fd_, POLLIN, 0};
  if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
    Release();
  return "";
}

int CursesConsole::KeyFd() const { return screen_ != nullptr ? key_fd_ : -1; }

void CursesConsole::RunShell() {
  if (screen_ == nullptr) return;
  set_term(screen_);
  def_prog_mode();
  endwin();

  const char* shell = getenv("SHELL");
  if (shell == nullptr || *shell == '\0') shell = "/bin/sh";
  int term_in = fd_, term_out = fileno(out_);
  // The shell gets the terminal as its controlling one unless it is the
  // door's already (then the shell is in the door's foreground group).
  bool door_terminal = tcgetsid(term_in) == getsid(0);

  struct sigaction ignore, old_int, old_quit;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);

  pid_t pid = fork();
  if (pid == 0) {
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ, SIGHUP, SIGTERM,
                    SIGCHLD, SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU})
      sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Another terminal becomes the controlling terminal of the shell's own
    // session, with the shell its foreground job: job control and Ctrl-C
    // work there. A terminal that another session still holds cannot be
    // taken; the shell then runs there without job control.
    if (!door_terminal && setsid() >= 0) ioctl(term_in, TIOCSCTTY, 0);
    dup2(term_in, 0);
    dup2(term_out, 1);
    dup2(term_out, 2);
    // Nothing else of the door's reaches the shell: not the caller's line,
    // the question log or a drop file.
    CloseDescriptorsFrom3();
    execl(shell, shell, static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid > 0) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (door_terminal) {
      // A shell that died without handing the terminal back would leave
      // the door in the background.
      sigset_t ttou, old_mask;
      sigemptyset(&ttou);
      sigaddset(&ttou, SIGTTOU);
      sigprocmask(SIG_BLOCK, &ttou, &old_mask);
      tcsetpgrp(term_in, getpgrp());
      sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    } else {
      // The end of the shell's session hangs up a console or serial
      // terminal for every descriptor open on it; a fresh one under the
      // old numbers keeps curses talking to it.
      std::string path = device_;
      if (path.empty() && ttyname(term_in) != nullptr) path = ttyname(term_in);
      int fresh =
          path.empty() ? -1 : open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (fresh >= 0) {
        dup3(fresh, term_in, O_CLOEXEC);
        dup3(fresh, term_out, O_CLOEXEC);
        close(fresh);
        WatchKeys();
      }
    }
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);

  reset_prog_mode();
  redraw_ = true;
  cursor_shown_ = -1;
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
