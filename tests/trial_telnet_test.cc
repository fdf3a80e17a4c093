// The trial listener with a real telnet client: the caller's terminal is a
// pseudo-terminal running telnet, which talks to scripts/trial-listener
// over a loopback socket; the door sees the connection as a telnet line.

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/door_harness.h"
#include "tests/pty_client.h"

namespace e2e {
namespace {

constexpr double kScreenWait = 20;
constexpr double kExitWait = 20;

const std::string kScripts = QUORVANE_ART_DIR "/../scripts";

// The goodbye's thank-you line and, in the reload line, the trial's own BBS
// name.
const std::string kGoodbye =
    ESC "[2;26f" ESC "[1;33;40mThank you for using " ATTR_OFF
    ESC "[1;31;40mQuorvane" ATTR_OFF;
const std::string kTrialBbs = ESC "[1;35;40mQuorvane Trial" ATTR_OFF;

// Whether a program is on PATH.
bool Have(const std::string& program) {
  std::string command = "command -v " + program + " >/dev/null 2>&1";
  return system(command.c_str()) == 0;
}

// The door's first bytes on a telnet line: it will echo, and suppresses
// go-ahead.
const std::string kGreeting = "\xff\xfb\x01\xff\xfb\x03";
// What a caller beyond the listener's nodes gets before it hangs up.
const std::string kNoFreeNode =
    "Sorry, no free node: every node is busy. Please call again later." CRLF;

// Raw TCP callers of a listener on 127.0.0.1, each connecting without
// waiting; what each receives is collected. Their connections are closed,
// a hang-up, when the object goes.
class TcpCallers {
 public:
  TcpCallers() = default;
  ~TcpCallers() {
    for (Caller& c : callers_) HangUpFd(c);
  }
  TcpCallers(const TcpCallers&) = delete;
  TcpCallers& operator=(const TcpCallers&) = delete;

  // Starts `count` more connections to `port`; the first one's index.
  size_t Dial(int port, size_t count = 1) {
    size_t first = callers_.size();
    for (size_t i = 0; i < count; ++i) {
      Caller c;
      c.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      struct sockaddr_in a = {};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (c.fd < 0 ||
          (connect(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 &&
           errno != EINPROGRESS)) {
        c.error = errno;
      }
      callers_.push_back(c);
    }
    return first;
  }

  // Waits at most `seconds` until every connection is made or has failed;
  // how many are made.
  size_t WaitConnected(double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      std::vector<pollfd> waiting;
      for (const Caller& c : callers_)
        if (!c.connected && c.error == 0)
          waiting.push_back({c.fd, POLLOUT, 0});
      if (waiting.empty() || Clock::now() >= deadline) break;
      poll(waiting.data(), waiting.size(), 20);
      for (Caller& c : callers_) {
        if (c.connected || c.error != 0) continue;
        struct pollfd p = {c.fd, POLLOUT, 0};
        if (poll(&p, 1, 0) <= 0) continue;
        socklen_t len = sizeof c.error;
        getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &c.error, &len);
        c.connected = c.error == 0;
      }
    }
    size_t made = 0;
    for (const Caller& c : callers_) made += c.connected ? 1 : 0;
    return made;
  }

  // Reads what arrives until `done` holds, at most `seconds`; whether it
  // came to hold.
  bool ReadWhile(double seconds, const std::function<bool()>& done) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (Clock::now() >= deadline) return false;
      std::vector<pollfd> open;
      std::vector<Caller*> of;
      for (Caller& c : callers_) {
        if (c.fd < 0 || c.ended || c.error != 0) continue;
        open.push_back({c.fd, POLLIN, 0});
        of.push_back(&c);
      }
      if (open.empty()) return done();
      if (poll(open.data(), open.size(), 20) <= 0) continue;
      for (size_t i = 0; i < open.size(); ++i) {
        if (open[i].revents == 0) continue;
        char buf[4096];
        ssize_t n = read(open[i].fd, buf, sizeof buf);
        if (n > 0) {
          of[i]->received.append(buf, static_cast<size_t>(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          of[i]->ended = true;
        }
      }
    }
    return true;
  }

  // Reads until caller `i` has received `bytes`, at most `seconds`.
  bool ReadUntil(size_t i, const std::string& bytes, double seconds) {
    return ReadWhile(seconds, [&] {
      return callers_[i].received.find(bytes) != std::string::npos;
    });
  }
  // Reads until the listener's end of caller `i`'s connection is closed, at
  // most `seconds`.
  bool ReadUntilEnd(size_t i, double seconds) {
    return ReadWhile(seconds, [&] { return callers_[i].ended; });
  }

  // Whether caller `i` has been let in (the door's first bytes came) or
  // told there is no free node and hung up on.
  bool Answered(size_t i) const { return LetIn(i) || TurnedAway(i); }
  bool LetIn(size_t i) const {
    return callers_[i].received.rfind(kGreeting, 0) == 0;
  }
  bool TurnedAway(size_t i) const {
    return callers_[i].ended && callers_[i].received == kNoFreeNode;
  }
  const std::string& Received(size_t i) const { return callers_[i].received; }
  int Error(size_t i) const { return callers_[i].error; }
  size_t size() const { return callers_.size(); }

  // Caller `i` hangs up.
  void HangUp(size_t i) { HangUpFd(callers_[i]); }

 private:
  using Clock = std::chrono::steady_clock;
  struct Caller {
    int fd = -1;
    int error = 0;  // why the connection failed
    bool connected = false;
    bool ended = false;  // the listener's end is closed
    std::string received;
  };
  static void HangUpFd(Caller& c) {
    if (c.fd >= 0) close(c.fd);
    c.fd = -1;
  }
  std::vector<Caller> callers_;
};

struct TrialTelnetTest : E2eTest {
  void SetUp() override {
    E2eTest::SetUp();
    if (IsSkipped()) return;
    for (const char* program : {"telnet", "socat"})
      if (!Have(program)) GTEST_SKIP() << program << " is not installed";
  }

  // Starts the listener with `nodes` nodes on a free port, its temporary
  // directory (where the node directories go) in the run's "tmp", and waits
  // until it takes connections and the session of the connection that
  // found it so has ended.
  void StartListener(DoorRun& run, int nodes) {
    run.CopyArt();
    port_ = FreeLoopbackPort();
    ASSERT_NE(port_, 0);
    std::filesystem::create_directory(run.Path("tmp"));
    listener_ = std::make_unique<Service>(
        std::vector<std::string>{
            "env", "TMPDIR=" + run.Path("tmp"), kScripts + "/trial-listener",
            "--port", std::to_string(port_), "--program", QUORVANE_BINARY,
            "--door", run.Path(kDoorDir), "--nodes", std::to_string(nodes)},
        run.Path("listener.log"));
    ASSERT_TRUE(WaitForListener(port_, 10)) << run.ReadFile("listener.log");
    // The look at the port was a caller too: its session takes a node a
    // moment later and lets it go when it finds the caller gone. Until it
    // has, a node is not free for the test's callers.
    for (int wait = 0; wait < kExitWait * 20; ++wait) {
      if (run.ReadFile("listener.log").find(" gone (exit") !=
          std::string::npos) {
        break;
      }
      Pause(0.05);
    }
    ASSERT_TRUE(WaitNodes(run, 0, kExitWait));
  }

  // The node directories of the listener's callers.
  static size_t Nodes(const DoorRun& run) {
    namespace fs = std::filesystem;
    size_t nodes = 0;
    std::error_code error;
    for (const auto& state : fs::directory_iterator(run.Path("tmp"), error))
      for (const auto& node : fs::directory_iterator(state, error))
        nodes += node.path().filename().string().rfind("node", 0) == 0;
    return nodes;
  }
  // Waits until there are `count` node directories, on three looks in a
  // row, at most `seconds`.
  static bool WaitNodes(const DoorRun& run, size_t count, double seconds) {
    int seen = 0;
    for (int wait = 0; wait < seconds * 20; ++wait) {
      seen = Nodes(run) == count ? seen + 1 : 0;
      if (seen == 3) return true;
      Pause(0.05);
    }
    return Nodes(run) == count;
  }

  int port_ = 0;
  std::unique_ptr<Service> listener_;
};

// telnet in a terminal: the door takes it to character mode with one echo,
// the terminal's cursor report gets through at once, a Backspace (DEL, as
// Linux terminals send it) erases, and the log holds the corrected
// question. Leaving ends the connection and telnet with it.
TEST_F(TrialTelnetTest, TelnetCallerAsksAQuestionWithABackspaceAndLeaves) {
  DoorRun run;  // for its door directory; the listener starts the door
  run.CopyArt();
  int port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  Service listener({kScripts + "/trial-listener", "--port",
                    std::to_string(port), "--program", QUORVANE_BINARY,
                    "--door", run.Path(kDoorDir)},
                   run.Path("listener.log"));
  ASSERT_TRUE(WaitForListener(port, 10)) << run.ReadFile("listener.log");

  PtyClient caller;
  ASSERT_TRUE(caller.Start({"telnet", "127.0.0.1", std::to_string(port)}, {}));
  ASSERT_TRUE(caller.ReadUntil(ScreenSent(run, kMenu), kScreenWait))
      << Escaped(caller.Received());
  caller.Send("1");
  ASSERT_TRUE(caller.ReadUntil(kPrompt, kScreenWait));
  // Typed key by key, as a caller types.
  for (char key : std::string("abx\x7f" "c?\r")) {
    caller.Send(std::string(1, key));
    Pause(0.05);
  }
  const std::string echo = TypedEcho("abx") + "\b \b" +
                           TypedEcho("abc?", 2) + CRLF;
  ASSERT_TRUE(caller.ReadUntil(echo, kScreenWait))
      << Escaped(caller.Received());
  // One echo: the door's, right after the prompt; telnet adds none.
  std::string received = caller.Received();
  size_t prompt = received.find(kPrompt);
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_EQ(Escaped(received.substr(prompt + strlen(kPrompt), echo.size())),
            Escaped(echo));
  ASSERT_TRUE(caller.ReadUntil(kAnswerAt, kScreenWait));
  ASSERT_TRUE(caller.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  caller.Send("2");
  ASSERT_TRUE(caller.ReadUntil(kGoodbye, kScreenWait));
  ASSERT_TRUE(caller.ReadUntil(kTrialBbs, kScreenWait));
  EXPECT_TRUE(caller.ReadUntil("Connection closed by foreign host.",
                               kExitWait));
  EXPECT_EQ(caller.WaitExit(kExitWait), 0);

  EXPECT_EQ(run.ReadFile(std::string(kDoorDir) + "/QORVAN.DAT"),
            Record("abc?"));
  EXPECT_FALSE(run.HasFile(std::string(kDoorDir) + "/VLMRCH.ERR"));
  listener.Stop();
  std::string log = run.ReadFile("listener.log");
  EXPECT_NE(log.find("node 1: caller from 127.0.0.1 connected (telnet, auto)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("node 1: caller from 127.0.0.1 gone (exit 0)"),
            std::string::npos)
      << log;
}

// A raw client still works: the door's telnet greeting comes first, then
// the same session.
TEST_F(TrialTelnetTest, RawClientStillPlays) {
  DoorRun run;
  run.CopyArt();
  int port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  Service listener({kScripts + "/trial-listener", "--port",
                    std::to_string(port), "--program", QUORVANE_BINARY,
                    "--door", run.Path(kDoorDir), "--charset", "cp437"},
                   run.Path("listener.log"));
  ASSERT_TRUE(WaitForListener(port, 10)) << run.ReadFile("listener.log");

  PtyClient caller;
  ASSERT_TRUE(caller.Start(
      {"socat", "-,rawer", "TCP:127.0.0.1:" + std::to_string(port)}, {}));
  ASSERT_TRUE(caller.ReadUntil("\xff\xfb\x01\xff\xfb\x03" CLEAR_BLACK
                               " " CURSOR_REQUEST,
                               kScreenWait))
      << Escaped(caller.Received());
  ASSERT_TRUE(caller.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  caller.Send("1");
  ASSERT_TRUE(caller.ReadUntil(kPrompt, kScreenWait));
  caller.Send("ab\x7f" "c\r");
  ASSERT_TRUE(caller.ReadUntil(
      TypedEcho("ab") + "\b \b" + TypedEcho("ac", 1) + CRLF, kScreenWait));
  ASSERT_TRUE(caller.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  caller.Send("2");
  ASSERT_TRUE(caller.ReadUntil(kGoodbye, kScreenWait));
  EXPECT_EQ(caller.WaitExit(kExitWait), 0);
  EXPECT_EQ(run.ReadFile(std::string(kDoorDir) + "/QORVAN.DAT"), Record("ac"));
}

// With every node taken, the next caller is told so at once and hung up
// on; when a caller leaves, the next one gets the freed node.
TEST_F(TrialTelnetTest, ACallerBeyondTheNodesIsToldThereIsNoFreeNode) {
  DoorRun run;
  ASSERT_NO_FATAL_FAILURE(StartListener(run, 2));
  TcpCallers callers;
  for (int i = 0; i < 2; ++i) {
    callers.Dial(port_);
    ASSERT_TRUE(callers.ReadUntil(i, kGreeting, kScreenWait))
        << Escaped(callers.Received(i)) << run.ReadFile("listener.log");
  }
  callers.Dial(port_);
  ASSERT_TRUE(callers.ReadUntilEnd(2, kScreenWait))
      << Escaped(callers.Received(2));
  EXPECT_EQ(Escaped(callers.Received(2)), Escaped(kNoFreeNode));
  EXPECT_NE(run.ReadFile("listener.log")
                .find("no free node for caller from 127.0.0.1"),
            std::string::npos)
      << run.ReadFile("listener.log");

  callers.HangUp(0);
  ASSERT_TRUE(WaitNodes(run, 1, kExitWait));
  callers.Dial(port_);
  EXPECT_TRUE(callers.ReadUntil(3, kGreeting, kScreenWait))
      << Escaped(callers.Received(3)) << run.ReadFile("listener.log");
}

// A burst of callers, all at once and faster than the listener takes them
// (it is stopped while they call): every connection is made at once and
// waits its turn, and each caller is then let in or told there is no free
// node. None is refused, none is left without an answer, and no node is
// left when they have all gone.
TEST_F(TrialTelnetTest, ABurstOfCallersIsAnsweredEveryOne) {
  constexpr size_t kBurst = 200;
  constexpr double kBurstWait = 60;
  DoorRun run;
  ASSERT_NO_FATAL_FAILURE(StartListener(run, 2));
  std::vector<pid_t> socat = ChildProcesses(listener_->Pid(), "socat");
  ASSERT_EQ(socat.size(), 1u);
  TcpCallers callers;
  ASSERT_EQ(kill(socat[0], SIGSTOP), 0);
  callers.Dial(port_, kBurst);
  size_t made = callers.WaitConnected(5);
  kill(socat[0], SIGCONT);
  EXPECT_EQ(made, kBurst);
  for (size_t i = 0; i < callers.size(); ++i)
    ASSERT_EQ(callers.Error(i), 0) << "caller " << i << ": "
                                   << strerror(callers.Error(i));

  callers.ReadWhile(kBurstWait, [&] {
    for (size_t i = 0; i < callers.size(); ++i)
      if (!callers.Answered(i)) return false;
    return true;
  });
  size_t let_in = 0, turned_away = 0;
  for (size_t i = 0; i < callers.size(); ++i) {
    EXPECT_TRUE(callers.Answered(i))
        << "caller " << i << ": " << Escaped(callers.Received(i));
    let_in += callers.LetIn(i);
    turned_away += callers.TurnedAway(i);
  }
  EXPECT_EQ(let_in, 2u);
  EXPECT_EQ(turned_away, kBurst - 2);
  for (size_t i = 0; i < callers.size(); ++i) callers.HangUp(i);
  EXPECT_TRUE(WaitNodes(run, 0, kExitWait)) << Nodes(run);
}

}  // namespace
}  // namespace e2e
