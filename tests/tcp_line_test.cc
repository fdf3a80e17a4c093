// A line the door connects to: VELMARCH_COM1=tcp:HOST:PORT names a port the
// BBS opened for the door, here a listener on the loopback, and
// VELMARCH_COM1=unix:PATH a UNIX socket the BBS listens on, here one in the
// run's directory. The connection is the caller's line, raw (the BBS speaks
// telnet to the caller itself): the visit plays over it byte for byte, the
// BBS closing its side is a hang-up, and a socket that refuses the
// connection is a line that cannot be opened, logged in VLMRCH.ERR and told
// on standard error.

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "testing/loopback_listener.h"
#include "testing/unix_listener.h"
#include "tests/door_harness.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kScreenWait = 15;
constexpr double kExitWait = 15;

// How the BBS's socket is reached: a TCP port on the loopback, or a UNIX
// socket's path.
enum class Family { kTcp, kUnix };

// The BBS's side: a listener and the connection it takes. Every cursor
// position request that arrives is answered as an ANSI terminal behind the
// BBS would.
class BbsPort {
 public:
  // A UNIX socket is made in `run`'s directory.
  BbsPort(Family family, const DoorRun& run) : family_(family) {
    if (family == Family::kTcp) {
      listener_ = ListenOnLoopback(&port_);
    } else {
      path_ = run.Path("bbs.sock");
      listener_ = ListenOnPath(path_);
    }
    if (listener_ < 0) ADD_FAILURE() << "listener: " << strerror(errno);
  }
  ~BbsPort() {
    Close();
    if (listener_ >= 0) close(listener_);
  }

  // What VELMARCH_COM1 names to reach the listener.
  std::string Line() const {
    if (family_ == Family::kUnix) return "unix:" + path_;
    return "tcp:127.0.0.1:" + std::to_string(port_);
  }
  // The line, with nobody listening any more (a UNIX socket's file left
  // behind).
  std::string Refused() {
    close(listener_);
    listener_ = -1;
    return Line();
  }
  // The line, with no UNIX socket there at all (its file removed).
  std::string Gone() {
    unlink(path_.c_str());
    return Refused();
  }

  bool Accept(double seconds) {
    struct pollfd p = {listener_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(seconds * 1000)) != 1) return false;
    conn_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return conn_ >= 0;
  }

  // Waits until `bytes` arrived after the previous match, at most `seconds`.
  bool ReadUntil(const std::string& bytes, double seconds) {
    auto deadline = Clock::now() + std::chrono::milliseconds(
                                       static_cast<int>(seconds * 1000));
    for (;;) {
      size_t at = received_.find(bytes, mark_);
      if (at != std::string::npos) {
        mark_ = at + bytes.size();
        return true;
      }
      if (!Read(deadline)) return false;
    }
  }

  // Takes what comes until the door closes the connection.
  bool ReadToEnd(double seconds) {
    auto deadline = Clock::now() + std::chrono::milliseconds(
                                       static_cast<int>(seconds * 1000));
    while (!ended_) {
      if (!Read(deadline) && !ended_) return false;
    }
    return true;
  }

  void Send(const std::string& bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()),
              send(conn_, bytes.data(), bytes.size(), MSG_NOSIGNAL));
  }

  void Close() {
    if (conn_ >= 0) close(conn_);
    conn_ = -1;
  }

  const std::string& Received() const { return received_; }

 private:
  bool Read(Clock::time_point deadline) {
    if (conn_ < 0 || ended_) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - Clock::now());
    if (left.count() <= 0) return false;
    struct pollfd p = {conn_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) != 1) return true;
    char chunk[4096];
    ssize_t n = read(conn_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) {
      ended_ = true;
      return false;
    }
    size_t from = received_.size() >= 3 ? received_.size() - 3 : 0;
    received_.append(chunk, static_cast<size_t>(n));
    for (size_t at = received_.find(CURSOR_REQUEST, std::max(from, asked_));
         at != std::string::npos;
         at = received_.find(CURSOR_REQUEST, asked_)) {
      asked_ = at + 4;
      Send(CURSOR_REPORT);
    }
    return true;
  }

  Family family_;
  int listener_ = -1;
  int conn_ = -1;
  int port_ = 0;
  std::string path_;
  std::string received_;
  size_t mark_ = 0;
  size_t asked_ = 0;
  bool ended_ = false;
};

// How the BBS names the line: DOOR.SYS's COM1 with the environment naming
// it, or a DOOR32.SYS telnet entry with no handle (-1), where the door falls
// back on the environment's COM1.
enum class Drop { kDoorSys, kDoor32NoHandle };

void Prepare(DoorRun& run, Drop drop) {
  run.CopyArt();
  if (drop == Drop::kDoorSys) {
    run.WriteConfig();
    run.WriteDoorSys(DoorRun::SampleDoorSys());
    return;
  }
  run.WriteConfig({run.Path(run.NodeDir() + "/door32.sys"), kBbsName, "Mara",
                   "Quillfeather"});
  run.WriteFile(run.NodeDir() + "/door32.sys",
                Joined({"2", "-1", "38400", "Test BBS", "1", "Ada Ferrow",
                        "Ada", "110", "60", "1", "1"}));
}

const char* Name(Family f) { return f == Family::kTcp ? "Tcp" : "Unix"; }

using VisitCase = std::tuple<Family, Drop>;
struct ConnectedLineTest : E2eTest, testing::WithParamInterface<VisitCase> {};
struct ConnectedLineEndTest : E2eTest,
                              testing::WithParamInterface<Family> {};

// A question asked and answered, and the caller leaves.
TEST_P(ConnectedLineTest, VisitPlaysRawOverTheConnection) {
  const std::string question = "Will the ferry run today?";
  DoorRun run;
  BbsPort bbs(std::get<0>(GetParam()), run);
  Prepare(run, std::get<1>(GetParam()));
  // Only a socket handed over as telnet speaks it, whatever this says.
  run.SetEnv("VELMARCH_TELNET", "negotiate");
  run.SetEnv("VELMARCH_COM1", bbs.Line());
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(bbs.Accept(kScreenWait));
  ASSERT_TRUE(bbs.ReadUntil(" " CURSOR_REQUEST, kScreenWait));
  ASSERT_TRUE(bbs.ReadUntil(ScreenSent(run, kTitle), kScreenWait));
  ASSERT_TRUE(bbs.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  bbs.Send("1");
  ASSERT_TRUE(bbs.ReadUntil(kPrompt, kScreenWait));
  bbs.Send(question + "\r");
  ASSERT_TRUE(bbs.ReadUntil(QuestionEcho(question), kScreenWait));
  ASSERT_TRUE(bbs.ReadUntil(kAnswerAt, kScreenWait));
  ASSERT_TRUE(bbs.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  bbs.Send("2");
  ASSERT_TRUE(bbs.ReadUntil(MenuKeyEcho('2') + CLEAR_BLACK + AnsiGoodbye(),
                            kScreenWait));
  EXPECT_TRUE(bbs.ReadToEnd(kExitWait)) << "the door kept the connection";
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  // Raw: no telnet negotiation reaches the BBS's pipe.
  EXPECT_EQ(bbs.Received().find('\xff'), std::string::npos)
      << Escaped(bbs.Received().substr(0, 40));
  EXPECT_EQ(run.ReadFile("door/QORVAN.DAT"), Record(question));
  if (std::get<1>(GetParam()) == Drop::kDoorSys) {
    ExpectDropFileWrittenBack(run, SampleWrittenBack(), 58, 60);
  }
  EXPECT_FALSE(run.HasFile("door/VLMRCH.ERR"));
}

TEST_P(ConnectedLineEndTest, BbsClosingTheConnectionIsAHangUp) {
  DoorRun run;
  BbsPort bbs(GetParam(), run);
  Prepare(run, Drop::kDoorSys);
  run.SetEnv("VELMARCH_COM1", bbs.Line());
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(bbs.Accept(kScreenWait));
  ASSERT_TRUE(bbs.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  bbs.Close();
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  ExpectDropFileWrittenBack(run, SampleWrittenBack(), 58, 60);
  EXPECT_FALSE(run.HasFile("door/VLMRCH.ERR"));
}

// Nobody at the socket, or no socket there: the error a line that cannot
// be opened gives ("Device unavailable"), one line in the log, the same in
// words on standard error, exit 0.
TEST_P(ConnectedLineEndTest, RefusedConnectionIsLoggedAsAnUnavailableDevice) {
  for (bool gone : {false, true}) {
    if (gone && GetParam() == Family::kTcp) continue;  // a port is just shut
    SCOPED_TRACE(gone ? "no socket there" : "nobody listening");
    DoorRun run;
    BbsPort bbs(GetParam(), run);
    Prepare(run, Drop::kDoorSys);
    std::string line = gone ? bbs.Gone() : bbs.Refused();
    run.SetEnv("VELMARCH_COM1", line);
    ASSERT_TRUE(run.Start());
    EXPECT_EQ(run.WaitExit(kExitWait), 0);
    const std::regex logged(
        "Velmarch: ERROR #  68  in Line (-?[0-9]+)  ON [0-9]{2}-[0-9]{2}-"
        "[0-9]{4} AT [0-9]{2}:[0-9]{2}:[0-9]{2}\r\n");
    std::string log = run.ReadFile("door/VLMRCH.ERR");
    std::smatch at;
    ASSERT_TRUE(std::regex_match(log, at, logged)) << Escaped(log);
    EXPECT_EQ(run.ReadFile("door-output.txt"),
              "quorvane: cannot open the caller's line COM1 (" + line +
                  "): no such device, or it cannot be reached (error 68 at "
                  "line " +
                  at[1].str() + ")\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ConnectedLineTest,
    testing::Combine(testing::Values(Family::kTcp, Family::kUnix),
                     testing::Values(Drop::kDoorSys, Drop::kDoor32NoHandle)),
    [](const testing::TestParamInfo<VisitCase>& info) {
      return std::string(Name(std::get<0>(info.param))) +
             (std::get<1>(info.param) == Drop::kDoorSys ? "DoorSys"
                                                        : "Door32NoHandle");
    });
INSTANTIATE_TEST_SUITE_P(Lines, ConnectedLineEndTest,
                         testing::Values(Family::kTcp, Family::kUnix),
                         [](const testing::TestParamInfo<Family>& info) {
                           return std::string(Name(info.param));
                         });

}  // namespace
}  // namespace e2e
