// A line the door connects to: VELMARCH_COM1=tcp:HOST:PORT names a port the
// BBS opened for the door, here a listener on the loopback. The connection
// is the caller's line, raw (the BBS speaks telnet to the caller itself):
// the visit plays over it byte for byte, the BBS closing its side is a
// hang-up, and a port that refuses the connection is a line that cannot be
// opened, logged in VLMRCH.ERR.

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "testing/loopback_listener.h"
#include "tests/door_harness.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kScreenWait = 15;
constexpr double kExitWait = 15;

// The BBS's side: a loopback listener and the connection it takes. Every
// cursor position request that arrives is answered as an ANSI terminal
// behind the BBS would.
class BbsPort {
 public:
  BbsPort() {
    listener_ = ListenOnLoopback(&port_);
    if (listener_ < 0) ADD_FAILURE() << "listener: " << strerror(errno);
  }
  ~BbsPort() {
    Close();
    if (listener_ >= 0) close(listener_);
  }

  std::string Line() const {
    return "tcp:127.0.0.1:" + std::to_string(port_);
  }
  // A port nobody listens on any more.
  std::string Refused() {
    close(listener_);
    listener_ = -1;
    return Line();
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

  int listener_ = -1;
  int conn_ = -1;
  int port_ = 0;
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

struct TcpLineTest : E2eTest, testing::WithParamInterface<Drop> {};
struct TcpLineEndTest : E2eTest {};

TEST_P(TcpLineTest, VisitPlaysRawOverTheConnection) {
  DoorRun run;
  BbsPort bbs;
  Prepare(run, GetParam());
  run.SetEnv("VELMARCH_COM1", bbs.Line());
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(bbs.Accept(kScreenWait));
  ASSERT_TRUE(bbs.ReadUntil(" " CURSOR_REQUEST, kScreenWait));
  ASSERT_TRUE(bbs.ReadUntil(ScreenSent(run, kTitle), kScreenWait));
  ASSERT_TRUE(bbs.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  bbs.Send("2");
  ASSERT_TRUE(bbs.ReadUntil(MenuKeyEcho('2') + CLEAR_BLACK + AnsiGoodbye(),
                            kScreenWait));
  EXPECT_TRUE(bbs.ReadToEnd(kExitWait)) << "the door kept the connection";
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  // Raw: no telnet negotiation reaches the BBS's pipe.
  EXPECT_EQ(bbs.Received().find('\xff'), std::string::npos)
      << Escaped(bbs.Received().substr(0, 40));
  if (GetParam() == Drop::kDoorSys) {
    ExpectDropFileWrittenBack(run, SampleWrittenBack(), 58, 60);
  }
  EXPECT_FALSE(run.HasFile("door/VLMRCH.ERR"));
}

TEST_F(TcpLineEndTest, BbsClosingTheConnectionIsAHangUp) {
  DoorRun run;
  BbsPort bbs;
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

// Nobody at the port: the error a line that cannot be opened gives
// ("Device unavailable"), one line in the log, exit 0.
TEST_F(TcpLineEndTest, RefusedConnectionIsLoggedAsAnUnavailableDevice) {
  DoorRun run;
  BbsPort bbs;
  Prepare(run, Drop::kDoorSys);
  run.SetEnv("VELMARCH_COM1", bbs.Refused());
  ASSERT_TRUE(run.Start());
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  const std::regex line(
      "Velmarch: ERROR #  68  in Line -?[0-9]+  ON [0-9]{2}-[0-9]{2}-[0-9]{4} "
      "AT [0-9]{2}:[0-9]{2}:[0-9]{2}\r\n");
  std::string log = run.ReadFile("door/VLMRCH.ERR");
  EXPECT_TRUE(std::regex_match(log, line)) << Escaped(log);
}

INSTANTIATE_TEST_SUITE_P(Drops, TcpLineTest,
                         testing::Values(Drop::kDoorSys,
                                         Drop::kDoor32NoHandle),
                         [](const testing::TestParamInfo<Drop>& info) {
                           return std::string(info.param == Drop::kDoorSys
                                                  ? "DoorSys"
                                                  : "Door32NoHandle");
                         });

}  // namespace
}  // namespace e2e
