// The trial listener with a real telnet client: the caller's terminal is a
// pseudo-terminal running telnet, which talks to scripts/trial-listener
// over a loopback socket; the door sees the connection as a telnet line.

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

struct TrialTelnetTest : E2eTest {
  void SetUp() override {
    E2eTest::SetUp();
    if (IsSkipped()) return;
    for (const char* program : {"telnet", "socat"})
      if (!Have(program)) GTEST_SKIP() << program << " is not installed";
  }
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

}  // namespace
}  // namespace e2e
