// The sysop's side of the door on a real terminal: the door's console in a
// tmux pane of 80x25 and the caller on a pseudo-terminal. The tests press the
// sysop's keys with tmux, read the pane back, and check what the caller
// received and the files left behind.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/door_harness.h"

extern char** environ;

namespace e2e {
namespace {

// Generous bounds, there only so that a door that stops talking cannot hang
// a test: the door's own pauses are 2 to 4 seconds each.
constexpr double kScreenWait = 20;
constexpr double kKeyWait = 10;
constexpr double kExitWait = 15;

// Where the door's exit code is written when it runs in a pane.
const char kExitFile[] = "door-exit.txt";

// What the caller's DOOR.SYS (DoorRun::SampleDoorSys) puts on the status
// line.
constexpr int kMinutesLeft = 60;
constexpr int kLevel = 110;
constexpr int kLoginMinute = 14 * 60 + 5;

// The arrows of the PC character set (24 to 27) as the pane shows them.
#define UP_ARROW "\xe2\x86\x91"
#define DOWN_ARROW "\xe2\x86\x93"
#define RIGHT_ARROW "\xe2\x86\x92"
#define LEFT_ARROW "\xe2\x86\x90"

// ---------------------------------------------------------------------------
// Processes and the environment.

// The tester's environment without anything that would steer the door or
// tmux: the door's own variables, the BBS's, and an enclosing tmux.
std::vector<std::string> CleanEnvironment() {
  const char* const dropped[] = {"VELMARCH_", "PCBDRIVE=", "PCBDIR=", "IRQ=",
                                 "TMUX=",     "TMUX_PANE="};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    bool drop = false;
    for (const char* prefix : dropped) {
      if (entry.compare(0, strlen(prefix), prefix) == 0) drop = true;
    }
    if (!drop) env.push_back(entry);
  }
  return env;
}

std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(&s[0]);
  out.push_back(nullptr);
  return out;
}

// Runs a program (found on PATH) to its end with `env` as its environment
// and standard input from /dev/null. Returns its exit code (127 when it
// cannot be started, -1 for a signal); `out` gets its standard output and
// error.
int RunProgram(std::vector<std::string> argv, std::vector<std::string> env,
               std::string* out = nullptr) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return 127;
  std::vector<char*> args = CStrings(argv), envp = CStrings(env);
  pid_t pid = fork();
  if (pid == 0) {
    int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    dup2(pipe_fds[1], 1);
    dup2(pipe_fds[1], 2);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  if (pid < 0) {
    close(pipe_fds[0]);
    return 127;
  }
  // A server the program leaves behind may hold the pipe open: reading
  // stops at the end of the output or once the program has ended and the
  // pipe is quiet.
  std::string text;
  int status = 0;
  bool ended = false;
  for (;;) {
    struct pollfd fd = {pipe_fds[0], POLLIN, 0};
    int r = poll(&fd, 1, 50);
    if (r < 0 && errno == EINTR) continue;
    if (r > 0) {
      char chunk[4096];
      ssize_t n = read(pipe_fds[0], chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(chunk, static_cast<size_t>(n));
      continue;
    }
    if (ended) break;
    if (waitpid(pid, &status, WNOHANG) == pid) ended = true;
  }
  close(pipe_fds[0]);
  if (!ended) {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (out != nullptr) *out = text;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

bool TmuxInstalled() {
  return RunProgram({"tmux", "-V"}, CleanEnvironment()) == 0;
}

// The terminal type the door is told inside the pane: tmux's own where the
// terminal database has it.
std::string PaneTerminalType() {
  for (const char* dir : {"/usr/share/terminfo", "/lib/terminfo",
                          "/etc/terminfo", "/usr/lib/terminfo"}) {
    struct stat st;
    if (stat((std::string(dir) + "/t/tmux-256color").c_str(), &st) == 0) {
      return "tmux-256color";
    }
  }
  return "xterm-256color";
}

bool WaitUntil(const std::function<bool()>& done, double seconds) {
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(seconds));
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Pause(0.05);
  }
}

// ---------------------------------------------------------------------------
// The pane.

std::string RightTrimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

using PaneRows = std::vector<std::string>;

std::string Shown(const PaneRows& rows) {
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i) {
    char label[24];
    std::snprintf(label, sizeof label, "%2zu|", i + 1);
    out += label + rows[i] + "\n";
  }
  return out;
}

// One tmux server of our own (its own socket), holding one window (80x25
// unless told) whose pane stays after its program has ended. The server is killed at
// destruction, and the pane's program is waited for.
class TmuxPane {
 public:
  TmuxPane() : socket_("quorvane-test-" + std::to_string(getpid())) {}
  ~TmuxPane() {
    Tmux({"kill-server"});
    if (pane_pid_ > 0) WaitUntil([&] { return kill(pane_pid_, 0) != 0; }, 5);
  }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Runs `command` in the pane, in `dir`, the window `cols` by `rows`.
  bool Start(const std::string& dir, const std::vector<std::string>& command,
             int cols = 80, int rows = 25) {
    rows_ = rows;
    std::vector<std::string> args = {
        "start-server", ";", "set-option", "-g", "remain-on-exit", "on", ";",
        "new-session",  "-d", "-x", std::to_string(cols), "-y",
        std::to_string(rows), "-s", "door", "-c", dir, "--"};
    args.insert(args.end(), command.begin(), command.end());
    std::string out;
    if (Tmux(args, &out) != 0) {
      ADD_FAILURE() << "tmux new-session: " << out;
      return false;
    }
    std::string pid = Format("#{pane_pid}");
    pane_pid_ = pid.empty() ? -1 : std::stoi(pid);
    return HasSize(cols, rows);
  }

  // The window changes size, as when the sysop drags its corner.
  bool Resize(int cols, int rows) {
    rows_ = rows;
    std::string out;
    if (Tmux({"resize-window", "-t", "door", "-x", std::to_string(cols), "-y",
              std::to_string(rows)},
             &out) != 0) {
      ADD_FAILURE() << "tmux resize-window: " << out;
      return false;
    }
    return HasSize(cols, rows);
  }

  // The window is closed: its terminal hangs up.
  void Close() {
    std::string out;
    if (Tmux({"kill-server"}, &out) != 0) ADD_FAILURE() << "tmux: " << out;
  }

  bool HasSize(int cols, int rows) {
    std::string want = std::to_string(cols) + "x" + std::to_string(rows);
    std::string size = Format("#{pane_width}x#{pane_height}");
    if (size != want) {
      ADD_FAILURE() << "the pane is " << size << ", not " << want;
      return false;
    }
    return true;
  }

  // A format of the pane, such as "#{pane_tty}" or "#{cursor_flag}".
  std::string Format(const std::string& format) {
    std::string out;
    Tmux({"display-message", "-p", "-t", "door", format}, &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // The pane's rows (at least 25), each without its trailing blanks.
  PaneRows Rows() {
    PaneRows rows = Lines(Capture(false));
    rows.resize(std::max(25, rows_));
    for (std::string& row : rows) row = RightTrimmed(row);
    return rows;
  }

  // The pane's text; with `colours` also its colours as SGR sequences and
  // every row's trailing blanks.
  std::string Capture(bool colours) {
    std::vector<std::string> args = {"capture-pane", "-p", "-t", "door"};
    if (colours) {
      args.push_back("-e");
      args.push_back("-N");
    }
    std::string out;
    Tmux(args, &out);
    return out;
  }

  // Keys by tmux's names ("F5", "Home", "M-x", "Enter").
  void Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", "door"};
    args.insert(args.end(), keys.begin(), keys.end());
    std::string out;
    if (Tmux(args, &out) != 0) ADD_FAILURE() << "tmux send-keys: " << out;
  }

  // Keys that bring up the key legend. The status line's refresh, on every
  // second that is a multiple of 30, takes the legend away again: they are
  // sent early in a refresh interval, so that the legend stays on the pane
  // for longer than a check waits for it.
  void LegendKeys(const std::vector<std::string>& keys) {
    for (;;) {
      long into = static_cast<long>(time(nullptr) % 30);
      if (into >= 1 && into <= 29 - kKeyWait - 2) break;
      Pause(0.2);
    }
    Keys(keys);
  }

  void Type(const std::string& text) {
    std::string out;
    if (Tmux({"send-keys", "-t", "door", "-l", text}, &out) != 0) {
      ADD_FAILURE() << "tmux send-keys -l: " << out;
    }
  }

  // Waits until the pane's rows satisfy `shows`. On a time-out the last rows
  // are in `last`.
  bool WaitFor(const std::function<bool(const PaneRows&)>& shows,
               PaneRows* last = nullptr, double seconds = kKeyWait) {
    PaneRows rows;
    bool seen = WaitUntil(
        [&] {
          rows = Rows();
          return shows(rows);
        },
        seconds);
    if (last != nullptr) *last = rows;
    return seen;
  }

 private:
  int Tmux(std::vector<std::string> args, std::string* out = nullptr) {
    args.insert(args.begin(), {"tmux", "-u", "-f", "/dev/null", "-L", socket_});
    return RunProgram(args, CleanEnvironment(), out);
  }

  std::string socket_;
  pid_t pane_pid_ = -1;
  int rows_ = 25;
};

// A pane's cell as its capture with SGR sequences shows it. Colours are
// ANSI numbers 0 to 15 (0 black, 1 red, 3 yellow, 7 grey; 8 and up the
// bright ones), -1 the terminal's default.
struct Cell {
  std::string ch;  // UTF-8
  int fg = -1;
  int bg = -1;
  bool bold = false;
  // Bold shows the bright form of the eight colours, as on the PC.
  int Fore() const { return bold && fg >= 0 && fg < 8 ? fg + 8 : fg; }
};

std::vector<std::vector<Cell>> CellsOf(const std::string& capture) {
  std::vector<std::vector<Cell>> rows(1);
  Cell now;
  size_t i = 0;
  while (i < capture.size()) {
    unsigned char c = static_cast<unsigned char>(capture[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
      size_t end = capture.find_first_of("ABCDEFGHJKSTfhlmnsu", i + 2);
      if (end == std::string::npos) break;
      if (capture[end] == 'm') {
        std::vector<int> codes;
        std::istringstream params(capture.substr(i + 2, end - i - 2));
        std::string p;
        while (std::getline(params, p, ';')) {
          codes.push_back(p.empty() ? 0 : std::atoi(p.c_str()));
        }
        if (codes.empty()) codes.push_back(0);
        for (size_t k = 0; k < codes.size(); ++k) {
          int code = codes[k];
          if (code == 0) now = Cell();
          if (code == 1) now.bold = true;
          if (code == 22) now.bold = false;
          if (code >= 30 && code <= 37) now.fg = code - 30;
          if (code >= 90 && code <= 97) now.fg = code - 90 + 8;
          if (code == 39) now.fg = -1;
          if (code >= 40 && code <= 47) now.bg = code - 40;
          if (code >= 100 && code <= 107) now.bg = code - 100 + 8;
          if (code == 49) now.bg = -1;
          if ((code == 38 || code == 48) && k + 2 < codes.size() &&
              codes[k + 1] == 5) {
            (code == 38 ? now.fg : now.bg) = codes[k + 2];
            k += 2;
          }
        }
      }
      i = end + 1;
    } else {
      size_t length = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
      Cell cell = now;
      cell.ch = capture.substr(i, length);
      rows.back().push_back(cell);
      i += length;
    }
  }
  return rows;
}

// Rows 24 and 25 as letters, one for each column: "n" yellow on red (the
// node number), "-" black on grey (the rest of the status rows), "?"
// anything else. A blank shows no foreground, so only its background counts.
std::string StatusColours(const std::string& capture) {
  std::vector<std::vector<Cell>> rows = CellsOf(capture);
  rows.resize(25);
  std::string out;
  for (int r = 24; r <= 25; ++r) {
    const std::vector<Cell>& row = rows[r - 1];
    for (size_t col = 0; col < 80; ++col) {
      Cell cell = col < row.size() ? row[col] : Cell();
      bool blank = cell.ch == " ";
      if (cell.bg == 1 && (blank || cell.Fore() == 11)) {
        out += 'n';
      } else if (cell.bg == 7 && (blank || cell.Fore() == 0)) {
        out += '-';
      } else {
        out += '?';
      }
    }
    out += '\n';
  }
  return out;
}

void ExpectStatusColours(TmuxPane& pane) {
  std::string capture = pane.Capture(true);
  EXPECT_EQ(StatusColours(capture),
            "nn" + std::string(78, '-') + "\n" + std::string(80, '-') + "\n")
      << Escaped(capture);
}

// ---------------------------------------------------------------------------
// What the door shows.

// The minutes of the day from `first` to `last`, across midnight if need be.
std::vector<int> MinutesFrom(int first, int last) {
  std::vector<int> minutes;
  for (int m = first;; m = (m + 1) % 1440) {
    minutes.push_back(m);
    if (m == last) break;
  }
  return minutes;
}

std::string ClockText(int minute) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", minute / 60, minute % 60);
  return text;
}

bool IsClockBetween(const std::string& text, int first, int last) {
  for (int m : MinutesFrom(first, last)) {
    if (text == ClockText(m)) return true;
  }
  return false;
}

std::string PadTo(std::string text, size_t columns) {
  text.resize(columns, ' ');
  return text;
}

std::string Minutes4(int minutes) {
  char text[16];
  std::snprintf(text, sizeof text, "%4d", minutes);
  return text;
}

// What the sysop's keys have changed since the door started.
struct Changes {
  int time_adjust = 0;
  int level = kLevel;
};

// The status rows for the sample caller, the door started at `start` and the
// clock at `now` (minutes of the day).
PaneRows StatusRows(int start, int now, Changes changes) {
  int in_door = (now - start + 1440) % 1440;
  int used = (now - kLoginMinute + 1440) % 1440;
  int left = kMinutesLeft - changes.time_adjust - in_door;
  std::string row24 = PadTo("1 (38400E) Ada Ferrow", 32) + "Quorvane 1.00";
  row24 = PadTo(row24, 69) + Minutes4(used) + " " + ClockText(kLoginMinute);
  std::string row25 = "G (03-14-26)  Sec(0)=" + std::to_string(changes.level);
  row25 = PadTo(row25, 26) + "Times On=42  Up:Dn=5:12";
  row25 = PadTo(row25, 59) + "HOME=Help";
  row25 = PadTo(row25, 69) + Minutes4(left) + " " + ClockText(now);
  return {row24, row25};
}

// Whether rows 24 and 25 are the status line of a door started between the
// minutes `first_start` and now.
bool ShowsStatus(const PaneRows& rows, int first_start, Changes changes) {
  int last = MinuteOfDay();
  for (int start : MinutesFrom(first_start, last)) {
    for (int now : MinutesFrom(start, last)) {
      if (PaneRows(rows.begin() + 23, rows.begin() + 25) ==
          StatusRows(start, now, changes)) {
        return true;
      }
    }
  }
  return false;
}

// Waits until the pane's status rows show the session that started at
// `start_minute` (within the minutes since) with `changes`; a failure
// shows what the pane held.
testing::AssertionResult StatusShows(TmuxPane& pane, int start_minute,
                                     Changes changes = Changes()) {
  PaneRows rows;
  if (pane.WaitFor([&](const PaneRows& r) {
        return ShowsStatus(r, start_minute, changes);
      }, &rows))
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << Shown(rows);
}

// The key legend of a caller on node 1 with a DOOR.SYS, the printer, page
// bell and caller alarm marks as given.
PaneRows LegendRows(char printer, char page, char alarm) {
  std::string row24 = "1  " UP_ARROW " = Add Time     " DOWN_ARROW
                      " = Subtract Time     " RIGHT_ARROW
                      " = Add Level     " LEFT_ARROW " = Subtract Level";
  std::string row25 =
      "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  "
      "F10=Chat";
  row25[11] = printer;
  row25[23] = page;
  row25[46] = alarm;
  return {row24, row25};
}

bool ShowsLegend(const PaneRows& rows, char printer, char page, char alarm) {
  return PaneRows(rows.begin() + 23, rows.begin() + 25) ==
         LegendRows(printer, page, alarm);
}

bool RowsBlank(const PaneRows& rows, int first, int last) {
  for (int r = first; r <= last; ++r) {
    if (!rows[r - 1].empty()) return false;
  }
  return true;
}

// The rows the door's text has reached on the caller's screen, as the door
// counts them: a line end past row 23 is sent twice and stays on row 23.
struct CallerRows {
  int row;
  std::string LineEnd() {
    if (++row <= 23) return CRLF;
    row = 23;
    return CRLF CRLF;
  }
  std::string At(int col) const {
    return ESC "[" + std::to_string(row) + ";" + std::to_string(col) + "f";
  }
};

// The rows of a screen file as the door counts them after showing it.
int RowsOfScreen(const DoorRun& run, const std::string& name) {
  std::string data = run.ReadFile(std::string(kDoorDir) + "/" + name);
  data = data.substr(0, data.find('\x1a'));
  int lines = 0;
  for (char c : data) lines += c == '\n';
  if (!data.empty() && data.back() != '\n') ++lines;
  return lines;
}

// The goodbye after text that ended on row `row`.
std::string GoodbyeAfterRow(int row) {
  CallerRows at{row};
  std::string out = at.LineEnd();
  out += at.At(26) + ESC "[1;33;40mThank you for using " ATTR_OFF
         ESC "[1;31;40mQuorvane" ATTR_OFF ESC "[1;33;40m" ATTR_OFF;
  out += at.LineEnd();
  out += at.LineEnd();
  out += at.At(18) + ESC "[1;36;40mPlease wait while " ATTR_OFF
         ESC "[1;35;40mHarbour Light BBS" ATTR_OFF ESC "[1;36;40m reloads." ATTR_OFF;
  out += at.At(62) + ESC "[1;37;40m " ATTR_OFF;
  out += at.LineEnd();
  return out;
}

// Characters typed during a chat, each echoed light green on black where it
// lands on row `row`.
std::string ChatEcho(int row, const std::string& text) {
  std::string echo;
  for (size_t i = 0; i < text.size(); ++i) {
    echo += ESC "[" + std::to_string(row) + ";" + std::to_string(i + 1) +
            "f" ESC "[1;32;40m" + text[i] + ATTR_OFF;
  }
  return echo;
}

// A question's characters echoed white on blue from row `row`, column 1.
std::string QuestionEcho(int row, const std::string& text) {
  std::string echo;
  for (size_t i = 0; i < text.size(); ++i) {
    echo += ESC "[" + std::to_string(row) + ";" + std::to_string(i + 1) +
            "f" ESC "[1;37;44m" + text[i] + ATTR_OFF;
  }
  return echo;
}

// ---------------------------------------------------------------------------
// The door.

struct SysopTerminalTest : E2eTest {
  void SetUp() override {
    E2eTest::SetUp();
    if (IsSkipped()) return;
    static const bool tmux = TmuxInstalled();
    if (!tmux) GTEST_SKIP() << "tmux is not installed";
  }

  // A caller's session ready to run: the artwork, the configuration and the
  // sample DOOR.SYS.
  void Prepare(DoorRun& run) {
    run.CopyArt();
    run.WriteConfig();
    run.WriteDoorSys(DoorRun::SampleDoorSys());
  }

  // The door run in the pane, the pane being the sysop's terminal
  // (VELMARCH_CONSOLE unset), the caller on the run's line. `extra` adds to
  // the door's environment. A shell around it writes its exit code to
  // kExitFile.
  bool StartInPane(TmuxPane& pane, DoorRun& run,
                   const std::vector<std::string>& extra = {}, int cols = 80,
                   int rows = 25) {
    if (!run.OpenCallerLine()) return false;
    std::vector<std::string> env = {"VELMARCH_COM1=" + run.LineName()};
    env.insert(env.end(), extra.begin(), extra.end());
    return pane.Start(run.Path(kDoorDir),
                      DoorCommand(run, env, {run.ConfigPath()}), cols, rows);
  }

  // The door with `args` and `env` added to its environment, TERM the
  // pane's, in a shell that writes its exit code to kExitFile.
  static std::vector<std::string> DoorCommand(
      const DoorRun& run, const std::vector<std::string>& env,
      const std::vector<std::string>& args) {
    std::vector<std::string> command = {
        "sh", "-c", "\"$@\"; echo $? >\"$0\"", run.Path(kExitFile),
        "env", "TERM=" + PaneTerminalType()};
    command.insert(command.end(), env.begin(), env.end());
    command.push_back(QUORVANE_BINARY);
    command.insert(command.end(), args.begin(), args.end());
    return command;
  }

  // Waits for the menu on the caller's line and the status line in the pane,
  // where the door waits for the menu key.
  void ReachMenu(TmuxPane& pane, DoorRun& run, int start_minute) {
    ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
    EXPECT_TRUE(StatusShows(pane, start_minute));
    ExpectStatusColours(pane);
  }

  // The door has ended with exit code 0.
  void ExpectEnded(const DoorRun& run) {
    std::string status;
    EXPECT_TRUE(WaitUntil(
        [&] {
          if (!run.HasFile(kExitFile)) return false;
          status = run.ReadFile(kExitFile);
          return !status.empty();
        },
        kExitWait));
    EXPECT_EQ(status, "0\n");
  }
};

// The status line as the sysop sees it, the key legend with its marks, the
// time and level keys, Alt-X and Alt-N, and F8: the caller gets the goodbye
// and nothing of all the sysop did, the BBS a DOOR.SYS with the sysop's
// changes.
TEST_F(SysopTerminalTest, StatusLineLegendAndDump) {
  DoorRun run;
  Prepare(run);
  TmuxPane pane;
  int start_minute = MinuteOfDay();
  ASSERT_TRUE(StartInPane(pane, run));
  ReachMenu(pane, run, start_minute);
  ASSERT_FALSE(HasFatalFailure());
  PaneRows rows;

  // The sample caller has the printer off, page bell and caller alarm on.
  pane.LegendKeys({"Home"});
  EXPECT_TRUE(pane.WaitFor(
      [](const PaneRows& r) { return ShowsLegend(r, 'N', 'Y', 'Y'); }, &rows))
      << Shown(rows);
  ExpectStatusColours(pane);
  pane.LegendKeys({"F3", "F4", "F7"});
  EXPECT_TRUE(pane.WaitFor(
      [](const PaneRows& r) { return ShowsLegend(r, 'Y', 'N', 'N'); }, &rows))
      << Shown(rows);

  // Alt-X and Alt-N leave a DOOR.SYS caller's flags alone but redraw the
  // status line, which takes the legend away.
  for (const char* alt : {"M-x", "M-n"}) {
    SCOPED_TRACE(alt);
    pane.Keys({alt});
    EXPECT_TRUE(StatusShows(pane, start_minute));
    pane.LegendKeys({"Home"});
    EXPECT_TRUE(pane.WaitFor(
        [](const PaneRows& r) { return ShowsLegend(r, 'Y', 'N', 'N'); },
        &rows))
        << Shown(rows);
  }
  pane.Keys({"Home"});
  EXPECT_TRUE(StatusShows(pane, start_minute));

  // Three times five minutes more, five less; two levels up, one down.
  pane.Keys({"Up", "Up", "Up", "Down", "Right", "Right", "Left"});
  Changes changed;
  changed.time_adjust = -10;
  changed.level = kLevel + 1;
  EXPECT_TRUE(StatusShows(pane, start_minute, changed));
  ExpectStatusColours(pane);

  pane.Keys({"F8"});
  std::string between;
  EXPECT_TRUE(run.ReadUntil(GoodbyeAfterRow(RowsOfScreen(run, kMenu)),
                               kExitWait, &between));
  EXPECT_EQ(Escaped(between), "");
  ExpectEnded(run);
  int minutes = (MinuteOfDay() - start_minute + 1440) % 1440;

  std::string data = run.ReadFile(std::string(kNodeDir) + "/DOOR.SYS");
  std::vector<std::string> written = SplitCrLf(data);
  std::vector<std::string> expected = DoorRun::SampleDoorSys();
  expected[6] = "Y";   // printer
  expected[7] = "N";   // page bell
  expected[8] = "N";   // caller alarm
  expected[14] = "111";
  expected[16] = "03-14-26";
  ASSERT_EQ(written.size(), expected.size()) << Escaped(data);
  for (size_t i = 0; i < written.size(); ++i) {
    if (i == 18) continue;
    EXPECT_EQ(written[i], expected[i]) << "line " << i + 1;
  }
  int left = std::atoi(written[18].c_str());
  EXPECT_LE(left, kMinutesLeft + 10) << written[18];
  EXPECT_GE(left, kMinutesLeft + 10 - minutes) << written[18];
}

// F9 blanks the sysop's screen while the caller goes on being served, and
// brings the status line back; a chat shows on the sysop's screen even while
// it is off, with the sysop's and the caller's lines on both screens; after
// it the screen is off again and the question line goes on empty.
TEST_F(SysopTerminalTest, DisplayToggleAndChat) {
  DoorRun run;
  Prepare(run);
  TmuxPane pane;
  int start_minute = MinuteOfDay();
  ASSERT_TRUE(StartInPane(pane, run));
  ReachMenu(pane, run, start_minute);
  ASSERT_FALSE(HasFatalFailure());
  PaneRows rows;
  std::string between;
  auto blank = [](const PaneRows& r) { return RowsBlank(r, 1, 25); };

  pane.Keys({"F9"});
  EXPECT_TRUE(pane.WaitFor(blank, &rows)) << Shown(rows);
  EXPECT_EQ(pane.Format("#{cursor_flag}"), "0");
  run.Send("1");
  EXPECT_TRUE(run.ReadUntil(kPrompt, kKeyWait, &between));
  CallerRows at{RowsOfScreen(run, kMenu)};
  EXPECT_EQ(Escaped(between),
            Escaped(at.At(1) + ESC "[0;34;44m1" ATTR_OFF CRLF));

  // Nothing was drawn while the screen was off.
  pane.Keys({"F9"});
  EXPECT_TRUE(pane.WaitFor(
      [&](const PaneRows& r) {
        return RowsBlank(r, 1, 23) && ShowsStatus(r, start_minute, Changes());
      },
      &rows))
      << Shown(rows);
  EXPECT_EQ(pane.Format("#{cursor_flag}"), "1");
  run.Send("Will");
  EXPECT_TRUE(run.ReadUntil(QuestionEcho(22, "Will"), kKeyWait, &between));
  EXPECT_EQ(Escaped(between), "");
  EXPECT_TRUE(pane.WaitFor(
      [](const PaneRows& r) { return r[21] == "Will"; }, &rows))
      << Shown(rows);

  pane.Keys({"F9"});
  EXPECT_TRUE(pane.WaitFor(blank, &rows)) << Shown(rows);
  int chat_minute = MinuteOfDay();
  pane.Keys({"F10"});
  std::string clock;
  EXPECT_TRUE(run.ReadUntil(
      CLEAR_BLACK ESC "[1;1f" ESC "[1;37;40mSysop CHAT active at ", kKeyWait,
      &between));
  EXPECT_EQ(Escaped(between), "");
  EXPECT_TRUE(run.ReadUntil(ATTR_OFF CRLF, kKeyWait, &clock));
  EXPECT_TRUE(IsClockBetween(clock, chat_minute, MinuteOfDay())) << clock;
  EXPECT_TRUE(pane.WaitFor(
      [&](const PaneRows& r) {
        return r[0] == "Sysop CHAT active at " + clock &&
               RowsBlank(r, 2, 23) && ShowsStatus(r, start_minute, Changes());
      },
      &rows))
      << Shown(rows);

  pane.Type("Hello caller");
  pane.Keys({"Enter"});
  EXPECT_TRUE(run.ReadUntil(ChatEcho(3, "Hello caller") + CRLF, kKeyWait,
                               &between));
  EXPECT_EQ(Escaped(between), "");
  run.Send("Hi sysop\r");
  EXPECT_TRUE(
      run.ReadUntil(ChatEcho(4, "Hi sysop") + CRLF, kKeyWait, &between));
  EXPECT_EQ(Escaped(between), "");
  EXPECT_TRUE(pane.WaitFor(
      [](const PaneRows& r) {
        return r[2] == "Hello caller" && r[3] == "Hi sysop";
      },
      &rows))
      << Shown(rows);

  pane.Keys({"Escape"});
  EXPECT_TRUE(run.ReadUntil(
      CRLF CRLF ESC "[7;1f" ESC "[1;37;40mSysop CHAT ended at ", kKeyWait,
      &between));
  EXPECT_EQ(Escaped(between), "");
  EXPECT_TRUE(run.ReadUntil(ATTR_OFF CRLF, kKeyWait, &clock));
  EXPECT_TRUE(IsClockBetween(clock, chat_minute, MinuteOfDay())) << clock;
  EXPECT_TRUE(pane.WaitFor(blank, &rows)) << Shown(rows);

  pane.Keys({"F9"});
  EXPECT_TRUE(pane.WaitFor(
      [&](const PaneRows& r) {
        return RowsBlank(r, 1, 23) && ShowsStatus(r, start_minute, Changes());
      },
      &rows))
      << Shown(rows);
  run.Send("Rain?\r");
  EXPECT_TRUE(run.ReadUntil(QuestionEcho(8, "Rain?") + CRLF, kKeyWait,
                               &between));
  EXPECT_EQ(Escaped(between), "");
  EXPECT_TRUE(pane.WaitFor(
      [](const PaneRows& r) { return r[7] == "Rain?"; }, &rows))
      << Shown(rows);

  EXPECT_TRUE(run.ReadUntil(kThinking, kScreenWait));
  EXPECT_TRUE(run.ReadUntil(ScreenSent(run, kAnswerScreen), kScreenWait));
  EXPECT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  run.Send("2");
  EXPECT_TRUE(run.ReadUntil(AnsiGoodbye(), kExitWait));
  ExpectEnded(run);
  EXPECT_EQ(run.ReadFile(std::string(kDoorDir) + "/QORVAN.DAT"),
            PadTo("Rain?", 46));
}

// F5 hands the pane to the sysop's shell; after "exit" the door has its
// screen and its keys back, and the caller has been told both ways.
TEST_F(SysopTerminalTest, ShellAndBack) {
  DoorRun run;
  Prepare(run);
  TmuxPane pane;
  int start_minute = MinuteOfDay();
  ASSERT_TRUE(StartInPane(pane, run,
                          {"SHELL=/bin/sh", "PS1=qrv-shell$ ", "ENV="}));
  ReachMenu(pane, run, start_minute);
  ASSERT_FALSE(HasFatalFailure());
  PaneRows rows;
  std::string between;

  pane.Keys({"F5"});
  CallerRows at{RowsOfScreen(run, kMenu)};
  std::string notice = at.LineEnd();
  notice += at.At(1) + ESC "[1;31;40mSysop has exited to DOS ..." ATTR_OFF;
  notice += at.LineEnd();
  notice += at.LineEnd();
  EXPECT_TRUE(run.ReadUntil(notice, kKeyWait, &between));
  EXPECT_EQ(Escaped(between), "");
  EXPECT_TRUE(pane.WaitFor(
      [](const PaneRows& r) {
        for (const std::string& row : r) {
          if (row == "qrv-shell$") return true;
        }
        return false;
      },
      &rows))
      << Shown(rows);
  pane.Type("echo shell-$((6*7))");
  pane.Keys({"Enter"});
  EXPECT_TRUE(pane.WaitFor(
      [](const PaneRows& r) {
        for (const std::string& row : r) {
          if (row == "shell-42") return true;
        }
        return false;
      },
      &rows))
      << Shown(rows);

  pane.Type("exit");
  pane.Keys({"Enter"});
  EXPECT_TRUE(run.ReadUntil(
      CLEAR_BLACK CRLF CRLF
      ESC "[3;25f" ESC "[1;36;40mI'm back. Thanks for waiting!" ATTR_OFF CRLF
      CRLF
      ESC "[5;28f" ESC "[1;36;40mPress ENTER to continue" ATTR_OFF CRLF,
      kKeyWait, &between));
  EXPECT_EQ(Escaped(between), "");
  auto back = [&](const PaneRows& r) {
    return RowsBlank(r, 1, 2) &&
           r[2] == std::string(24, ' ') + "I'm back. Thanks for waiting!" &&
           r[3].empty() &&
           r[4] == std::string(27, ' ') + "Press ENTER to continue" &&
           RowsBlank(r, 6, 23) && ShowsStatus(r, start_minute, Changes());
  };
  EXPECT_TRUE(pane.WaitFor(back, &rows)) << Shown(rows);
  ExpectStatusColours(pane);

  pane.LegendKeys({"Home"});
  EXPECT_TRUE(pane.WaitFor(
      [](const PaneRows& r) { return ShowsLegend(r, 'N', 'Y', 'Y'); }, &rows))
      << Shown(rows);
  run.Send("2");
  EXPECT_TRUE(run.ReadUntil(AnsiGoodbye(), kExitWait, &between));
  EXPECT_EQ(Escaped(between),
            Escaped(ESC "[6;1f" ESC "[0;34;44m2" ATTR_OFF CRLF CLEAR_BLACK));
  ExpectEnded(run);
}

// A sysop watching from another terminal: the door started by the BBS (here
// the test) draws its console in the pane that VELMARCH_CONSOLE names and
// takes its keys from there, and gives that terminal back as it found it.
TEST_F(SysopTerminalTest, MonitorInAnotherTerminal) {
  DoorRun run;
  Prepare(run);
  TmuxPane pane;
  ASSERT_TRUE(pane.Start(run.Path(""), {"sleep", "600"}));
  std::string tty = pane.Format("#{pane_tty}");
  ASSERT_EQ(tty.compare(0, 5, "/dev/"), 0) << tty;
  struct Descriptor {
    int fd;
    ~Descriptor() {
      if (fd >= 0) close(fd);
    }
  } pane_tty{open(tty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)};
  ASSERT_GE(pane_tty.fd, 0) << tty << ": " << strerror(errno);
  struct termios before, after;
  ASSERT_EQ(tcgetattr(pane_tty.fd, &before), 0);

  run.SetEnv("TERM", PaneTerminalType());
  run.SetEnv("VELMARCH_CONSOLE", tty);
  int start_minute = MinuteOfDay();
  ASSERT_TRUE(run.Start());

  ReachMenu(pane, run, start_minute);
  ASSERT_FALSE(HasFatalFailure());
  pane.Keys({"Up"});
  Changes changed;
  changed.time_adjust = -5;
  EXPECT_TRUE(StatusShows(pane, start_minute, changed));

  pane.Keys({"F8"});
  std::string between;
  EXPECT_TRUE(run.ReadUntil(GoodbyeAfterRow(RowsOfScreen(run, kMenu)),
                               kExitWait, &between));
  EXPECT_EQ(Escaped(between), "");
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  int minutes = (MinuteOfDay() - start_minute + 1440) % 1440;
  EXPECT_EQ(run.ReadFile("door-output.txt"), "");

  std::vector<std::string> written =
      SplitCrLf(run.ReadFile(std::string(kNodeDir) + "/DOOR.SYS"));
  ASSERT_EQ(written.size(), 52u);
  int left = std::atoi(written[18].c_str());
  EXPECT_LE(left, kMinutesLeft + 5) << written[18];
  EXPECT_GE(left, kMinutesLeft + 5 - minutes) << written[18];

  ASSERT_EQ(tcgetattr(pane_tty.fd, &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

// Whether some row of the pane is exactly `text`.
bool ShowsRow(const PaneRows& rows, const std::string& text) {
  return std::find(rows.begin(), rows.end(), text) != rows.end();
}

// The first `columns` characters of a row of the pane (in UTF-8).
std::string FirstColumns(const std::string& row, int columns) {
  size_t at = 0;
  for (int c = 0; c < columns && at < row.size(); ++c) {
    ++at;
    while (at < row.size() && (static_cast<unsigned char>(row[at]) & 0xC0) == 0x80)
      ++at;
  }
  return row.substr(0, at);
}

// The note a window smaller than the sysop's screen shows on its last row.
std::string SizeNote(int cols, int rows) {
  return "This window is " + std::to_string(cols) + "x" +
         std::to_string(rows) + ": the door's screen needs 80x25.";
}

// A window of any size shows what fits of the sysop's screen, and the note
// of the size it needs when that is not all; a change of its size redraws
// the whole of it, growing or shrinking. The sysop's keys work throughout.
TEST_F(SysopTerminalTest, AnyWindowSize) {
  DoorRun run;
  Prepare(run);
  TmuxPane pane;
  int start_minute = MinuteOfDay();
  ASSERT_TRUE(StartInPane(pane, run, {}, 80, 24));
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  PaneRows rows;
  // The menu's first rows, as a whole window shows them.
  PaneRows menu;
  ASSERT_TRUE(pane.Resize(80, 25));
  ASSERT_TRUE(pane.WaitFor(
      [&](const PaneRows& r) {
        return ShowsStatus(r, start_minute, Changes()) && !r[0].empty();
      },
      &rows))
      << Shown(rows);
  menu.assign(rows.begin(), rows.begin() + 23);

  struct Step {
    int cols, rows;
    bool whole;  // the whole screen fits
  } steps[] = {{80, 24, false}, {80, 25, true}, {100, 30, true},
               {80, 25, true},  {60, 25, false}, {80, 24, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.cols) + "x" + std::to_string(step.rows));
    ASSERT_TRUE(pane.Resize(step.cols, step.rows));
    // What differs from the expected pane, "" when nothing does.
    auto mismatch = [&](const PaneRows& r) -> std::string {
      // A window that shows less than the whole screen has the note on its
      // last row (or below the screen's 25 rows).
      int note_row = step.whole ? 0 : step.rows <= 25 ? step.rows : 26;
      for (int i = 0; i < 23 && i + 1 != note_row; ++i) {
        std::string want = RightTrimmed(FirstColumns(menu[i], step.cols));
        if (r[i] != want) return "row " + std::to_string(i + 1);
      }
      if (!step.whole) {
        std::string note = SizeNote(step.cols, step.rows).substr(0, step.cols);
        return r[note_row - 1] == note ? "" : "the note";
      }
      if (!ShowsStatus(r, start_minute, Changes())) return "the status line";
      return RowsBlank(r, 26, step.rows) ? "" : "rows below the screen";
    };
    std::string differs;
    EXPECT_TRUE(pane.WaitFor(
        [&](const PaneRows& r) {
          differs = mismatch(r);
          return differs.empty();
        },
        &rows))
        << differs << "\n" << Shown(rows);
  }

  // At 80x24 the status line is out of sight, yet the sysop's keys work.
  pane.Keys({"F8"});
  EXPECT_TRUE(run.ReadUntil(GoodbyeAfterRow(RowsOfScreen(run, kMenu)),
                            kExitWait));
  ExpectEnded(run);
}

// The watch window of the guide: a window whose program gives its terminal
// up and reads nothing, so that the F5 shell can make it its own.
const char kWatchWindow[] =
    "import fcntl, signal, termios; signal.signal(signal.SIGHUP, "
    "signal.SIG_IGN); fcntl.ioctl(0, termios.TIOCNOTTY); signal.pause()";

// A sysop watching from a window of their own presses F5: the shell runs as
// that window's foreground job with job control, so Ctrl-C stops a command
// in it, and it holds no descriptor of the door's (here the caller's line,
// an inherited descriptor). After "exit" the door has the window back.
TEST_F(SysopTerminalTest, ShellInWatchWindow) {
  DoorRun run;
  Prepare(run);
  TmuxPane pane;
  ASSERT_TRUE(pane.Start(run.Path(""), {"python3", "-c", kWatchWindow}));
  std::string tty = pane.Format("#{pane_tty}");
  ASSERT_EQ(tty.compare(0, 5, "/dev/"), 0) << tty;
  run.SetEnv("TERM", PaneTerminalType());
  run.SetEnv("VELMARCH_CONSOLE", tty);
  run.SetEnv("SHELL", "/bin/sh");
  run.SetEnv("PS1", "qrv-shell$ ");
  run.SetEnv("ENV", "");
  constexpr int kLineFd = 5;
  run.LineOnDescriptor(kLineFd);
  int start_minute = MinuteOfDay();
  ASSERT_TRUE(run.Start());
  ReachMenu(pane, run, start_minute);
  ASSERT_FALSE(HasFatalFailure());
  // The door holds the caller's line under the number it was given.
  bool line_held = false;
  for (const auto& [fd, target] : OpenDescriptors(run.Pid())) {
    if (fd == kLineFd && target == run.LineName()) line_held = true;
  }
  EXPECT_TRUE(line_held);
  PaneRows rows;

  pane.Keys({"F5"});
  EXPECT_TRUE(pane.WaitFor(
      [](const PaneRows& r) { return ShowsRow(r, "qrv-shell$"); }, &rows))
      << Shown(rows);
  // Every descriptor of the shell is the window's terminal (the shell opens
  // it as /dev/tty too, for its job control).
  pane.Type("clear; ls -l /proc/$$/fd; case $- in *m*) echo jobs-on;; esac");
  pane.Keys({"Enter"});
  EXPECT_TRUE(pane.WaitFor(
      [](const PaneRows& r) { return ShowsRow(r, "jobs-on"); }, &rows))
      << Shown(rows);
  int descriptors = 0;
  for (const std::string& row : rows) {
    size_t arrow = row.find(" -> ");
    if (arrow == std::string::npos) continue;
    ++descriptors;
    std::string target = row.substr(arrow + 4);
    EXPECT_TRUE(target == tty || target == "/dev/tty") << row;
  }
  EXPECT_GE(descriptors, 3) << Shown(rows);

  // Ctrl-C reaches the command in the foreground, not the door.
  pane.Type("sleep 300");
  pane.Keys({"Enter"});
  EXPECT_TRUE(pane.WaitFor(
      [](const PaneRows& r) { return ShowsRow(r, "qrv-shell$ sleep 300"); },
      &rows))
      << Shown(rows);
  pane.Keys({"C-c"});
  pane.Type("echo status-$?");
  pane.Keys({"Enter"});
  EXPECT_TRUE(pane.WaitFor(
      [](const PaneRows& r) { return ShowsRow(r, "status-130"); }, &rows,
      kKeyWait))
      << Shown(rows);

  pane.Type("exit");
  pane.Keys({"Enter"});
  std::string between;
  EXPECT_TRUE(run.ReadUntil(
      ESC "[5;28f" ESC "[1;36;40mPress ENTER to continue" ATTR_OFF CRLF,
      kKeyWait, &between));
  EXPECT_TRUE(pane.WaitFor(
      [&](const PaneRows& r) {
        return r[4] == std::string(27, ' ') + "Press ENTER to continue" &&
               ShowsStatus(r, start_minute, Changes());
      },
      &rows))
      << Shown(rows);
  // The door takes its keys from the window again.
  pane.Keys({"Up"});
  Changes changed;
  changed.time_adjust = -5;
  EXPECT_TRUE(StatusShows(pane, start_minute, changed));
  run.Send("2");
  EXPECT_TRUE(run.ReadUntil(AnsiGoodbye(), kExitWait));
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
}

// The sysop closes the watching window mid-session: the door lets its
// terminal go and goes on headless, waiting without burning the processor,
// and the caller plays on to a normal end.
TEST_F(SysopTerminalTest, ClosedWatchWindow) {
  DoorRun run;
  Prepare(run);
  TmuxPane pane;
  ASSERT_TRUE(pane.Start(run.Path(""), {"sleep", "600"}));
  std::string tty = pane.Format("#{pane_tty}");
  ASSERT_EQ(tty.compare(0, 5, "/dev/"), 0) << tty;
  run.SetEnv("TERM", PaneTerminalType());
  run.SetEnv("VELMARCH_CONSOLE", tty);
  int start_minute = MinuteOfDay();
  ASSERT_TRUE(run.Start());
  ReachMenu(pane, run, start_minute);
  ASSERT_FALSE(HasFatalFailure());
  // A terminal whose window has gone reads as "/dev/pts/N (deleted)". The
  // caller's line is a terminal too, and may be /dev/pts/N0 or the like.
  auto holds_terminal = [&] {
    for (const auto& [fd, target] : OpenDescriptors(run.Pid())) {
      if (target == tty || target == tty + " (deleted)") return true;
    }
    return false;
  };
  auto descriptors = [&] {
    std::string held;
    for (const auto& [fd, target] : OpenDescriptors(run.Pid()))
      held += " " + std::to_string(fd) + "->" + target;
    return held;
  };
  EXPECT_TRUE(holds_terminal());

  pane.Close();
  EXPECT_TRUE(WaitUntil([&] { return !holds_terminal(); }, kKeyWait))
      << "the door still holds " << tty << ":" << descriptors();
  // A door that waits uses next to no processor time; one that spins on the
  // hung-up terminal uses all of it. The bound is far from both.
  double cpu_before = CpuSeconds(run.Pid());
  Pause(1.0);
  double cpu_used = CpuSeconds(run.Pid()) - cpu_before;
  EXPECT_LT(cpu_used, 0.5);

  run.Send("1");
  EXPECT_TRUE(run.ReadUntil(kPrompt, kKeyWait));
  run.Send("Rain?\r");
  EXPECT_TRUE(run.ReadUntil(ScreenSent(run, kAnswerScreen), kScreenWait));
  EXPECT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  run.Send("2");
  EXPECT_TRUE(run.ReadUntil(AnsiGoodbye(), kExitWait));
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  EXPECT_EQ(run.ReadFile(std::string(kDoorDir) + "/QORVAN.DAT"),
            PadTo("Rain?", 46));
  ExpectDropFileWrittenBack(run, SampleWrittenBack(), 1, kMinutesLeft);
}

// The sysop's own session, LOCAL on the command line in a terminal: the
// sysop's screen with its status line, and the sysop's keys (F5's shell).
TEST_F(SysopTerminalTest, LocalSessionHasTheSysopsScreenAndKeys) {
  DoorRun run;
  run.CopyArt();
  TmuxPane pane;
  ASSERT_TRUE(pane.Start(
      run.Path(kDoorDir),
      DoorCommand(run, {"SHELL=/bin/sh", "PS1=qrv-shell$ ", "ENV="},
                  {"LOCAL"})));
  PaneRows rows;
  auto shows = [](const std::string& text) {
    return [text](const PaneRows& r) {
      for (const std::string& row : r) {
        if (row.find(text) != std::string::npos) return true;
      }
      return false;
    };
  };
  EXPECT_TRUE(pane.WaitFor(shows("HOME=Help"), &rows, kScreenWait))
      << Shown(rows);
  pane.Keys({"F5"});
  EXPECT_TRUE(pane.WaitFor(shows("qrv-shell$"), &rows)) << Shown(rows);
  pane.Type("exit");
  pane.Keys({"Enter"});
  EXPECT_TRUE(pane.WaitFor(shows("Press ENTER to continue"), &rows))
      << Shown(rows);
  pane.Keys({"Enter"});
  pane.Type("2");
  ExpectEnded(run);
  EXPECT_FALSE(run.HasFile(std::string(kDoorDir) + "/VLMRCH.ERR"));
}

// A caller's line that cannot be opened, the door started from the sysop's
// terminal: the sysop sees the error banner with its message there, and
// VLMRCH.ERR gets its line.
TEST_F(SysopTerminalTest, LineThatCannotBeOpenedShowsTheBanner) {
  struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"/dev/ttyS99", "Device unavailable"},
      {"bogus", "Device unavailable"},
      {"fd:9", "Bad File Number"},
  };
  for (const auto& c : cases) {
    DoorRun run;
    Prepare(run);
    TmuxPane pane;
    ASSERT_TRUE(pane.Start(
        run.Path(kDoorDir),
        DoorCommand(run, {std::string("VELMARCH_COM1=") + c.line},
                    {run.ConfigPath()})));
    PaneRows rows;
    std::string want = std::string(19, ' ') + c.message + "  Aborting.......";
    EXPECT_TRUE(pane.WaitFor(
        [&](const PaneRows& r) { return r[19] == want; }, &rows, kScreenWait))
        << c.line << "\n" << Shown(rows);
    ExpectEnded(run);
    EXPECT_EQ(run.ReadFile(std::string(kDoorDir) + "/VLMRCH.ERR")
                  .compare(0, 19, "Velmarch: ERROR #  "),
              0)
        << c.line;
  }
}

// Sets the size the kernel keeps for the terminal `tty`, as the program that
// holds a window does when the window changes; tmux's own idea of the window
// stays as it was. True when it was set.
bool SetTerminalSize(const std::string& tty, int rows, int cols) {
  int fd = open(tty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct winsize size = {static_cast<unsigned short>(rows),
                         static_cast<unsigned short>(cols), 0, 0};
  bool set = ioctl(fd, TIOCSWINSZ, &size) == 0;
  close(fd);
  return set;
}

// Blanks the window that shows the terminal `tty`, as if anything else had
// written there, so that what shows afterwards is what the door drew since.
bool BlankTerminal(const std::string& tty) {
  int fd = open(tty.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const char clear[] = ESC "[H" ESC "[2J";
  bool written = write(fd, clear, sizeof clear - 1) ==
                 static_cast<ssize_t>(sizeof clear - 1);
  close(fd);
  return written;
}

// A window of more rows or columns than any screen has (its size as the
// kernel keeps it, up to 65535 a side), at the start or changed while the
// caller types a question: the console goes on drawing the whole 80x25
// screen at the window's top-left, the question reaches the sysop's screen
// as it is typed and gets its answer, and the session ends normally with the
// drop file written back. The door's own terminal learns of a change by
// SIGWINCH, a watching window by asking at each frame.
TEST_F(SysopTerminalTest, HugeWindowSizes) {
  struct Size {
    int rows, cols;
  };
  const Size changes[] = {{65535, 80}, {25, 65535}, {40000, 40000}};
  struct Case {
    const char* name;
    bool own_terminal;  // else a watching window (VELMARCH_CONSOLE)
    Size at_start;      // {0, 0}: the pane's 80x25
  } cases[] = {
      {"the door's own terminal", true, {0, 0}},
      {"a watching window, huge from the start", false, {65535, 65535}},
  };
  // A case that fails stops there; the next one still runs.
  auto session = [&](const Case& c) {
    DoorRun run;
    Prepare(run);
    TmuxPane pane;
    int start_minute = MinuteOfDay();
    std::string tty;
    if (c.own_terminal) {
      ASSERT_TRUE(StartInPane(pane, run));
      tty = pane.Format("#{pane_tty}");
    } else {
      ASSERT_TRUE(pane.Start(run.Path(""), {"sleep", "600"}));
      tty = pane.Format("#{pane_tty}");
      ASSERT_TRUE(SetTerminalSize(tty, c.at_start.rows, c.at_start.cols));
      run.SetEnv("TERM", PaneTerminalType());
      run.SetEnv("VELMARCH_CONSOLE", tty);
      ASSERT_TRUE(run.Start());
    }
    ASSERT_EQ(tty.compare(0, 5, "/dev/"), 0) << tty;
    ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
    ASSERT_TRUE(StatusShows(pane, start_minute));
    PaneRows rows;

    run.Send("1");
    ASSERT_TRUE(run.ReadUntil(kPrompt, kKeyWait));
    std::string question;
    const char* const words[] = {"Will ", "it ", "rain?"};
    for (size_t i = 0; i < sizeof changes / sizeof changes[0]; ++i) {
      const Size& size = changes[i];
      SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
      ASSERT_TRUE(BlankTerminal(tty));
      ASSERT_TRUE(SetTerminalSize(tty, size.rows, size.cols));
      run.Send(words[i]);
      question += words[i];
      // The question's row and the status rows, drawn anew after the blank.
      std::string typed = RightTrimmed(question);
      ASSERT_TRUE(pane.WaitFor(
          [&](const PaneRows& r) {
            return r[21] == typed && ShowsStatus(r, start_minute, Changes());
          },
          &rows))
          << Shown(rows);
    }
    run.Send("\r");
    EXPECT_TRUE(run.ReadUntil(ScreenSent(run, kAnswerScreen), kScreenWait));
    EXPECT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
    EXPECT_TRUE(StatusShows(pane, start_minute));
    run.Send("2");
    EXPECT_TRUE(run.ReadUntil(AnsiGoodbye(), kExitWait));
    if (c.own_terminal)
      ExpectEnded(run);
    else
      EXPECT_EQ(run.WaitExit(kExitWait), 0);
    EXPECT_EQ(run.ReadFile(std::string(kDoorDir) + "/QORVAN.DAT"),
              PadTo(question, 46));
    ExpectDropFileWrittenBack(run, SampleWrittenBack(), 1, kMinutesLeft);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session(c);
  }
}

}  // namespace
}  // namespace e2e
