// DOOR32.SYS sessions as a BBS with a telnet server runs them: the real
// program handed one end of a socket pair, the caller speaking telnet on the
// other end. Once the telnet commands are taken out, the caller's screen and
// the files left behind are those of the same game played by a caller on a
// serial line (a pseudo-terminal handed over by DOOR32.SYS the same way).

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/door_harness.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::string_literals;
// The runs here hand the door a socket or a descriptor through DOOR32.SYS,
// so they have a DoorRun of their own; of the harness they take only these.
using e2e::EndsWith;
using e2e::kAnswerScreen;
using e2e::kMenu;
using e2e::kThreeQuestions;
using e2e::kTitle;
using e2e::Escaped;
using e2e::Joined;
using e2e::MenuKeyEcho;
using e2e::QuestionEcho;
using e2e::Record;

// Start-up's clear (in ANSI: DOOR32.SYS names the caller's emulation), then
// the ANSI detection's blank and cursor request.
#define LINE_OPENED CLEAR_BLACK " " CURSOR_REQUEST

// Telnet commands and options.
#define TN_IAC "\xff"
#define TN_DONT "\xfe"
#define TN_DO "\xfd"
#define TN_WONT "\xfc"
#define TN_WILL "\xfb"
#define TN_SB "\xfa"
#define TN_GA "\xf9"
#define TN_NOP "\xf1"
#define TN_SE "\xf0"
#define TN_ECHO "\x01"
#define TN_SGA "\x03"
#define TN_TTYPE "\x18"
#define TN_NAWS "\x1f"

const char kDoorDir[] = "door";
const char kNodeDir[] = "node1";
const char kConfigName[] = "qrv.cfg";
const char kDropName[] = "door32.sys";
// A CP437 hard space (255) in the BBS's name: the goodbye is the only text
// in which the door sends that byte, doubled on a telnet line.
const char kBbsName[] = "Harbour\xffLight BBS";

// Bounds against a door that stops talking; its own pauses are 2 to 4
// seconds each.
constexpr double kScreenWait = 15;
constexpr double kExitWait = 15;

// "Thank you for using Quorvane" is 28 characters, centred at column 26;
// "Please wait while Harbour Light BBS reloads." is 44, at column 18.
const char kGoodbye[] =
    CRLF
    ESC "[2;26f"
    ESC "[1;33;40mThank you for using " ATTR_OFF
    ESC "[1;31;40mQuorvane" ATTR_OFF
    ESC "[1;33;40m" ATTR_OFF CRLF
    CRLF
    ESC "[4;18f"
    ESC "[1;36;40mPlease wait while " ATTR_OFF
    ESC "[1;35;40mHarbour\xffLight BBS" ATTR_OFF
    ESC "[1;36;40m reloads." ATTR_OFF
    ESC "[4;62f" ESC "[1;37;40m " ATTR_OFF CRLF;

// Where two long byte streams part, with some of each from there on.
std::string Difference(const std::string& a, const std::string& b) {
  size_t at = std::mismatch(a.begin(), a.begin() + std::min(a.size(),
                                                             b.size()),
                            b.begin())
                  .first -
              a.begin();
  size_t from = at > 40 ? at - 40 : 0;
  return "they differ from byte " + std::to_string(at) + " (sizes " +
         std::to_string(a.size()) + " and " + std::to_string(b.size()) +
         "):\n  \"" + Escaped(a.substr(from, 200)) + "\"\n  \"" +
         Escaped(b.substr(from, 200)) + "\"";
}

// One run of the door: a fresh root holding the door's directory and the
// node directory beside it, removed at the end with whatever the run left.
// A door still running then is killed and reaped.
class DoorRun {
 public:
  DoorRun() {
    std::string pattern =
        (fs::temp_directory_path() / "quorvane-door32.XXXXXX").string();
    if (mkdtemp(&pattern[0]) == nullptr) {
      ADD_FAILURE() << "mkdtemp: " << strerror(errno);
      return;
    }
    root_ = pattern;
    fs::create_directory(Path(kDoorDir));
    fs::create_directory(Path(kNodeDir));
  }

  ~DoorRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int status;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    if (root_.empty()) return;
    if (testing::Test::HasFailure() && fs::exists(Path("door-output.txt"))) {
      std::cerr << "The door's output: \""
                << Escaped(ReadFile("door-output.txt")) << "\"\n";
    }
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  DoorRun(const DoorRun&) = delete;
  DoorRun& operator=(const DoorRun&) = delete;

  std::string Path(const std::string& relative) const {
    return root_ + "/" + relative;
  }

  void WriteFile(const std::string& relative, const std::string& bytes) {
    std::ofstream out(Path(relative), std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) ADD_FAILURE() << "cannot write " << Path(relative);
  }

  std::string ReadFile(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    if (!in) {
      ADD_FAILURE() << "no file " << relative;
      return "";
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::vector<std::string> ListDir(const std::string& relative) const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& e : fs::directory_iterator(Path(relative), error)) {
      names.push_back(e.path().filename().string());
    }
    if (error) ADD_FAILURE() << "cannot list " << relative;
    std::sort(names.begin(), names.end());
    return names;
  }

  // The door's artwork, the configuration (the DOOR32.SYS's path in lower
  // case, as the BBS writes the file) and a DOOR32.SYS of comm type
  // `comm_type` on descriptor `handle`. Returns the names the door's
  // directory then holds.
  std::vector<std::string> Prepare(int comm_type, int handle) {
    std::vector<std::string> names = {kConfigName};
    std::error_code error;
    for (const auto& e : fs::directory_iterator(QUORVANE_ART_DIR, error)) {
      if (!e.is_regular_file()) continue;
      std::string name = e.path().filename().string();
      fs::copy_file(e.path(), Path(std::string(kDoorDir) + "/" + name));
      names.push_back(name);
    }
    if (error) ADD_FAILURE() << "cannot list " << QUORVANE_ART_DIR;
    WriteFile(std::string(kDoorDir) + "/" + kConfigName,
              Joined({Path(std::string(kNodeDir) + "/" + kDropName), kBbsName,
                      "Mara", "Quillfeather"}));
    door32_ = Joined({std::to_string(comm_type), std::to_string(handle),
                      "38400", "Test BBS", "1", "Martha Quillon", "Owl", "100",
                      "60", "1", "1"});
    WriteFile(DropPath(), door32_);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string DropPath() const {
    return std::string(kNodeDir) + "/" + kDropName;
  }
  // The DOOR32.SYS as Prepare wrote it.
  const std::string& Door32() const { return door32_; }

  // Starts the door in its directory with the configuration's path as its
  // command line, standard input from /dev/null, VELMARCH_CONSOLE "none"
  // and a VELMARCH_COM1 that names no device: only the handle in the
  // DOOR32.SYS reaches the caller. `line` is inherited by the door;
  // `caller_end` is closed in the child.
  bool Start(int line, int caller_end) {
    if (line <= 2) {
      ADD_FAILURE() << "descriptor " << line << " is the door's stdio";
      return false;
    }
    std::vector<std::string> arg_strings = {QUORVANE_BINARY,
                                            Path(std::string(kDoorDir) + "/" +
                                                 kConfigName)};
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      bool dropped = false;
      for (const char* prefix : {"VELMARCH_", "PCBDRIVE=", "PCBDIR=", "IRQ="}) {
        if (entry.compare(0, strlen(prefix), prefix) == 0) dropped = true;
      }
      if (!dropped) env_strings.push_back(entry);
    }
    env_strings.push_back("VELMARCH_CONSOLE=none");
    env_strings.push_back("VELMARCH_COM1=/nonexistent");
    std::vector<char*> argv, envp;
    for (std::string& s : arg_strings) argv.push_back(&s[0]);
    argv.push_back(nullptr);
    for (std::string& s : env_strings) envp.push_back(&s[0]);
    envp.push_back(nullptr);
    std::string door_dir = Path(kDoorDir);

    int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out = open(Path("door-output.txt").c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (null_in < 0 || out < 0) {
      ADD_FAILURE() << "cannot open the door's standard files";
      if (null_in >= 0) close(null_in);
      if (out >= 0) close(out);
      return false;
    }
    pid_t pid = fork();
    if (pid == 0) {
      // Only async-signal-safe calls from here to exec.
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      setsid();
      close(caller_end);
      if (chdir(door_dir.c_str()) != 0) _exit(126);
      dup2(null_in, 0);
      dup2(out, 1);
      dup2(out, 2);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(null_in);
    close(out);
    if (pid < 0) {
      ADD_FAILURE() << "fork: " << strerror(errno);
      return false;
    }
    pid_ = pid;
    return true;
  }

  // Waits for the door to end, at most `seconds`; its exit code, or 128 +
  // the signal that ended it. A door still running then is killed, counted
  // as a failure, and -1 is returned.
  int WaitExit(double seconds) {
    int code = e2e::WaitForExit(pid_, seconds);
    pid_ = -1;
    return code;
  }

  // What the door sends an ANSI caller for the screen file `name`: the
  // clear in black, the file's lines joined without their line ends, a NUL.
  std::string ScreenSent(const std::string& name) const {
    std::string data = ReadFile(std::string(kDoorDir) + "/" + name);
    size_t end = std::min(data.find('\x1a'), data.size());
    std::string sent = CLEAR_BLACK;
    bool ansi = false;
    int line = 0;
    for (size_t pos = 0; pos < end; ++line) {
      size_t nl = std::min(data.find('\n', pos), end);
      size_t stop = nl;
      if (stop > pos && nl < end && data[stop - 1] == '\r') --stop;
      std::string text = data.substr(pos, stop - pos);
      if (line < 3 && text.find("[s") != std::string::npos) ansi = true;
      sent += text;
      pos = nl + 1;
    }
    if (!ansi) ADD_FAILURE() << name << " is not an ANSI screen";
    return sent + '\0';
  }

 private:
  std::string root_;
  std::string door32_;
  pid_t pid_ = -1;
};

// The caller's end of the line. What a telnet caller receives is taken
// apart into the screen (a doubled 255 as one) and the door's telnet
// commands; a serial caller's bytes all go to the screen. Every cursor
// position request on the screen is answered as an ANSI terminal does.
class Caller {
 public:
  Caller(int fd, bool telnet) : fd_(fd), telnet_(telnet) {}
  ~Caller() { HangUp(); }
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  // Waits until `bytes` is on the screen after the previous match, at most
  // `seconds`; the next search starts after it.
  bool ReadUntil(const std::string& bytes, double seconds) {
    size_t at = std::string::npos;
    bool found = ReadWhile(
        [&] {
          at = screen_.find(bytes, mark_);
          return at != std::string::npos;
        },
        seconds);
    if (found) mark_ = at + bytes.size();
    return found;
  }

  // Waits until the door has sent `count` telnet commands, at most
  // `seconds`.
  bool ReadCommands(size_t count, double seconds) {
    return ReadWhile([&] { return commands_.size() >= count; }, seconds);
  }

  // Takes what comes for `seconds`, as a caller thinking.
  void Listen(double seconds) {
    ReadWhile([] { return false; }, seconds);
  }

  // Takes what comes until the door's end of the line is closed; false
  // when it is still open after `seconds`.
  bool ReadToEnd(double seconds) {
    return ReadWhile([&] { return ended_; }, seconds);
  }

  void Send(const std::string& bytes) {
    size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
      ssize_t n = Write(bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ADD_FAILURE() << "the caller cannot send: " << strerror(errno);
        return;
      }
      done += static_cast<size_t>(n);
    }
  }

  void HangUp() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  const std::string& Raw() const { return raw_; }
  const std::string& Screen() const { return screen_; }
  const std::vector<std::string>& Commands() const { return commands_; }
  // The screen from the previous match on.
  std::string Unmatched() const { return screen_.substr(mark_); }

 private:
  ssize_t Write(const char* bytes, size_t n) {
    return telnet_ ? send(fd_, bytes, n, MSG_NOSIGNAL) : write(fd_, bytes, n);
  }

  bool ReadWhile(const std::function<bool()>& waiting_for, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(seconds));
    char chunk[4096];
    for (;;) {
      if (waiting_for()) return true;
      if (ended_ || fd_ < 0) return false;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - Clock::now());
      if (left.count() <= 0) return false;
      struct pollfd pfd = {fd_, POLLIN, 0};
      int r = poll(&pfd, 1, static_cast<int>(left.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) continue;
      ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // A socket reads 0 at its end, a pseudo-terminal's master EIO.
      if (n <= 0) {
        ended_ = true;
        continue;
      }
      raw_.append(chunk, static_cast<size_t>(n));
      Take(chunk, static_cast<size_t>(n));
      AnswerCursorRequests();
    }
  }

  void Take(const char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      char c = bytes[i];
      unsigned char u = static_cast<unsigned char>(c);
      if (!telnet_) {
        screen_ += c;
        continue;
      }
      switch (state_) {
        case State::kData:
          if (u == 255) {
            state_ = State::kIac;
          } else {
            screen_ += c;
          }
          break;
        case State::kIac:
          command_ = std::string(TN_IAC) + c;
          state_ = State::kData;
          if (u == 255) {
            screen_ += c;
          } else if (u == 250) {
            state_ = State::kSub;
          } else if (u >= 251) {
            state_ = State::kOption;
          } else {
            commands_.push_back(command_);
          }
          break;
        case State::kOption:
          commands_.push_back(command_ + c);
          state_ = State::kData;
          break;
        case State::kSub:
          command_ += c;
          if (u == 255) state_ = State::kSubIac;
          break;
        case State::kSubIac:
          command_ += c;
          state_ = State::kSub;
          if (u == 240) {
            commands_.push_back(command_);
            state_ = State::kData;
          }
          break;
      }
    }
  }

  void AnswerCursorRequests() {
    const std::string request = CURSOR_REQUEST;
    for (;;) {
      size_t at = screen_.find(request, answered_to_);
      if (at == std::string::npos) break;
      answered_to_ = at + request.size();
      Send(CURSOR_REPORT);
    }
    if (screen_.size() >= request.size()) {
      answered_to_ =
          std::max(answered_to_, screen_.size() - request.size() + 1);
    }
  }

  int fd_;
  bool telnet_;
  bool ended_ = false;
  std::string raw_;
  std::string screen_;
  std::vector<std::string> commands_;
  enum class State { kData, kIac, kOption, kSub, kSubIac } state_ =
      State::kData;
  std::string command_;
  size_t mark_ = 0;
  size_t answered_to_ = 0;
};

void SetCloseOnExec(int fd) { fcntl(fd, F_SETFD, FD_CLOEXEC); }

// The door's end of a new socket pair, inherited by the door, and the
// caller's end, which no child keeps.
bool SocketPair(int* door_end, int* caller_end) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    ADD_FAILURE() << "socketpair: " << strerror(errno);
    return false;
  }
  *door_end = fds[0];
  *caller_end = fds[1];
  SetCloseOnExec(*caller_end);
  return true;
}

// What a caller's telnet client says first: go ahead and echo and drop
// go-ahead, and a window size offered and sent before the door has asked.
const std::string kClientOpening =
    TN_IAC TN_DO TN_ECHO TN_IAC TN_DO TN_SGA TN_IAC TN_WILL TN_NAWS
    TN_IAC TN_SB TN_NAWS "\0\x50\0\x18" TN_IAC TN_SE ""s;
const std::string kDoorGreeting = TN_IAC TN_WILL TN_ECHO TN_IAC TN_WILL TN_SGA;

// One write of the caller's: what a telnet client sends, and what a
// terminal on a serial line sends for the same keys.
struct Keys {
  std::string telnet;
  std::string serial;
};

struct Question {
  std::string text;
  double ponder;  // seconds at the menu before the first key
  const char* answer;
  std::vector<Keys> keys;
};

std::vector<Question> ThreeQuestions() {
  return {
      {"Will it rain tomorrow?", 0, "YES",
       {{"1" TN_IAC TN_NOP, "1"},
        {"Will it", "Will it"},
        // A 255 key, which the door takes as no key at all.
        {TN_IAC TN_IAC, "\xff"},
        // A command split between two writes.
        {" rain" TN_IAC, " rain"},
        {TN_NOP " tomorrow?", " tomorrow?"},
        {TN_IAC TN_DO TN_TTYPE "\r\0"s, "\r"}}},
      {"Shall I learn the flute?", 5.5, "NO",
       {{"1", "1"},
        // A window 255 columns wide, its 255 doubled in the subnegotiation
        // and split between two writes right after the first IAC of it.
        {"Shall I" TN_IAC TN_SB TN_NAWS "\0" TN_IAC ""s, "Shall I"},
        {TN_IAC "\0\x18" TN_IAC TN_SE " learn the flute?"s,
         " learn the flute?"},
        {TN_IAC TN_GA "\r\n", "\r"}}},
      // 46 characters: the input ends by itself, without ENTER.
      {"Is the harbour light going to shine all night?", 0, "YES",
       {{"1", "1"},
        {"Is the harbour light" TN_IAC TN_NOP, "Is the harbour light"},
        {" going to shine all night?", " going to shine all night?"}}},
  };
}

// What the door answers the caller's telnet commands with, in order.
const std::vector<std::string> kDoorCommands = {
    TN_IAC TN_WILL TN_ECHO, TN_IAC TN_WILL TN_SGA, TN_IAC TN_DONT TN_NAWS,
    TN_IAC TN_WONT TN_TTYPE};

// The caller's side of a whole visit: the line opened, three questions,
// the three-question message, the goodbye, the door's end of the line
// closed. Failures name `who`.
void PlayThreeQuestions(const DoorRun& run, Caller& caller, bool telnet,
                        const std::string& who) {
  auto expect = [&](bool came, const std::string& what) {
    if (!came) {
      ADD_FAILURE() << who << ": no " << what << "; the screen from there: \""
                    << Escaped(caller.Unmatched().substr(0, 1500)) << "\"";
    }
    return came;
  };
  if (telnet) {
    if (!expect(caller.ReadCommands(2, kScreenWait), "telnet greeting")) {
      return;
    }
    caller.Send(kClientOpening);
  }
  if (!expect(caller.ReadUntil(LINE_OPENED, kScreenWait), "line opened") ||
      !expect(caller.ReadUntil(run.ScreenSent(kTitle), kScreenWait),
              "title screen")) {
    return;
  }
  const std::string menu = run.ScreenSent(kMenu);
  const std::string answer_screen = run.ScreenSent(kAnswerScreen);
  for (const Question& q : ThreeQuestions()) {
    if (!expect(caller.ReadUntil(menu, kScreenWait), "menu")) return;
    caller.Listen(q.ponder);
    for (const Keys& keys : q.keys) {
      caller.Send(telnet ? keys.telnet : keys.serial);
      caller.Listen(0.05);
    }
    const std::string answer =
        ESC "[7;10f" ESC "[1;37;44m" + std::string(q.answer) + ATTR_OFF;
    if (!expect(caller.ReadUntil(MenuKeyEcho('1'), kScreenWait),
                "menu key echo") ||
        !expect(caller.ReadUntil(QuestionEcho(q.text), kScreenWait),
                "echo of \"" + q.text + "\"") ||
        !expect(caller.ReadUntil(answer_screen, kScreenWait),
                "answer screen") ||
        !expect(caller.ReadUntil(answer, kScreenWait),
                std::string(q.answer) + " for \"" + q.text + "\"")) {
      return;
    }
  }
  if (!expect(caller.ReadUntil(kThreeQuestions, kScreenWait),
              "three-question message")) {
    return;
  }
  expect(caller.ReadToEnd(kExitWait), "end of the line");
}

// Both runs leave the three questions in the log, the DOOR32.SYS as the
// BBS wrote it, and nothing else.
void ExpectFilesOfAVisit(const DoorRun& run,
                         const std::vector<std::string>& prepared,
                         const std::string& log, const std::string& who) {
  SCOPED_TRACE(who);
  std::vector<std::string> names = prepared;
  names.push_back("QORVAN.DAT");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(run.ListDir(kDoorDir), names);
  std::string written = run.ReadFile(std::string(kDoorDir) + "/QORVAN.DAT");
  EXPECT_EQ(written.size(), 138u);
  EXPECT_EQ(written, log);
  EXPECT_EQ(run.ListDir(kNodeDir), std::vector<std::string>{kDropName});
  EXPECT_EQ(Escaped(run.ReadFile(run.DropPath())), Escaped(run.Door32()));
}

bool PtyWorks() {
  int master, slave;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
  close(master);
  close(slave);
  return true;
}

// Three questions over telnet, with the client's negotiation, a 255 key,
// NOPs, a go-ahead and a subnegotiation among the keys, and ENTER as CR NUL
// and CR LF; the same game on a serial line beside it, at the same time.
TEST(Door32Session, TelnetCallerSeesTheSerialCallersGame) {
  if (!PtyWorks()) GTEST_SKIP() << "no pseudo-terminal on this machine";

  DoorRun serial_run;
  int master = -1, slave = -1;
  struct winsize size = {};
  size.ws_row = 25;
  size.ws_col = 80;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0)
      << strerror(errno);
  SetCloseOnExec(master);
  // Until the door takes the line, nothing the caller types may echo back.
  struct termios raw;
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  Caller serial(master, false);
  std::vector<std::string> serial_files = serial_run.Prepare(1, slave);
  bool serial_started = serial_run.Start(slave, master);
  close(slave);
  ASSERT_TRUE(serial_started);

  DoorRun telnet_run;
  int door_end = -1, caller_end = -1;
  ASSERT_TRUE(SocketPair(&door_end, &caller_end));
  Caller telnet(caller_end, true);
  std::vector<std::string> telnet_files = telnet_run.Prepare(2, door_end);
  bool telnet_started = telnet_run.Start(door_end, caller_end);
  close(door_end);
  ASSERT_TRUE(telnet_started);

  std::thread serial_caller(PlayThreeQuestions, std::cref(serial_run),
                            std::ref(serial), false, "serial caller");
  PlayThreeQuestions(telnet_run, telnet, true, "telnet caller");
  serial_caller.join();
  EXPECT_EQ(telnet_run.WaitExit(kExitWait), 0);
  EXPECT_EQ(serial_run.WaitExit(kExitWait), 0);

  EXPECT_EQ(telnet.Raw().compare(0, kDoorGreeting.size(), kDoorGreeting), 0)
      << Escaped(telnet.Raw().substr(0, 40));
  std::vector<std::string> commands;
  for (const std::string& c : telnet.Commands()) commands.push_back(Escaped(c));
  std::vector<std::string> expected_commands;
  for (const std::string& c : kDoorCommands) {
    expected_commands.push_back(Escaped(c));
  }
  EXPECT_EQ(commands, expected_commands);
  EXPECT_NE(telnet.Raw().find(TN_IAC TN_IAC), std::string::npos)
      << "the hard space in the BBS's name did not come doubled";

  const std::string& screen = telnet.Screen();
  EXPECT_TRUE(screen == serial.Screen())
      << "the telnet and the serial caller's screens: "
      << Difference(screen, serial.Screen());
  EXPECT_EQ(Escaped(screen.substr(0, strlen(LINE_OPENED))),
            Escaped(LINE_OPENED));
  EXPECT_TRUE(
      EndsWith(screen, kThreeQuestions + std::string(CLEAR_BLACK) + kGoodbye))
      << Escaped(screen.substr(std::min(screen.size(),
                                        screen.rfind(CLEAR_BLUE))));

  std::string log;
  for (const Question& q : ThreeQuestions()) log += Record(q.text);
  ExpectFilesOfAVisit(telnet_run, telnet_files, log, "telnet run");
  ExpectFilesOfAVisit(serial_run, serial_files, log, "serial run");
}

// The caller's client closes the connection at the menu: the door sees the
// carrier gone and exits 0, with the DOOR32.SYS untouched and no question
// logged.
TEST(Door32Session, ClosedSocketAtTheMenuEndsTheDoor) {
  DoorRun run;
  int door_end = -1, caller_end = -1;
  ASSERT_TRUE(SocketPair(&door_end, &caller_end));
  Caller caller(caller_end, true);
  std::vector<std::string> files = run.Prepare(2, door_end);
  bool started = run.Start(door_end, caller_end);
  close(door_end);
  ASSERT_TRUE(started);

  ASSERT_TRUE(caller.ReadCommands(2, kScreenWait));
  caller.Send(kClientOpening);
  ASSERT_TRUE(caller.ReadUntil(run.ScreenSent(kMenu), kScreenWait))
      << Escaped(caller.Unmatched().substr(0, 1500));
  ASSERT_TRUE(caller.ReadCommands(3, kScreenWait));
  caller.HangUp();
  EXPECT_EQ(run.WaitExit(10), 0);

  EXPECT_EQ(Escaped(caller.Screen()),
            Escaped(LINE_OPENED + run.ScreenSent(kTitle) +
                    run.ScreenSent(kMenu)));
  std::vector<std::string> commands;
  for (const std::string& c : caller.Commands()) commands.push_back(Escaped(c));
  EXPECT_EQ(commands,
            (std::vector<std::string>{Escaped(kDoorCommands[0]),
                                      Escaped(kDoorCommands[1]),
                                      Escaped(kDoorCommands[2])}));
  files.push_back("QORVAN.DAT");
  std::sort(files.begin(), files.end());
  EXPECT_EQ(run.ListDir(kDoorDir), files);
  EXPECT_EQ(run.ReadFile(std::string(kDoorDir) + "/QORVAN.DAT"), "");
  EXPECT_EQ(Escaped(run.ReadFile(run.DropPath())), Escaped(run.Door32()));
}

}  // namespace
