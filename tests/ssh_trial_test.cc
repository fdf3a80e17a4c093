// The SSH trial on OpenSSH: a real sshd on a loopback port, with its own
// host key and configuration, runs scripts/door-session as the ForceCommand
// of the test's account; the real ssh client runs on a pseudo-terminal as
// the caller's terminal.

#include <poll.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/door_harness.h"
#include "tests/pty_client.h"

namespace e2e {
namespace {

constexpr double kScreenWait = 20;
constexpr double kExitWait = 20;
constexpr char kSshd[] = "/usr/sbin/sshd";

const std::string kScripts = QUORVANE_ART_DIR "/../scripts";

bool Shell(const std::string& command) {
  return system(command.c_str()) == 0;
}

std::string Account() {
  struct passwd* pw = getpwuid(getuid());
  return pw ? pw->pw_name : "";
}

// Tells at once when a node directory is made in a directory.
class NodeWatch {
 public:
  explicit NodeWatch(const std::string& dir)
      : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd_ < 0 || inotify_add_watch(fd_, dir.c_str(), IN_CREATE) < 0)
      ADD_FAILURE() << "cannot watch " << dir;
  }
  ~NodeWatch() {
    if (fd_ >= 0) close(fd_);
  }
  NodeWatch(const NodeWatch&) = delete;
  NodeWatch& operator=(const NodeWatch&) = delete;

  // Waits until a directory named node... is made, at most `seconds`.
  bool WaitNode(double seconds) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration<double>(seconds);
    alignas(inotify_event) char buf[4096];
    while (std::chrono::steady_clock::now() < deadline) {
      struct pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = read(fd_, buf, sizeof buf);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
        if ((event->mask & IN_ISDIR) && event->len > 0 &&
            std::string(event->name).rfind("node", 0) == 0)
          return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return false;
  }

 private:
  int fd_;
};

class SshTrialTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    if (IsSkipped()) return;
    if (access(kSshd, X_OK) != 0 || !Shell("command -v ssh >/dev/null"))
      GTEST_SKIP() << "openssh-server and openssh-client are not installed";
    // sshd started by root wants its privilege separation directory, which
    // the system's own service would have made.
    if (getuid() == 0) mkdir("/run/sshd", 0755);
    run_.CopyArt();
    const std::string dir = run_.Path("ssh");
    ASSERT_TRUE(Shell("mkdir -p " + dir + "/nodes && cd " + dir +
                    " && ssh-keygen -q -t ed25519 -N '' -f host_key &&"
                    " ssh-keygen -q -t ed25519 -N '' -f client_key &&"
                    " cp client_key.pub authorized_keys"));
    port_ = FreeLoopbackPort();
    ASSERT_NE(port_, 0);
    run_.WriteFile("ssh/sshd_config",
                   "Port " + std::to_string(port_) + "\n"
                   "ListenAddress 127.0.0.1\n"
                   "HostKey " + dir + "/host_key\n"
                   "PidFile " + dir + "/sshd.pid\n"
                   "AuthorizedKeysFile " + dir + "/authorized_keys\n"
                   "StrictModes no\n"
                   "UsePAM no\n"
                   "PasswordAuthentication no\n"
                   "KbdInteractiveAuthentication no\n"
                   "PermitRootLogin prohibit-password\n"
                   "AllowUsers " + Account() + "\n"
                   "DisableForwarding yes\n"
                   "PermitUserEnvironment no\n"
                   "ForceCommand " + kScripts + "/door-session"
                   " --program " QUORVANE_BINARY
                   " --door " + run_.Path(kDoorDir) +
                   " --state " + dir + "/nodes"
                   " --log " + dir + "/sessions.log\n");
    ASSERT_TRUE(Shell(std::string(kSshd) + " -t -f " + dir + "/sshd_config"));
    sshd_ = std::make_unique<Service>(
        std::vector<std::string>{kSshd, "-D", "-e", "-f",
                                 dir + "/sshd_config"},
        dir + "/sshd.log");
    ASSERT_TRUE(WaitForListener(port_, 10)) << run_.ReadFile("ssh/sshd.log");
  }

  // The caller's ssh, with `command` as what the caller asks to run ("" for
  // none).
  bool StartSsh(PtyClient& caller, const std::string& command) {
    std::vector<std::string> argv = {
        "ssh", "-t", "-F", "/dev/null", "-p", std::to_string(port_),
        "-i", run_.Path("ssh/client_key"),
        "-o", "IdentitiesOnly=yes",
        "-o", "StrictHostKeyChecking=no",
        "-o", "UserKnownHostsFile=/dev/null",
        "-o", "LogLevel=ERROR",
        Account() + "@127.0.0.1"};
    if (!command.empty()) argv.push_back(command);
    return caller.Start(argv, {});
  }

  std::string SessionsLog() {
    return run_.HasFile("ssh/sessions.log") ? run_.ReadFile("ssh/sessions.log")
                                            : "";
  }

  // The node directories there are.
  std::vector<std::string> Nodes() {
    std::vector<std::string> nodes;
    for (const std::string& name : run_.ListDir("ssh/nodes"))
      if (name.rfind("node", 0) == 0) nodes.push_back(name);
    return nodes;
  }

  // The caller at the menu leaves.
  void LeaveByTheMenu(PtyClient& caller) {
    ASSERT_TRUE(caller.ReadUntil(ScreenSent(run_, kMenu), kScreenWait))
        << Escaped(caller.Received());
    caller.Send("2");
    ASSERT_TRUE(caller.ReadUntil("Thank you for using ", kScreenWait));
    EXPECT_EQ(caller.WaitExit(kExitWait), 0);
  }

  DoorRun run_;  // its door directory; sshd starts the door
  int port_ = 0;
  std::unique_ptr<Service> sshd_;
};

// A caller plays a question, correcting a typo with Backspace (DEL), and
// leaves: ssh ends with the session, the question is logged, and the door
// wrote the caller's DOOR.SYS back before its node directory went.
TEST_F(SshTrialTest, CallerPlaysAQuestionAndLeaves) {
  PtyClient caller;
  ASSERT_TRUE(StartSsh(caller, ""));
  ASSERT_TRUE(caller.ReadUntil(ScreenSent(run_, kMenu), kScreenWait))
      << Escaped(caller.Received()) << run_.ReadFile("ssh/sshd.log");
  caller.Send("1");
  ASSERT_TRUE(caller.ReadUntil(kPrompt, kScreenWait));
  for (char key : std::string("Is it x\x7fso?\r")) {
    caller.Send(std::string(1, key));
    Pause(0.05);
  }
  ASSERT_TRUE(caller.ReadUntil(TypedEcho("Is it x") + "\b \b" +
                                   TypedEcho("Is it so?", 6) + CRLF,
                               kScreenWait))
      << Escaped(caller.Received());
  ASSERT_TRUE(caller.ReadUntil(kAnswerAt, kScreenWait));
  ASSERT_TRUE(caller.ReadUntil(ScreenSent(run_, kMenu), kScreenWait));
  caller.Send("2");
  ASSERT_TRUE(caller.ReadUntil("Thank you for using ", kScreenWait));
  EXPECT_EQ(caller.WaitExit(kExitWait), 0);

  EXPECT_EQ(run_.ReadFile(std::string(kDoorDir) + "/QORVAN.DAT"),
            Record("Is it so?"));
  std::string log = SessionsLog();
  EXPECT_NE(log.find("node 1: " + Account() +
                     " from 127.0.0.1 connected (stdio, auto)"),
            std::string::npos)
      << log;
  // 30 minutes at the start; a minute may turn during the visit.
  EXPECT_TRUE(std::regex_search(
      log, std::regex("node 1: " + Account() +
                      " from 127\\.0\\.0\\.1 gone \\(exit 0, DOOR\\.SYS: "
                      "(29|30) minutes left\\)")))
      << log;
  EXPECT_EQ(run_.ListDir("ssh/nodes"), std::vector<std::string>{});
}

// What the caller asks to run is no command line: a character set's name
// is taken as the setting, anything else is refused before a node is made.
TEST_F(SshTrialTest, TheClientsCommandOnlyNamesACharacterSet) {
  const std::string marker = run_.Path("ssh/ran");
  {
    PtyClient caller;
    ASSERT_TRUE(StartSsh(caller, "touch " + marker + "; utf8"));
    EXPECT_TRUE(caller.ReadUntil("This account runs the door only",
                                 kScreenWait))
        << Escaped(caller.Received());
    EXPECT_EQ(caller.WaitExit(kExitWait), 1);
  }
  EXPECT_FALSE(run_.HasFile("ssh/ran"));
  EXPECT_EQ(SessionsLog(), "");

  PtyClient caller;
  ASSERT_TRUE(StartSsh(caller, "utf8"));
  // The title's first dot (CP437 250) arrives as U+00B7.
  ASSERT_TRUE(caller.ReadUntil(ESC "[30m\xC2\xB7 ", kScreenWait))
      << Escaped(caller.Received());
  caller.Send("2");
  ASSERT_TRUE(caller.ReadUntil("Thank you for using ", kScreenWait));
  EXPECT_EQ(caller.WaitExit(kExitWait), 0);
  EXPECT_NE(SessionsLog().find("connected (stdio, utf8)"), std::string::npos)
      << SessionsLog();
}

// A caller who presses Ctrl-C at once, while the session is being set up
// and before the door has taken the terminal (the terminal still makes the
// key a signal then): the session ends and its node directory goes with
// it. The key is sent the moment the node directory appears, over a few
// calls, until it has come before the door at least twice; a key that came
// later reaches the door as a key, and that caller leaves by the menu.
TEST_F(SshTrialTest, CtrlCWhileTheSessionStartsLeavesNoNode) {
  constexpr int kCalls = 10;
  int early = 0;
  for (int call = 0; call < kCalls && early < 2; ++call) {
    SCOPED_TRACE("call " + std::to_string(call + 1));
    NodeWatch watch(run_.Path("ssh/nodes"));
    PtyClient caller;
    ASSERT_TRUE(StartSsh(caller, ""));
    ASSERT_TRUE(watch.WaitNode(kScreenWait))
        << Escaped(caller.Received()) << run_.ReadFile("ssh/sshd.log");
    caller.Send("\x03");
    // Either the session ends, or the door shows its menu.
    const std::string menu = ScreenSent(run_, kMenu);
    int status = -1;
    for (int wait = 0; wait < kScreenWait * 20; ++wait) {
      status = caller.WaitExit(0.05);
      if (status != -1 || caller.Received().find(menu) != std::string::npos)
        break;
    }
    if (status == -1) {
      LeaveByTheMenu(caller);
    } else {
      ++early;
    }
    EXPECT_EQ(Nodes(), std::vector<std::string>{}) << SessionsLog();
  }
  EXPECT_GT(early, 0) << "no Ctrl-C came before the door took the terminal";
}

// The pid file a session leaves in its node directory: its pid and its
// start time.
std::string PidFile(pid_t pid, const std::string& start) {
  return std::to_string(pid) + " " + start + "\n";
}

// Nodes left behind by sessions that were killed are taken back when the
// next caller comes: one whose session has ended, one whose pid now belongs
// to another process (started at another time), and one without a pid file
// (its session ended between making the node and recording itself). A
// node whose session still runs stays as it is.
TEST_F(SshTrialTest, ANewSessionTakesBackNodesLeftByEndedSessions) {
  pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  waitpid(ended, nullptr, 0);
  std::vector<std::string> stat = ProcessStat(getpid());
  ASSERT_GT(stat.size(), 19u);
  const std::string started = stat[19];
  const std::string other_start = std::to_string(std::stoll(started) + 1);
  struct Left {
    const char* node;
    std::string pid_file;  // "" for none
  };
  const Left left[] = {
      {"node1", PidFile(ended, "12345")},
      {"node2", PidFile(getpid(), other_start)},
      {"node3", ""},
      {"node4", PidFile(getpid(), started)},  // still running
  };
  for (const Left& node : left) {
    const std::string dir = std::string("ssh/nodes/") + node.node;
    ASSERT_EQ(mkdir(run_.Path(dir).c_str(), 0700), 0);
    run_.WriteFile(dir + "/DOOR.SYS", "COM1:\r\n");
    if (!node.pid_file.empty()) run_.WriteFile(dir + "/pid", node.pid_file);
  }

  PtyClient caller;
  ASSERT_TRUE(StartSsh(caller, ""));
  ASSERT_TRUE(caller.ReadUntil(ScreenSent(run_, kTitle), kScreenWait))
      << Escaped(caller.Received());
  EXPECT_EQ(Nodes(), (std::vector<std::string>{"node1", "node4"}));
  EXPECT_NE(run_.ReadFile("ssh/nodes/node1/pid"), left[0].pid_file);
  LeaveByTheMenu(caller);

  EXPECT_NE(SessionsLog().find("node 1: " + Account() + " from 127.0.0.1"
                               " connected"),
            std::string::npos)
      << SessionsLog();
  EXPECT_EQ(Nodes(), std::vector<std::string>{"node4"});
  EXPECT_EQ(run_.ReadFile("ssh/nodes/node4/pid"), left[3].pid_file);
  EXPECT_EQ(run_.ReadFile("ssh/nodes/node4/DOOR.SYS"), "COM1:\r\n");
}

}  // namespace
}  // namespace e2e
