// The SSH trial on OpenSSH: a real sshd on a loopback port, with its own
// host key and configuration, runs scripts/door-session as the ForceCommand
// of the test's account; the real ssh client runs on a pseudo-terminal as
// the caller's terminal.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace
}  // namespace e2e
