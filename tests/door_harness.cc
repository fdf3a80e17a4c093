/*
 * Runs a door program as a child process while the test plays the caller at the other end of its
 * line. A DoorRun sets up a directory tree, opens a pseudo-terminal or socket pair, forks the door
 * on it and lets a reader thread collect what arrives. The test searches the collected bytes from
 * a mark that moves forward, and types back over the same descriptor. mutex_ covers the received
 * data while the reader runs; write_mutex_ covers writes to the caller's end and its closing. Drop
 * files and configuration go in before Start, and WaitExit reaps the child. The free functions
 * look into /proc, check files the door wrote back and build the bytes a screen or echo should
 * produce.
 */
#include "tests/door_harness.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

// POSIX leaves this declaration to the program; Start filters the list into the door's
// environment.
extern char** environ;

namespace e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The door is started with a clean slate: nothing of the tester's own
// door environment leaks in.
const char* const kDroppedVariables[] = {"VELMARCH_", "PCBDRIVE=", "PCBDIR=",
                                         "IRQ=", "PCBDAT="};

// After the door has ended, bytes it wrote may still be on their way through
// the pseudo-terminal: the reader takes what comes until the line has been
// quiet this long.
constexpr int kQuietMs = 100;

// How much of what the caller received a failed test shows: the artwork
// alone is thousands of bytes.
constexpr size_t kShownTail = 1500;

// Tries the real call and closes the pair again, so a machine without usable pseudo-terminals is
// recognised before a test depends on one.
bool PtyWorks() {
  int master, slave;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
  close(master);
  close(slave);
  return true;
}

// openpty takes no close-on-exec flag, so it is set afterwards. A door that inherited the caller's
// end would itself keep the line open after the caller hangs up.
void SetCloseOnExec(int fd) { fcntl(fd, F_SETFD, FD_CLOEXEC); }

// Lines as the door reads a text file: CR LF or LF end a line, a CR before
// the LF is dropped, a Ctrl-Z ends the file, a last line without a line end
// counts.
std::vector<std::string> TextLines(const std::string& data) {
  // Without a Ctrl-Z, find gives npos and substr takes the whole text.
  std::string text = data.substr(0, data.find('\x1a'));
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    bool ended = nl != std::string::npos;
    if (!ended) nl = text.size();
    size_t stop = nl;
    // Only a CR in front of a real LF goes: "a\r\nb\r" gives "a" and "b\r". The test against pos
    // keeps an empty first line from reading before the start of the text.
    if (ended && stop > pos && text[stop - 1] == '\r') --stop;
    lines.push_back(text.substr(pos, stop - pos));
    pos = nl + 1;
  }
  return lines;
}

}  // namespace

void E2eTest::SetUp() {
  // The static makes the probe run once per test process; later tests reuse its answer. A skip in
  // SetUp keeps the test body from running.
  static const bool pty_works = PtyWorks();
  if (!pty_works) GTEST_SKIP() << "no pseudo-terminal on this machine";
}

// On failure root_ stays empty, which is the sign Start, OpenCallerLine and the destructor check
// before they touch the tree.
DoorRun::DoorRun() {
  std::string pattern =
      (fs::temp_directory_path() / "quorvane-e2e.XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with its own
  // terminating zero.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << strerror(errno);
    return;
  }
  root_ = name.data();
  fs::create_directory(Path(kDoorDir));
  fs::create_directory(Path(kNodeDir));
  output_ = Path("door-output.txt");
}

// Adds a second node to the tree of an existing run. The door directory is shared, while node
// directory, configuration and output file have their own names. The host must outlive this run,
// because the host's destructor removes the whole tree.
DoorRun::DoorRun(const DoorRun& host, const std::string& node_dir,
                 const std::string& config_name)
    : root_(host.root_),
      owns_root_(false),
      node_dir_(node_dir),
      config_name_(config_name),
      output_name_(node_dir + "-output.txt") {
  if (root_.empty()) return;
  fs::create_directory(Path(node_dir_));
  output_ = Path(output_name_);
}

// The order matters: the door is killed first, so that it stops sending, then the reader is
// joined, and only then are the descriptors closed that the reader polls. After the join,
// received_ can be read without the lock.
DoorRun::~DoorRun() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status;
    // SIGKILL cannot be caught, so this wait ends; it is repeated when a signal interrupts it, or
    // the child would stay a zombie.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  StopReader();
  for (int* fd : {&master_, &slave_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  if (testing::Test::HasFailure() && !root_.empty()) {
    // With 4000 bytes received the report starts at byte 2500; with 1500 or fewer it shows
    // everything.
    size_t from = received_.size() > kShownTail ? received_.size() - kShownTail
                                                : 0;
    std::cerr << "The caller received " << received_.size() << " bytes"
              << (from > 0 ? ", ending in" : "") << ": \""
              << Escaped(received_.substr(from)) << "\"\n";
    if (HasFile(output_name_)) {
      std::cerr << "The door's output: \""
                << Escaped(ReadFile(output_name_)) << "\"\n";
    }
  }
  if (owns_root_ && !root_.empty()) {
    // The overload with an error code is used because an exception leaving a destructor would end
    // the test process.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
}

std::string DoorRun::Path(const std::string& relative) const {
  return relative.empty() ? root_ : root_ + "/" + relative;
}

void DoorRun::WriteFile(const std::string& relative, const std::string& bytes) {
  std::ofstream out(Path(relative), std::ios::binary | std::ios::trunc);
  out << bytes;
  // A failed open leaves the stream in a failed state, so this one check covers opening as well as
  // writing.
  if (!out) ADD_FAILURE() << "cannot write " << Path(relative);
}

bool DoorRun::HasFile(const std::string& relative) const {
  return fs::is_regular_file(Path(relative));
}

std::string DoorRun::ReadFile(const std::string& relative) const {
  std::ifstream in(Path(relative), std::ios::binary);
  // A missing file counts as a test failure here. Code for which absence is a normal case asks
  // HasFile first, as ScreenSent and the destructor do.
  if (!in) {
    ADD_FAILURE() << "no file " << relative;
    return "";
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> DoorRun::ListDir(const std::string& relative) const {
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& e : fs::directory_iterator(Path(relative),
                                                             error)) {
    names.push_back(e.path().filename().string());
  }
  if (error) ADD_FAILURE() << "cannot list " << relative;
  // Directory order is unspecified; sorting lets a test compare the list with a fixed one.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> DoorRun::CopyArt() {
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& e :
       fs::directory_iterator(QUORVANE_ART_DIR, error)) {
    if (!e.is_regular_file()) continue;
    std::string name = e.path().filename().string();
    // copy_file without options throws when the target exists, so the artwork can be copied into a
    // tree once.
    fs::copy_file(e.path(), Path(std::string(kDoorDir) + "/" + name));
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void DoorRun::WriteConfig(const std::vector<std::string>& lines) {
  WriteFile(std::string(kDoorDir) + "/" + config_name_, Joined(lines));
}

// The first line is the full path of this node's own DOOR.SYS, so two runs sharing a tree read
// different drop files. The last two lines match the sysop in entry 35 of SampleDoorSys.
void DoorRun::WriteConfig() {
  WriteConfig({Path(node_dir_ + "/DOOR.SYS"), kBbsName, "Mara",
               "Quillfeather"});
}

void DoorRun::WriteDoorSys(const std::vector<std::string>& lines,
                           const std::string& name) {
  WriteFile(node_dir_ + "/" + name, Joined(lines));
}

// Entry n sits at index n - 1. SampleWrittenBack changes index 16 and ExpectDropFileWrittenBack
// treats index 18 separately, so an inserted or removed entry would shift both.
std::vector<std::string> DoorRun::SampleDoorSys() {
  return {
      "COM1:",          // 1 port
      "38400",          // 2 connect speed
      "8",              // 3 data bits
      "1",              // 4 node
      "38400",          // 5 port speed
      "Y",              // 6 screen
      "N",              // 7 printer
      "Y",              // 8 page bell
      "Y",              // 9 caller alarm
      "Ada Ferrow",     // 10 name
      "Millbrook, OR",  // 11 calling from
      "503-555-0142",   // 12 home phone
      "503-555-0199",   // 13 data phone
      "LANTERN",        // 14 password
      "110",            // 15 security level
      "42",             // 16 times on
      "03/14/26",       // 17 last call date
      "3600",           // 18 seconds left
      "60",             // 19 minutes left
      "GR",             // 20 graphics
      "23",             // 21 page length
      "N",              // 22 expert
      "1,2,3",          // 23 conferences
      "2",              // 24 conference exited to
      "12/31/99",       // 25 expiry
      "17",             // 26 user record
      "Z",              // 27 protocol
      "5",              // 28 uploads
      "12",             // 29 downloads
      "0",              // 30 daily K
      "9999",           // 31 daily K limit
      "06/02/71",       // 32 birth date
      "C:\\BBS\\MAIN",  // 33 main directory
      "C:\\BBS\\GEN",   // 34 general directory
      "Mara Quillfeather",  // 35 sysop
      "Ada",            // 36 alias
      "00:00",          // 37 event time
      "Y",              // 38 error-correcting
      "N",              // 39 ANSI but no graphics
      "Y",              // 40 record locking
      "7",              // 41 default colour
      "0",              // 42 time credits
      "03/13/26",       // 43 last new-files scan
      "14:05",          // 44 time of this call
      "21:17",          // 45 time of last call
      "999",            // 46 daily file limit
      "0",              // 47 files today
      "1200",           // 48 K uploaded
      "3400",           // 49 K downloaded
      "Likes oracles",  // 50 comment
      "3",              // 51 doors opened
      "12",             // 52 messages left
  };
}

std::string DoorRun::ConfigPath() const {
  return Path(std::string(kDoorDir) + "/" + config_name_);
}

bool DoorRun::Start() { return Start({ConfigPath()}); }

// Opens the line and starts collecting before there is a door. Start later finds the reader
// joinable and keeps it along with its pipe. A second call changes nothing and returns true.
bool DoorRun::OpenCallerLine() {
  if (line_open_) return true;
  if (root_.empty()) return false;
  OpenLine(CallerLine::kCom1Device);  // -1: the door names it by its path
  if (!line_open_) return false;
  // The pipe has to exist before the thread starts, since the reader polls its read end from the
  // first round.
  if (pipe2(wake_, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2: " << strerror(errno);
    return false;
  }
  reader_ = std::thread(&DoorRun::Reader, this);
  return true;
}

// Returns the descriptor number the door will know the line by: 0 for standard input, the slave's
// number for a handed-over descriptor, and -1 when the door opens the line by path. As -1 also
// means failure, line_open_ tells the two apart.
int DoorRun::OpenLine(CallerLine kind) {
  if (line_open_) {
    ADD_FAILURE() << "the caller's line is already open";
    return -1;
  }
  line_kind_ = kind;
  if (kind == CallerLine::kSocketHandle) {
    int fds[2];
    // Both ends are close-on-exec; the child clears the flag on the door's end alone, so the
    // caller's end does not reach the door.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
      ADD_FAILURE() << "socketpair: " << strerror(errno);
      return -1;
    }
    master_ = fds[1];
    slave_ = fds[0];
  } else {
    struct winsize size = {};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master_, &slave_, slave_name_, nullptr, &size) != 0) {
      ADD_FAILURE() << "openpty: " << strerror(errno);
      return -1;
    }
    SetCloseOnExec(master_);
    SetCloseOnExec(slave_);
    // Until the door takes the line, nothing the caller types may echo
    // back (unless the test wants the line as a BBS may leave it).
    if (!cooked_line_) {
      struct termios raw;
      tcgetattr(slave_, &raw);
      // Raw mode also turns off output processing, which would otherwise make CR LF of each LF the
      // door writes and spoil comparisons byte by byte.
      cfmakeraw(&raw);
      tcsetattr(slave_, TCSANOW, &raw);
    }
  }
  // HangUp does not clear this, so a run gets one line and a second OpenLine is refused.
  line_open_ = true;
  if (kind != CallerLine::kSocketHandle) line_name_ = slave_name_;
  switch (kind) {
    case CallerLine::kCom1Device: door_fd_ = -1; break;
    case CallerLine::kStdio: door_fd_ = 0; break;
    default: door_fd_ = slave_; break;
  }
  return door_fd_;
}

// Hands out a further descriptor for the door's end, which keeps the line open even after the door
// has gone. It must be called before Start, which closes slave_ for these kinds of line. The flag
// keeps the copy out of the door, and whoever asked for it has to close it.
int DoorRun::DupDoorEnd() {
  if (line_kind_ == CallerLine::kCom1Device || slave_ < 0 || pid_ > 0) {
    ADD_FAILURE() << "DupDoorEnd: no door end of the line to copy";
    return -1;
  }
  int fd = fcntl(slave_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) ADD_FAILURE() << "F_DUPFD_CLOEXEC: " << strerror(errno);
  return fd;
}

void DoorRun::SetEnv(const std::string& name, const std::string& value) {
  // SetEnv and UnsetEnv each cancel the other for the same name, so the last call wins. Both take
  // effect at the next Start.
  env_unset_.erase(std::remove(env_unset_.begin(), env_unset_.end(), name),
                   env_unset_.end());
  env_set_[name] = value;
}

void DoorRun::UnsetEnv(const std::string& name) {
  env_set_.erase(name);
  env_unset_.push_back(name);
}

void DoorRun::SpeakTelnet() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Applies to bytes taken from now on; what is already in received_ is not parsed again.
  telnet_ = true;
}

std::string DoorRun::Raw() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return raw_;
}

std::vector<std::string> DoorRun::TelnetCommands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

// The count is the total since the run began, not the number of new commands: waiting for 3 when 2
// are in needs one more. Commands already there satisfy it at once.
bool DoorRun::WaitTelnetCommands(size_t count, double seconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(seconds));
  return arrived_.wait_until(lock, deadline,
                             [&] { return commands_.size() >= count; });
}

// Becomes true when the reader meets the end of the line itself. A reader stopped through the wake
// pipe leaves line_ended_ as it was, so the wait then runs to its deadline.
bool DoorRun::WaitLineEnd(double seconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(seconds));
  return arrived_.wait_until(lock, deadline, [&] { return line_ended_; });
}

// Prepares arguments, environment and files in the parent, forks, and wires up the line in the
// child. True means the fork worked: a door that could not be executed shows up later as exit code
// 127 from WaitExit.
bool DoorRun::Start(const std::vector<std::string>& args) {
  if (root_.empty()) return false;
  if (pid_ > 0) {
    ADD_FAILURE() << "the door is already running";
    return false;
  }
  // A test that opened no line gets the kind the door opens by path. The last condition is needed
  // because OpenLine returns -1 for this kind even when it succeeds.
  if (!line_open_ && OpenLine(CallerLine::kCom1Device) < 0 && !line_open_) {
    return false;
  }
  // OpenCallerLine has the reader running already.
  const bool reading = reader_.joinable();
  if (!reading && pipe2(wake_, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2: " << strerror(errno);
    return false;
  }

  std::vector<std::string> arg_strings = {
      program_.empty() ? std::string(QUORVANE_BINARY) : program_};
  arg_strings.insert(arg_strings.end(), args.begin(), args.end());
  // Built in layers: the harness's defaults, then the test's own values over them, then the
  // removal of names the test wants absent. Changing this order would let a default beat the
  // test's choice.
  std::map<std::string, std::string> set;
  if (line_kind_ == CallerLine::kCom1Device) {
    // With line_fd_ 7 the door is told "fd:7"; with a negative one it gets the slave's path, as in
    // "/dev/pts/3".
    set["VELMARCH_COM1"] = line_fd_ >= 0 ? "fd:" + std::to_string(line_fd_)
                                         : std::string(slave_name_);
  } else if (line_kind_ != CallerLine::kStdio) {
    // The line is handed over as a descriptor here, so the variable names a path meant to lead
    // nowhere and the door cannot find its line through it.
    set["VELMARCH_COM1"] = "/nonexistent";
  }
  set["VELMARCH_CONSOLE"] = "none";
  for (const auto& e : env_set_) set[e.first] = e.second;
  for (const std::string& name : env_unset_) set.erase(name);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    bool dropped = false;
    for (const char* prefix : kDroppedVariables) {
      // This compares prefixes: "VELMARCH_" catches each variable whose name begins so, while
      // "IRQ=" with its equals sign catches just that one name.
      if (entry.compare(0, strlen(prefix), prefix) == 0) dropped = true;
    }
    std::string name = entry.substr(0, entry.find('='));
    // A name that is set below must not also be copied from the tester's environment, or the door
    // would see it twice and might take the wrong one.
    if (set.count(name) != 0 ||
        std::find(env_unset_.begin(), env_unset_.end(), name) !=
            env_unset_.end()) {
      dropped = true;
    }
    if (!dropped) env_strings.push_back(entry);
  }
  for (const auto& e : set) env_strings.push_back(e.first + "=" + e.second);
  // These arrays point into the strings above, so neither string vector may change between here
  // and execve.
  std::vector<char*> argv, envp;
  for (std::string& s : arg_strings) argv.push_back(&s[0]);
  argv.push_back(nullptr);
  for (std::string& s : env_strings) envp.push_back(&s[0]);
  envp.push_back(nullptr);
  std::string door_dir = Path(kDoorDir);

  int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Truncated at each Start, so the file holds the output of the latest door alone.
  int out = open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                 0644);
  if (null_in < 0 || out < 0) {
    ADD_FAILURE() << "cannot open the door's standard files";
    if (null_in >= 0) close(null_in);
    if (out >= 0) close(out);
    return false;
  }

  const CallerLine kind = line_kind_;
  const int line = slave_;
  const int line_fd = line_fd_;
  // A limit of 0 means none is set. The soft and the hard limit are equal, so the door has no room
  // to raise its own.
  struct rlimit file_size = {static_cast<rlim_t>(file_size_limit_),
                             static_cast<rlim_t>(file_size_limit_)};
  const bool limit_file_size = file_size_limit_ != 0;
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    sigset_t none;
    // A signal mask survives exec. Signals blocked in the test process would stay blocked in the
    // door and hold up those a test sends it.
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The new session's number is the door's pid, which lets SessionProcesses find its
    // descendants. It also leaves the door without a controlling terminal, as TIOCSCTTY below
    // requires.
    setsid();
    // Codes 125, 126 and 127 tell a failed limit, a failed chdir and a failed exec apart when
    // WaitExit returns them.
    if (chdir(door_dir.c_str()) != 0) _exit(126);
    if (kind == CallerLine::kStdio) {
      dup2(line, 0);
      dup2(line, 1);
      // Makes the line the controlling terminal, so that the kernel reports a hang-up to the door
      // with SIGHUP.
      ioctl(0, TIOCSCTTY, 0);
    } else {
      dup2(null_in, 0);
      dup2(out, 1);
    }
    // Standard error goes to the output file for each kind of line. The copies dup2 makes stay
    // open across exec, while the close-on-exec originals vanish.
    dup2(out, 2);
    if (kind == CallerLine::kPtyHandle || kind == CallerLine::kSocketHandle) {
      fcntl(line, F_SETFD, 0);  // the handle the BBS leaves the door
    }
    if (kind == CallerLine::kCom1Device && line_fd >= 0) {
      // The line inherited as descriptor line_fd, open across the exec.
      if (line == line_fd) {
        // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
        // cleared by hand in this case.
        fcntl(line, F_SETFD, 0);
      } else {
        dup2(line, line_fd);
      }
    }
    if (limit_file_size && setrlimit(RLIMIT_FSIZE, &file_size) != 0) {
      _exit(125);
    }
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
  // While the parent held the door's end, the reader would not see the line end when the door
  // exits. For a line opened by path the parent keeps it: otherwise the master would report an end
  // before the door has opened the device.
  if (kind != CallerLine::kCom1Device) {
    close(slave_);
    slave_ = -1;
  }
  if (!reading) reader_ = std::thread(&DoorRun::Reader, this);
  return true;
}

// Splits a chunk into caller data and telnet commands, and returns how many cursor requests became
// complete. The caller must hold mutex_. The parser's state lives in members, so a command cut in
// two by a read continues with the next chunk.
int DoorRun::TakeReceived(const char* bytes, size_t n) {
  raw_.append(bytes, n);
  for (size_t i = 0; i < n; ++i) {
    char c = bytes[i];
    unsigned char u = static_cast<unsigned char>(c);
    if (!telnet_) {
      received_ += c;
      continue;
    }
    switch (telnet_state_) {
      case Telnet::kData:
        if (u == 255) {
          telnet_state_ = Telnet::kIac;
        } else {
          received_ += c;
        }
        break;
      case Telnet::kIac:
        // The bytes 255 253 1 end up as one command of three bytes. 255 255 is a data byte 255,
        // 255 250 opens a subnegotiation, and any other second byte below 251 completes a two-byte
        // command.
        command_ = std::string(1, '\xff') + c;
        telnet_state_ = Telnet::kData;
        if (u == 255) {
          received_ += c;
        } else if (u == 250) {
          telnet_state_ = Telnet::kSub;
        } else if (u >= 251) {
          telnet_state_ = Telnet::kOption;
        } else {
          commands_.push_back(command_);
        }
        break;
      case Telnet::kOption:
        commands_.push_back(command_ + c);
        telnet_state_ = Telnet::kData;
        break;
      case Telnet::kSub:
        command_ += c;
        if (u == 255) telnet_state_ = Telnet::kSubIac;
        break;
      case Telnet::kSubIac:
        command_ += c;
        // A doubled 255 inside a subnegotiation returns to its body, with both bytes kept in the
        // stored command; 255 240 ends it.
        telnet_state_ = Telnet::kSub;
        if (u == 240) {
          commands_.push_back(command_);
          telnet_state_ = Telnet::kData;
        }
        break;
    }
  }
  int requests = 0;
  const std::string request = CURSOR_REQUEST;
  for (;;) {
    // answered_to_ marks how far the search has come, so a request already counted is not answered
    // again.
    size_t at = received_.find(request, answered_to_);
    if (at == std::string::npos) break;
    ++requests;
    answered_to_ = at + request.size();
  }
  // A request split between two reads is found on the next one.
  if (received_.size() >= request.size()) {
    // Leaves one byte less than a request to be searched again. For a request of 4 bytes and 10
    // received, the next search starts at 7, the first place an unfinished one can begin. max
    // keeps the mark from sliding back into a request just counted.
    answered_to_ =
        std::max(answered_to_, received_.size() - request.size() + 1);
  }
  return requests;
}

// Body of the reader thread. It ends when the line ends, when poll fails, or after a stop byte
// once the line has been quiet for kQuietMs.
void DoorRun::Reader() {
  char chunk[4096];
  bool stopping = false;
  for (;;) {
    // A caller who stopped reading leaves the line alone (poll skips -1).
    int line = reading_stopped_ ? -1 : master_;
    struct pollfd fds[2] = {{line, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // Before the stop it waits without limit on line and pipe. Afterwards it watches the line
    // alone: the stop byte is not read out of the pipe, and polling that end again would return at
    // once each time.
    int r = poll(fds, stopping ? 1 : 2, stopping ? kQuietMs : -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (r == 0) break;  // quiet after the stop: all is in
    if (!stopping && (fds[1].revents & POLLIN)) {
      stopping = true;
      continue;
    }
    // A hang-up or error without data still goes on to read, because the result of read is what
    // marks the line as ended.
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    ssize_t n = read(master_, chunk, sizeof chunk);
    // EAGAIN: SendWhileRunning has made the line non-blocking meanwhile.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      // A socket reads 0 at its end, a pseudo-terminal's master EIO once
      // no one holds the slave.
      std::lock_guard<std::mutex> lock(mutex_);
      line_ended_ = true;
      break;
    }

    int requests = 0;
    {
      // The lock is released before the answers are written. WriteMaster may wait for room, and
      // the test must be able to look at received data meanwhile.
      std::lock_guard<std::mutex> lock(mutex_);
      requests = TakeReceived(chunk, static_cast<size_t>(n));
    }
    arrived_.notify_all();
    if (answer_requests_) {
      for (int i = 0; i < requests; ++i) WriteMaster(CURSOR_REPORT);
    }
  }
  // Wakes those in WaitLineEnd, who otherwise would notice the end only at their deadline.
  arrived_.notify_all();
}

// Can be called repeatedly: after the join the thread is no longer joinable. If the reader has
// already ended by itself, the byte just stays in the pipe, whose read end is still open.
void DoorRun::StopReader() {
  if (!reader_.joinable()) return;
  char stop = 's';
  while (write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
  }
  reader_.join();
}

// Both the test thread and the reader write to the line. Holding the mutex for the whole text
// keeps a cursor report from landing in the middle of what the caller types.
void DoorRun::WriteMaster(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(write_mutex_);
  if (master_ < 0) {
    ADD_FAILURE() << "the caller has hung up";
    return;
  }
  size_t done = 0;
  const bool socket = line_kind_ == CallerLine::kSocketHandle;
  while (done < bytes.size()) {
    // Writing to a socket whose other end is gone raises SIGPIPE, which would end the test
    // process; MSG_NOSIGNAL turns it into an error. A pseudo-terminal reports an error without the
    // signal.
    ssize_t n = socket ? send(master_, bytes.data() + done,
                              bytes.size() - done, MSG_NOSIGNAL)
                       : write(master_, bytes.data() + done,
                               bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Occurs while SendWhileRunning or FloodUntil has the line non-blocking. It waits up to 50
      // ms for room and tries again, with no limit on the whole.
      if (errno == EAGAIN) {
        struct pollfd room = {master_, POLLOUT, 0};
        poll(&room, 1, 50);
        continue;
      }
      ADD_FAILURE() << "write to the line: " << strerror(errno);
      return;
    }
    done += static_cast<size_t>(n);
  }
}

// Searches from mark_ and, on a match, moves the mark behind it. With "abcXdef" and the mark at 0,
// looking for "X" gives "abc" as skipped and sets the mark to 4. After a time-out the mark stays,
// so the same bytes can be searched for something else.
bool DoorRun::ReadUntil(const std::string& bytes, double seconds,
                        std::string* skipped) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(seconds));
  size_t at = std::string::npos;
  // The condition is tested before waiting, so bytes already received are found even with 0
  // seconds.
  arrived_.wait_until(lock, deadline, [&] {
    at = received_.find(bytes, mark_);
    return at != std::string::npos;
  });
  if (at == std::string::npos) return false;
  if (skipped != nullptr) *skipped = received_.substr(mark_, at - mark_);
  mark_ = at + bytes.size();
  return true;
}

std::string DoorRun::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

size_t DoorRun::ReceivedSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_.size();
}

void DoorRun::SkipReceived() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Later ReadUntil calls match only what arrives from now on; Received still returns everything.
  mark_ = received_.size();
}

void DoorRun::Send(const std::string& bytes) { WriteMaster(bytes); }

// Sends until all is accepted, the door ends, or the line takes nothing for stall_seconds. Returns
// the bytes the line accepted, which need not have been read by the door.
size_t DoorRun::SendWhileRunning(const std::string& bytes,
                                 double stall_seconds) {
  if (pid_ <= 0 || master_ < 0) {
    ADD_FAILURE() << "the door is not running";
    return 0;
  }
  // Small pieces, so that the write mutex is never held for long: the
  // reader answers cursor requests through it.
  constexpr size_t kPiece = 4096;
  auto stall = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(stall_seconds));
  auto last_progress = Clock::now();
  int flags = fcntl(master_, F_GETFL);
  // The flag belongs to the open line, not to this thread, so the reader's read can return EAGAIN
  // too. The old flags are put back at the end.
  fcntl(master_, F_SETFL, flags | O_NONBLOCK);
  size_t done = 0;
  while (done < bytes.size()) {
    // Whether the door has ended, without reaping it: WaitExit does that.
    siginfo_t info = {};
    // WNOWAIT leaves the ended child to be reaped later. While the door still runs, waitid also
    // returns 0 but with si_pid left at 0, hence the second comparison.
    if (waitid(P_PID, static_cast<id_t>(pid_), &info,
               WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid_) {
      break;
    }
    ssize_t n;
    {
      std::lock_guard<std::mutex> lock(write_mutex_);
      // Looked at again under the lock for each piece, since HangUp may close the line between two
      // of them.
      if (master_ < 0) break;
      n = write(master_, bytes.data() + done,
                std::min(kPiece, bytes.size() - done));
    }
    if (n > 0) {
      done += static_cast<size_t>(n);
      last_progress = Clock::now();
      continue;
    }
    if (n < 0 && errno != EINTR && errno != EAGAIN) {
      ADD_FAILURE() << "write to the line: " << strerror(errno);
      break;
    }
    // Measured from the last accepted bytes, not from the start: a slow door that keeps reading
    // may take as long as it likes.
    if (Clock::now() - last_progress > stall) break;
    struct pollfd room = {master_, POLLOUT, 0};
    poll(&room, 1, 50);
  }
  {
    std::lock_guard<std::mutex> lock(write_mutex_);
    if (master_ >= 0) fcntl(master_, F_SETFL, flags);
  }
  return done;
}

// Repeats one byte until another thread sets stop, and returns how much the line accepted. Here
// the end of the line just ends the flood, without a test failure.
size_t DoorRun::FloodUntil(char byte, const std::atomic<bool>& stop) {
  if (pid_ <= 0 || master_ < 0) {
    ADD_FAILURE() << "the door is not running";
    return 0;
  }
  const std::string piece(4096, byte);
  const bool socket = line_kind_ == CallerLine::kSocketHandle;
  int flags = fcntl(master_, F_GETFL);
  fcntl(master_, F_SETFL, flags | O_NONBLOCK);
  size_t done = 0;
  while (!stop) {
    ssize_t n;
    {
      std::lock_guard<std::mutex> lock(write_mutex_);
      if (master_ < 0) break;
      n = socket ? send(master_, piece.data(), piece.size(), MSG_NOSIGNAL)
                 : write(master_, piece.data(), piece.size());
    }
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EINTR && errno != EAGAIN) break;  // the line ended
    // The time-out of 50 ms makes the loop look at stop again even when the door reads nothing and
    // the line stays full.
    struct pollfd room = {master_, POLLOUT, 0};
    poll(&room, 1, 50);
  }
  {
    std::lock_guard<std::mutex> lock(write_mutex_);
    if (master_ >= 0) fcntl(master_, F_SETFL, flags);
  }
  return done;
}

// The reader is joined before the descriptor closes, so it cannot poll a number that has since
// been given to another file. The write mutex does the same for writers, who find master_ at -1
// afterwards.
void DoorRun::HangUp() {
  StopReader();
  std::lock_guard<std::mutex> lock(write_mutex_);
  if (master_ >= 0) close(master_);
  master_ = -1;
}

void DoorRun::Signal(int signal) {
  // The check matters: pid_ is -1 when no door runs, and kill with -1 signals every process the
  // user may reach.
  if (pid_ > 0) kill(pid_, signal);
}

int DoorRun::WaitExit(double seconds) {
  int code = WaitForExit(pid_, seconds);
  // The child has been reaped, so its number may go to another process; clearing it keeps Signal
  // and the destructor from hitting that one.
  pid_ = -1;
  // A door that ended by itself has sent all it will: the reader takes the
  // last of it. One that was killed or never ran leaves that to the
  // destructor.
  if (code >= 0) StopReader();
  return code;
}

void Pause(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Reaps the process and returns its exit status, or 128 plus the signal that ended it: exit 3
// gives 3, SIGKILL gives 137. A process still running at the deadline is killed, and the result is
// -1 with a test failure.
int WaitForExit(pid_t pid, double seconds) {
  if (pid <= 0) {
    ADD_FAILURE() << "the door is not running";
    return -1;
  }
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(seconds));
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) {
      ADD_FAILURE() << "waitpid: " << strerror(errno);
      return -1;
    }
    // Checked after waitpid, so a process that has already ended is reaped normally even with 0
    // seconds.
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      ADD_FAILURE() << "the door was still running after " << seconds
                    << " s and has been killed";
      return -1;
    }
    Pause(0.01);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::vector<pid_t> SessionProcesses(pid_t session) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const fs::directory_entry& e : fs::directory_iterator("/proc", error)) {
    std::string name = e.path().filename().string();
    // Only the all-digit names in /proc are processes.
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
          return std::isdigit(static_cast<unsigned char>(c)) != 0;
        })) {
      continue;
    }
    // state ppid pgrp session ...
    std::vector<std::string> fields = ProcessStat(std::stoi(name));
    // Counted from behind the name, index 3 is the session. A process that ended since the listing
    // has no fields and is passed over.
    if (fields.size() > 3 && fields[3] == std::to_string(session))
      found.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return found;
}

// Takes over the descriptor and closes it. A read error discards what was read before it, so the
// result is complete or empty.
std::string ReadProcFile(int fd) {
  // With read(2): a process that ended after the open makes the read fail
  // (ESRCH), which a stream throws for.
  std::string text;
  char buf[1024];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, n);
  close(fd);
  return n < 0 ? "" : text;
}

std::string ProcessStatLine(pid_t pid) {
  int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(),
                O_RDONLY | O_CLOEXEC);
  return fd < 0 ? "" : ReadProcFile(fd);
}

std::vector<std::string> ProcessStat(pid_t pid) {
  std::string stat = ProcessStatLine(pid);
  // pid (comm) state ppid ...; comm may hold blanks and ")".
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream line(stat.substr(close + 1));
  std::vector<std::string> fields;
  for (std::string field; line >> field;) fields.push_back(field);
  return fields;
}

// Finds direct children of parent by name. The name is compared with comm, which Linux cuts to 15
// characters, so a longer one would not match.
std::vector<pid_t> ChildProcesses(pid_t parent, const std::string& name) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const fs::directory_entry& e : fs::directory_iterator("/proc", error)) {
    const std::string pid = e.path().filename().string();
    if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) {
          return std::isdigit(static_cast<unsigned char>(c)) != 0;
        })) {
      continue;
    }
    std::vector<std::string> fields = ProcessStat(std::stoi(pid));
    if (fields.size() < 2 || fields[1] != std::to_string(parent)) continue;
    std::ifstream in(e.path() / "comm");
    std::string comm;
    std::getline(in, comm);
    if (comm == name) found.push_back(std::stoi(pid));
  }
  return found;
}

// Pairs each descriptor number with what its link in /proc points to, sorted by number. A
// descriptor closed during the walk can leave an empty target.
std::vector<std::pair<int, std::string>> OpenDescriptors(pid_t pid) {
  std::vector<std::pair<int, std::string>> found;
  std::error_code error;
  fs::path dir = "/proc/" + std::to_string(pid) + "/fd";
  for (const fs::directory_entry& e : fs::directory_iterator(dir, error)) {
    std::error_code ignored;
    fs::path target = fs::read_symlink(e.path(), ignored);
    found.emplace_back(std::atoi(e.path().filename().c_str()),
                       target.string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

double CpuSeconds(pid_t pid) {
  // After the name: state, then fields 4 to 13, then utime and stime.
  std::vector<std::string> fields = ProcessStat(pid);
  // User and system time are fields 14 and 15, hence indexes 11 and 12 and at least 13 entries.
  // With 100 ticks a second, 150 and 50 ticks make 2.0 seconds. A process that has gone gives -1.
  if (fields.size() < 13) return -1;
  return static_cast<double>(std::stoll(fields[11]) + std::stoll(fields[12])) /
         sysconf(_SC_CLK_TCK);
}

// The end follows the last line too, and an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& lines,
                   const std::string& end) {
  std::string data;
  for (const std::string& line : lines) data += line + end;
  return data;
}

// Counts from local midnight: 14:05 is 845.
int MinuteOfDay() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  return local.tm_hour * 60 + local.tm_min;
}

// Splits at CR LF alone; a single LF stays inside its line, unlike in TextLines. "a\r\n\r\nb"
// gives "a", "" and "b", and a CR LF at the very end adds no empty entry.
std::vector<std::string> SplitCrLf(const std::string& data) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t end = data.find(CRLF, pos);
    if (end == std::string::npos) {
      lines.push_back(data.substr(pos));
      break;
    }
    lines.push_back(data.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

void ExpectDropFileWrittenBack(const DoorRun& run,
                               const std::vector<std::string>& expected,
                               int fewest, int most, const std::string& name) {
  std::string data = run.ReadFile(run.NodeDir() + "/" + name);
  EXPECT_TRUE(data.size() >= 2 && data.compare(data.size() - 2, 2, CRLF) == 0)
      << "the last line has no line end";
  std::vector<std::string> written = SplitCrLf(data);
  // Fatal on purpose: the loop and the access to index 18 rely on equal sizes.
  ASSERT_EQ(written.size(), expected.size())
      << Escaped(data.substr(0, kShownTail));
  for (size_t i = 0; i < written.size(); ++i) {
    if (i == 18) continue;
    // Huge lines are compared without printing them whole.
    EXPECT_TRUE(written[i] == expected[i])
        << "line " << i + 1 << ": \"" << Escaped(written[i].substr(0, 200))
        << "\" (" << written[i].size() << " bytes), expected \""
        << Escaped(expected[i].substr(0, 200)) << "\" ("
        << expected[i].size() << " bytes)";
  }
  const std::string& minutes = written[18];
  // At most six digits, so stoi below can neither throw nor overflow.
  bool number = !minutes.empty() && minutes.size() < 7 &&
                std::all_of(minutes.begin(), minutes.end(), [](char c) {
                  return std::isdigit(static_cast<unsigned char>(c)) != 0;
                });
  ASSERT_TRUE(number) << "line 19: \"" << Escaped(minutes) << "\"";
  EXPECT_GE(std::stoi(minutes), fewest);
  EXPECT_LE(std::stoi(minutes), most);
}

std::vector<std::string> SampleWrittenBack() {
  std::vector<std::string> lines = DoorRun::SampleDoorSys();
  lines[16] = "03-14-26";
  return lines;
}

// Predicts the bytes for one display file. A missing file gives the error text with a bell, a file
// with "[s" in its first three lines counts as ANSI, and any other is sent as plain text.
std::string ScreenSent(const DoorRun& run, const std::string& name) {
  std::string relative = std::string(kDoorDir) + "/" + name;
  if (!run.HasFile(relative)) return "File not found!" ATTR_OFF "\a";
  std::vector<std::string> lines = TextLines(run.ReadFile(relative));
  if (lines.empty()) {
    ADD_FAILURE() << name << " is empty: the door cannot show it";
    return "";
  }
  bool ansi = false;
  for (size_t i = 0; i < lines.size() && i < 3; ++i) {
    if (lines[i].find("[s") != std::string::npos) ansi = true;
  }
  std::string sent = ESC "[1;37;40m" ESC "[2J";
  if (ansi) {
    // ANSI lines are joined without line ends, with a single zero byte after the last. It is added
    // as a counted string, because a literal "\0" would append nothing.
    for (const std::string& line : lines) sent += line;
    return sent + std::string(1, '\0');
  }
  // A text screen longer than a page would stop at the continue prompt.
  if (lines.size() > 21) {
    ADD_FAILURE() << name << " is a text file of " << lines.size()
                  << " lines, not an ANSI screen";
  }
  // In a text file each line carries its own zero byte in front of the CR LF.
  for (const std::string& line : lines) sent += line + '\0' + CRLF;
  return sent;
}

// Goes with ScreenSent: 2 seconds are expected after the message for a missing file, none after a
// screen that was shown.
double PauseAfterScreen(const DoorRun& run, const std::string& name) {
  return run.HasFile(std::string(kDoorDir) + "/" + name) ? 0.0 : 2.0;
}

// The last blank stands at column 62, which is 18 + 44, right behind the centred text. The colour
// switched on and off with nothing between is part of the expected bytes.
std::string AnsiGoodbye() {
  // "Thank you for using Quorvane" is 28 characters: column 26 of row 2;
  // "Please wait while Harbour Light BBS reloads." is 44: column 18 of row 4.
  return CRLF
      ESC "[2;26f"
      ESC "[1;33;40mThank you for using " ATTR_OFF
      ESC "[1;31;40mQuorvane" ATTR_OFF
      ESC "[1;33;40m" ATTR_OFF CRLF
      CRLF
      ESC "[4;18f"
      ESC "[1;36;40mPlease wait while " ATTR_OFF
      ESC "[1;35;40mHarbour Light BBS" ATTR_OFF
      ESC "[1;36;40m reloads." ATTR_OFF
      ESC "[4;62f" ESC "[1;37;40m " ATTR_OFF CRLF;
}

std::string PlainGoodbye() {
  // Each line behind (80 - length) / 2 blanks: 26 for 28 characters, 18 for
  // 44.
  return CRLF + std::string(26, ' ') +
         "Thank you for using Quorvane" CRLF CRLF + std::string(18, ' ') +
         "Please wait while Harbour Light BBS reloads." " " CRLF;
}

// Colours 34 and 44 are both blue, so the key is in the data but cannot be seen on the screen.
std::string MenuKeyEcho(char key) {
  return std::string(ESC "[0;34;44m") + key + ATTR_OFF CRLF;
}

// Each character is placed on row 22 at its own column, counted from the start of the text even
// when from skips some: "abc" from 1 gives b at column 2 and c at column 3.
std::string TypedEcho(const std::string& typed, size_t from) {
  std::string echo;
  for (size_t i = from; i < typed.size(); ++i) {
    echo += ESC "[22;" + std::to_string(i + 1) + "f" ESC "[1;37;44m" +
            typed[i] + ATTR_OFF;
  }
  return echo;
}

std::string QuestionEcho(const std::string& question) {
  return TypedEcho(question) + CRLF;
}

std::string Record(const std::string& question) {
  std::string record = question;
  // Pads a short question with blanks and cuts a long one, so the record is 46 bytes either way.
  record.resize(46, ' ');
  return record;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  // The size comparison comes first, because the subtraction would wrap around for a string
  // shorter than the tail.
  return s.size() >= tail.size() &&
         s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Makes bytes printable for failure messages: the bell becomes \x07 and an escape \e. Backslashes
// are doubled, so a real one differs from those added here.
std::string Escaped(const std::string& bytes) {
  std::string out;
  static const char kHex[] = "0123456789abcdef";
  for (char ch : bytes) {
    // A byte above 127 may be negative as a plain char, which would make the index into kHex
    // negative.
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == 0x1b) {
      out += "\\e";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 32 || c > 126) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

// Returns one position per piece, each searched behind the end of the one before. After a miss the
// rest are npos too: in "a1b2" the pieces "a", "b", "x", "2" give 0, 2, npos, npos.
std::vector<size_t> FindInOrder(const std::string& haystack,
                                const std::vector<std::string>& pieces) {
  std::vector<size_t> found;
  size_t from = 0;
  for (const std::string& piece : pieces) {
    size_t at = from == std::string::npos ? std::string::npos
                                          : haystack.find(piece, from);
    found.push_back(at);
    from = at == std::string::npos ? at : at + piece.size();
  }
  return found;
}

}  // namespace e2e
