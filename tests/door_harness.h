#ifndef QUORVANE_TESTS_DOOR_HARNESS_H_
#define QUORVANE_TESTS_DOOR_HARNESS_H_

// Runs the real door program for one caller: a fresh door directory, a
// configuration file and a DOOR.SYS, and the caller on the master side of a
// pseudo-terminal whose slave is the door's COM1.

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

// Byte pieces of what the door sends, named as the caller's terminal sees
// them.
#define ESC "\x1b"
#define CRLF "\r\n"
#define CURSOR_REQUEST ESC "[6n"
#define CURSOR_REPORT ESC "[24;80R"
#define ATTR_OFF ESC "[0m"
// The door's clear: the colour set, then the whole screen erased, in
// black (start-up, the goodbye) or in blue (the game's own screens).
#define CLEAR_BLACK ESC "[1;37;40m" ESC "[2J"
#define CLEAR_BLUE ESC "[1;37;44m" ESC "[2J"

namespace e2e {

// A run's directories are the door's own and, beside it, the node directory
// where the BBS leaves the drop file.
inline constexpr char kDoorDir[] = "door";
inline constexpr char kNodeDir[] = "node1";
inline constexpr char kConfigName[] = "qrv.cfg";
inline constexpr char kBbsName[] = "Harbour Light BBS";

// The game's screens, in the door's directory.
inline constexpr char kTitle[] = "QORVAN1.ANS";
inline constexpr char kMenu[] = "QORVAN2.ANS";
inline constexpr char kAnswerScreen[] = "QORVAN3.ANS";

// What the game sends a caller with ANSI: the question prompt on row 21,
// "Thinking" flashing on row 23, where the answer is written on the answer
// screen, and the end of the third question's visit.
inline constexpr char kPrompt[] =
    ESC "[21;10f" ESC "[1;37;44mEnter Your Question " ATTR_OFF CRLF;
inline constexpr char kThinking[] =
    ESC "[23;10f" ESC "[1;37;41m" ESC "[5;37;41mThinking" ATTR_OFF;
inline constexpr char kAnswerAt[] = ESC "[7;10f" ESC "[1;37;44m";
inline constexpr char kThreeQuestions[] =
    CLEAR_BLUE ESC "[15;1f"
    ESC "[1;37;41mI Can Answer Only 3 Questions Per Session" ATTR_OFF;

// How the caller's end of the line reaches the door.
enum class CallerLine {
  // A pseudo-terminal whose slave VELMARCH_COM1 names (Start's default).
  kCom1Device,
  // A pseudo-terminal whose slave is the door's standard input and output
  // and its controlling terminal, as a BBS runs a stdio door; VELMARCH_COM1
  // is not set unless SetEnv sets it.
  kStdio,
  // A pseudo-terminal whose slave the door inherits as a descriptor above
  // standard error (a DOOR32.SYS serial handle).
  kPtyHandle,
  // A socket pair whose one end the door inherits as a descriptor above
  // standard error (a DOOR32.SYS telnet handle).
  kSocketHandle,
};
// The bytes the caller's terminal sends for the F5 key.
#define KEY_F5 ESC "[15~"

// A fixture that skips its tests on a machine without pseudo-terminals.
class E2eTest : public testing::Test {
 protected:
  void SetUp() override;
};

// One run of the door. The directory is made at construction and removed at
// destruction; a door still running then is killed (SIGKILL) and reaped, so
// no process outlives the test. On a failed test the destructor prints what
// the caller received and what the door wrote to its standard output.
class DoorRun {
 public:
  DoorRun();
  // A door on another node of `host`'s BBS: the same door directory, its
  // own node directory `node_dir` beside it and its own configuration file
  // `config_name` in the door directory. `host` keeps the directories and
  // must outlive this run.
  DoorRun(const DoorRun& host, const std::string& node_dir,
          const std::string& config_name);
  ~DoorRun();
  DoorRun(const DoorRun&) = delete;
  DoorRun& operator=(const DoorRun&) = delete;

  // Paths are relative to the run's root, which holds kDoorDir (the door's
  // current directory) and the node directory (kNodeDir unless given).
  std::string Path(const std::string& relative) const;
  void WriteFile(const std::string& relative, const std::string& bytes);
  bool HasFile(const std::string& relative) const;
  // The file's bytes; a missing file is a test failure and reads as "".
  std::string ReadFile(const std::string& relative) const;
  // The names in a directory, sorted, without "." and "..".
  std::vector<std::string> ListDir(const std::string& relative) const;

  // Copies every file of the door's artwork into the door directory (there
  // may be none yet). Returns the names copied.
  std::vector<std::string> CopyArt();
  // Writes the configuration file, each line ended by CR LF.
  void WriteConfig(const std::vector<std::string>& lines);
  // The usual configuration: the DOOR.SYS in the node directory, kBbsName,
  // the sysop's names.
  void WriteConfig();
  // Writes lines (CR LF ended) as name in the node directory.
  void WriteDoorSys(const std::vector<std::string>& lines,
                    const std::string& name = "DOOR.SYS");
  // A remote caller on "COM1:" with 60 minutes left, every value written the
  // way the door writes it back.
  static std::vector<std::string> SampleDoorSys();
  std::string ConfigPath() const;
  // The node directory, relative to the root.
  const std::string& NodeDir() const { return node_dir_; }
  // The door's process id while it runs, else -1.
  pid_t Pid() const { return pid_; }

  // Makes the caller's line of `kind` for the next Start (without it Start
  // makes a kCom1Device line) and returns the descriptor the door will have
  // it on: 0 for kStdio, the inherited descriptor for the handle kinds, -1
  // for kCom1Device. With a handle kind VELMARCH_COM1 names no device
  // unless SetEnv says otherwise, so only the handle reaches the caller. The
  // door's end of a kStdio or handle line is closed here once the door has
  // started, so that the caller sees the line end when the door does.
  int OpenLine(CallerLine kind);
  // The door's next Start gets `name` set to `value` (in place of what
  // Start would set), or not set at all.
  void SetEnv(const std::string& name, const std::string& value);
  void UnsetEnv(const std::string& name);
  // From now on the caller speaks telnet: what arrives is taken apart into
  // the screen (a doubled 255 as one 255) and the door's telnet commands;
  // ReadUntil, Received and the cursor request answers see only the
  // screen.
  void SpeakTelnet();
  // Every byte the caller has received, telnet commands and all.
  std::string Raw() const;
  // The door's telnet commands so far, each whole (IAC to the option or to
  // the end of a subnegotiation).
  std::vector<std::string> TelnetCommands() const;
  // Waits until the door has sent `count` telnet commands, at most
  // `seconds`.
  bool WaitTelnetCommands(size_t count, double seconds);
  // Waits until the door's end of the line is closed (a socket's end, or
  // the last holder of a pseudo-terminal's slave gone), at most `seconds`.
  bool WaitLineEnd(double seconds);

  // While on (the default), every cursor position request the caller
  // receives is answered with CURSOR_REPORT, as an ANSI terminal does.
  void AnswerCursorRequests(bool on) { answer_requests_ = on; }
  // Before Start: the line is left in the terminal's normal mode (line
  // editing, echo, Ctrl-C and Ctrl-Z as signals), as a BBS may leave it,
  // instead of raw.
  void LeaveLineCooked() { cooked_line_ = true; }

  // Starts the door in the door directory with `args` as its command line,
  // VELMARCH_COM1 naming the pseudo-terminal's slave, VELMARCH_CONSOLE
  // "none" and standard input from /dev/null. Returns false (after a test
  // failure) when it cannot.
  bool Start(const std::vector<std::string>& args);
  // Starts the door with the configuration file's path as its command line.
  bool Start();
  // The next Start runs `path` (a wrapper that starts the door, say) with
  // the same arguments, line and environment, in place of the door.
  void UseProgram(const std::string& path) { program_ = path; }

  // Opens the caller's side of the line (the pseudo-terminal) without
  // starting the door, for a door that something else starts, such as a
  // terminal window: LineName() is the slave's path to give it as its COM1.
  // Start opens the line itself when it is not open yet. Returns false
  // (after a test failure) when it cannot.
  bool OpenCallerLine();
  // The path of the pseudo-terminal's slave once the line is open, else "".
  const std::string& LineName() const { return line_name_; }
  // Before Start: the door runs with `bytes` as its file-size limit
  // (RLIMIT_FSIZE, soft and hard), set in the door's process before it
  // starts, as a shell's `ulimit -f` or a service's limit would.
  void LimitFileSize(uint64_t bytes) { file_size_limit_ = bytes; }
  // After OpenLine of a kStdio or handle line, before Start: a duplicate of
  // the door's end of the line (the same open file, so its status flags,
  // O_NONBLOCK among them, are the door's) that the test owns and closes.
  // While the test holds it, the caller does not see the line end when the
  // door ends. -1 (after a test failure) when there is no such end.
  int DupDoorEnd();
  // Start hands the line to the door as its inherited descriptor `fd`
  // (VELMARCH_COM1=fd:N), open across the exec, instead of by its path.
  void LineOnDescriptor(int fd) { line_fd_ = fd; }

  // Waits until `bytes` has been received after the end of the previous
  // match (or from the start), at most `seconds`. True when it came; the
  // next search then starts after it, and `skipped` (when given) gets what
  // came between the previous match and this one.
  bool ReadUntil(const std::string& bytes, double seconds,
                 std::string* skipped = nullptr);
  // Everything the caller has received so far.
  std::string Received() const;
  // How many bytes the caller has received so far.
  size_t ReceivedSize() const;
  // The next ReadUntil searches only what arrives from now on: after a flood
  // of output, a search from far back would scan it all again on every
  // arrival.
  void SkipReceived();
  // Types bytes on the caller's side.
  void Send(const std::string& bytes);
  // Types bytes on the caller's side for as long as the door takes them:
  // sending stops early when the door has ended, or when it has taken
  // nothing for `stall_seconds`. Returns how many bytes went out. For a
  // caller who keeps typing while the door ends the session, which Send
  // would wait on for ever.
  size_t SendWhileRunning(const std::string& bytes, double stall_seconds);
  // Types `byte` on the caller's side without pause until `stop` is set or
  // the door's end of the line is gone (which is no failure); while the
  // line takes nothing it waits for room. Returns how many bytes went out.
  // For a caller who floods the line, run on a thread of its own.
  size_t FloodUntil(char byte, const std::atomic<bool>& stop);
  // The caller's end stops reading the line, as a client that no longer
  // reads what it is sent: what the door sends from then on (beyond one
  // read already under way) stays in the line's buffers.
  void StopReading() { reading_stopped_ = true; }
  // The caller hangs up: the master side is closed. Nothing is received
  // afterwards.
  void HangUp();
  void Signal(int signal);
  // Waits for the door to end, at most `seconds`. Returns its exit code, or
  // 128 + the signal that ended it. A door still running after `seconds` is
  // killed, counted as a test failure, and -1 is returned.
  int WaitExit(double seconds);

 private:
  void Reader();
  void StopReader();
  void WriteMaster(const std::string& bytes);
  // Adds what the caller received to received_ (the screen) and, for a
  // telnet caller, to commands_; returns how many cursor requests came.
  int TakeReceived(const char* bytes, size_t n);

  std::string root_;
  std::string program_;  // "" for the door itself
  bool owns_root_ = true;
  std::string line_name_;
  int line_fd_ = -1;
  std::string node_dir_ = kNodeDir;
  std::string config_name_ = kConfigName;
  std::string output_name_ = "door-output.txt";  // relative to the root
  std::string output_;  // the door's standard output and error
  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  int wake_[2] = {-1, -1};
  std::thread reader_;
  std::atomic<bool> answer_requests_{true};
  std::atomic<bool> reading_stopped_{false};
  bool cooked_line_ = false;
  uint64_t file_size_limit_ = 0;  // 0: the limit the tests run under
  CallerLine line_kind_ = CallerLine::kCom1Device;
  bool line_open_ = false;
  int door_fd_ = -1;  // the descriptor the door has its line on
  char slave_name_[256] = {};
  std::map<std::string, std::string> env_set_;
  std::vector<std::string> env_unset_;
  bool telnet_ = false;
  enum class Telnet { kData, kIac, kOption, kSub, kSubIac } telnet_state_ =
      Telnet::kData;
  std::string command_;               // the telnet command being taken
  std::vector<std::string> commands_; // under mutex_
  std::string raw_;                   // under mutex_
  bool line_ended_ = false;           // under mutex_

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::string received_;
  size_t mark_ = 0;         // where the next ReadUntil looks
  size_t answered_to_ = 0;  // cursor requests before this are answered
  std::mutex write_mutex_;
};

// Sleeps for `seconds`.
void Pause(double seconds);

// Waits for the door with process id `pid` to end, at most `seconds`, and
// reaps it. Returns its exit code, or 128 + the signal that ended it. A door
// still running after `seconds` is killed, counted as a test failure, and -1
// is returned; so is a `pid` that names no door (0 or less) or one waitpid
// fails on.
int WaitForExit(pid_t pid, double seconds);

// The processes of the session `session` (the door is started as the
// leader of a session of its own, so its id names the session): whatever
// the door left running after it ended.
std::vector<pid_t> SessionProcesses(pid_t session);

// The fields of the process `pid`'s /proc stat line after its name, from
// its state (the line's third field) on: [1] is its parent, [19] its start
// time. Empty when the process is gone.
std::vector<std::string> ProcessStat(pid_t pid);
// The process `pid`'s whole /proc stat line; "" when the process is gone,
// also when it ends while the line is read.
std::string ProcessStatLine(pid_t pid);
// All of the /proc file open on `fd`, which it closes; "" when the read
// fails (the process it describes has ended since the open).
std::string ReadProcFile(int fd);
// The processes named `name` (as /proc gives a program's name) whose parent
// is `parent`.
std::vector<pid_t> ChildProcesses(pid_t parent, const std::string& name);

// What the process `pid`'s open descriptors refer to: each one's number and
// the target of its /proc link (a path, or "socket:[...]" and the like).
std::vector<std::pair<int, std::string>> OpenDescriptors(pid_t pid);
// The CPU time the process `pid` has used so far, user and system, in
// seconds; -1 when it cannot be read.
double CpuSeconds(pid_t pid);

// The lines of a file written with CR LF line ends; a last line without one
// counts too.
std::vector<std::string> SplitCrLf(const std::string& data);
// The lines one after another, each followed by `end`: with the default, a
// file as SplitCrLf reads it.
std::string Joined(const std::vector<std::string>& lines,
                   const std::string& end = CRLF);

// The minute of the day by the local clock, from 0 (00:00) to 1439 (23:59).
int MinuteOfDay();

// Checks the DOOR.SYS the door wrote back in the run's node directory:
// exactly the lines `expected`, each ended by CR LF, but for line 19, the
// minutes left, which must be a number from `fewest` to `most`.
void ExpectDropFileWrittenBack(const DoorRun& run,
                               const std::vector<std::string>& expected,
                               int fewest, int most,
                               const std::string& name = "DOOR.SYS");
// SampleDoorSys() as the door writes it back: the date of the last call
// with "-" separators.
std::vector<std::string> SampleWrittenBack();

// What ShowFile sends a caller with ANSI for the screen file `name` of the
// run's door directory: the clear in black and the screen (an ANSI screen
// joined, a short text file line by line). For a missing file, the part of
// the "File not found!" notice that does not depend on the row.
std::string ScreenSent(const DoorRun& run, const std::string& name);
// How long the door pauses after showing `name`: 2 seconds after the notice
// of a missing file, none after a screen.
double PauseAfterScreen(const DoorRun& run, const std::string& name);

// The goodbye a caller with ANSI receives after the door's clear in black:
// the thank-you line and the reload line with kBbsName, centred, in colour.
std::string AnsiGoodbye();
// The goodbye a caller without ANSI receives after the door's form feed.
std::string PlainGoodbye();

// The menu key echoed blue on blue at the start of its row, then the line
// end.
std::string MenuKeyEcho(char key);
// The keys of a question from `from` on, echoed key by key in white on blue
// on row 22, below the prompt, from column `from` + 1.
std::string TypedEcho(const std::string& typed, size_t from = 0);
// The whole question echoed as TypedEcho does, then the line end that
// follows an ENTER or the 46th character.
std::string QuestionEcho(const std::string& question);
// The question log's record of `question`: the question padded with blanks
// to 46 characters.
std::string Record(const std::string& question);

// Whether `s` ends with `tail`.
bool EndsWith(const std::string& s, const std::string& tail);

// A readable form of bytes for failure messages: ESC as "\e", other
// controls and bytes above 126 as "\xNN".
std::string Escaped(const std::string& bytes);

// The position of each piece in `haystack`, each searched after the end of
// the one before it; npos from the first piece missing on.
std::vector<size_t> FindInOrder(const std::string& haystack,
                                const std::vector<std::string>& pieces);

}  // namespace e2e

#endif  // QUORVANE_TESTS_DOOR_HARNESS_H_
