#include "platform/system_posix.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/line.h"

namespace platform {
namespace {

using std::chrono::milliseconds;

struct PosixSystemTest : testing::Test {
  PosixSystemTest() {
    ClearCarrierEvent();
    EXPECT_EQ(0, pipe(fds));
  }
  ~PosixSystemTest() override {
    if (fds[0] >= 0) close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
    ClearCarrierEvent();
  }
  int fds[2] = {-1, -1};  // a key or line that has nothing to read
  PosixSystem system{0, nullptr};
};

TEST_F(PosixSystemTest, CommandTailIsTheArgumentsJoinedByBlanks) {
  struct {
    std::vector<const char*> argv;
    const char* tail;
  } cases[] = {
      {{"quorvane", "/bbs/doors/qrv.cfg", "/5"}, "/bbs/doors/qrv.cfg /5"},
      {{"quorvane", "LOCAL"}, "LOCAL"},
      {{"./build/quorvane"}, ""},
      {{}, ""},
      {{"quorvane", "a b", "c"}, "a b c"},
  };
  for (const auto& c : cases) {
    PosixSystem s(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(c.tail, s.CommandTail()) << "for \"" << c.tail << "\"";
  }
}

TEST_F(PosixSystemTest, GetEnvGivesTheValueOrEmpty) {
  setenv("QUORVANE_TEST_VAR", "C:\\PCB", 1);
  EXPECT_EQ("C:\\PCB", system.GetEnv("QUORVANE_TEST_VAR"));
  setenv("QUORVANE_TEST_VAR", "", 1);
  EXPECT_EQ("", system.GetEnv("QUORVANE_TEST_VAR"));
  unsetenv("QUORVANE_TEST_VAR");
  EXPECT_EQ("", system.GetEnv("QUORVANE_TEST_VAR"));
}

TEST_F(PosixSystemTest, VersionIsNewEnough) {
  int major = 0, minor = -1;
  system.Version(&major, &minor);
  EXPECT_EQ(7, major);
  EXPECT_EQ(10, minor);
}

// The wait also says whether the key descriptor was found with nothing to
// read: then nobody need look there before the next wait.
TEST_F(PosixSystemTest, WaitEndsWhenInputWaitsOnEitherDescriptor) {
  int ready[2], quiet[2];
  ASSERT_EQ(0, pipe(ready));
  ASSERT_EQ(0, pipe(quiet));
  ASSERT_EQ(1, write(ready[1], "k", 1));
  struct {
    const char* name;
    int line_fd, key_fd;
    double seconds;
    bool key_may_hold;
  } cases[] = {
      {"line", ready[0], quiet[0], 60, false},
      {"key", fds[0], ready[0], 60, true},
      {"key, no line", -1, ready[0], 60, true},
      {"line, no key", ready[0], -1, 60, true},
      {"nothing, till the time is up", fds[0], quiet[0], 0.01, false},
  };
  for (const auto& c : cases) {
    auto wait = std::async(std::launch::async, [&] {
      return system.WaitForInput(c.line_fd, c.key_fd, c.seconds);
    });
    EXPECT_EQ(std::future_status::ready,
              wait.wait_for(std::chrono::seconds(30)))
        << c.name;
    if (wait.wait_for(milliseconds(0)) != std::future_status::ready) {
      ASSERT_EQ(1, write(fds[1], "x", 1));  // free the waiter
    }
    EXPECT_EQ(c.key_may_hold, wait.get()) << c.name;
  }
  close(quiet[0]);
  close(quiet[1]);
  char k;
  EXPECT_EQ(1, read(ready[0], &k, 1)) << "the wait read the input";
  close(ready[0]);
  close(ready[1]);
}

TEST_F(PosixSystemTest, HangupOfTheOtherEndEndsTheWait) {
  close(fds[1]);
  fds[1] = -1;
  auto wait = std::async(std::launch::async,
                         [&] { system.WaitForInput(fds[0], -1, 60); });
  EXPECT_EQ(std::future_status::ready, wait.wait_for(std::chrono::seconds(30)));
}

TEST_F(PosixSystemTest, WaitLastsTheTimeGivenWhenNothingComes) {
  // poll never wakes before its time-out; a fraction of a millisecond is
  // waited in full.
  struct {
    double seconds;
    int at_least_us;
  } cases[] = {{0.02, 20000}, {0.0205, 20500}, {0.0001, 100}, {0, 0}, {-1, 0}};
  for (const auto& c : cases) {
    auto start = std::chrono::steady_clock::now();
    system.WaitForInput(fds[0], -1, c.seconds);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::microseconds(c.at_least_us))
        << c.seconds << " s";
  }
}

// A waiter on its own thread, with a descriptor that never becomes ready
// unless the test writes to it.
class BackgroundWait {
 public:
  BackgroundWait(PosixSystem* system, int fd)
      : thread_([this, system, fd] {
          system->WaitForInput(fd, -1, 60);
          done_.set_value();
        }) {}
  ~BackgroundWait() { thread_.join(); }
  bool FinishesWithin(milliseconds ms) {
    return finished_.wait_for(ms) == std::future_status::ready;
  }
  pthread_t Handle() { return thread_.native_handle(); }

 private:
  std::promise<void> done_;
  std::future<void> finished_ = done_.get_future();
  std::thread thread_;
};

void Ignore(int) {}

// Dispositions of the signals a test changes, put back when it ends.
class SavedSignals {
 public:
  SavedSignals() {
    for (int i = 0; i < 4; ++i) sigaction(kSignals[i], nullptr, &saved_[i]);
  }
  ~SavedSignals() {
    for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  }

 private:
  static constexpr int kSignals[4] = {SIGHUP, SIGTERM, SIGPIPE, SIGUSR1};
  struct sigaction saved_[4];
};

TEST_F(PosixSystemTest, SignalEndsTheWaitOnlyWhenItRaisedTheCarrierEvent) {
  SavedSignals saved;
  InstallHangupSignals();
  struct sigaction other = {};
  other.sa_handler = Ignore;  // interrupts the wait, raises nothing
  sigemptyset(&other.sa_mask);
  sigaction(SIGUSR1, &other, nullptr);

  {
    BackgroundWait wait(&system, fds[0]);
    for (int i = 0; i < 5; ++i) {
      pthread_kill(wait.Handle(), SIGUSR1);
      EXPECT_FALSE(wait.FinishesWithin(milliseconds(20))) << "signal " << i;
    }
    ASSERT_EQ(1, write(fds[1], "x", 1));
    EXPECT_TRUE(wait.FinishesWithin(milliseconds(30000)));
    char x;
    ASSERT_EQ(1, read(fds[0], &x, 1));
  }
  {
    // A signal that comes before the waiter is in poll raises the event but
    // interrupts nothing; the next one finds it waiting.
    BackgroundWait wait(&system, fds[0]);
    bool finished = false;
    for (int i = 0; i < 1000 && !finished; ++i) {
      pthread_kill(wait.Handle(), SIGTERM);
      finished = wait.FinishesWithin(milliseconds(50));
    }
    EXPECT_TRUE(finished);
    EXPECT_TRUE(CarrierEventRaised());
    if (!finished) {
      ASSERT_EQ(1, write(fds[1], "x", 1));  // free the waiter
    }
  }
}

// The sysop's log line goes to standard error, never to the caller: not
// when standard error is the open line, nor, before the line is known,
// when it is standard input where the caller of an unset COM1 is.
TEST_F(PosixSystemTest, LogLineKeepsClearOfTheCallersLine) {
  int caller[2], log[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, caller), 0);
  ASSERT_EQ(pipe(log), 0);
  fcntl(caller[0], F_SETFL, O_NONBLOCK);
  fcntl(log[0], F_SETFL, O_NONBLOCK);
  int saved_in = dup(0), saved_err = dup(2);
  struct {
    const char* name;
    int err;      // what standard error is
    int line_fd;  // what the door says of the line
    const char* com1;  // nullptr: unset
    bool written;
  } cases[] = {
      {"a log of its own", log[1], -1, nullptr, true},
      {"the open line", caller[1], 0, nullptr, false},
      {"no line known, COM1 unset", caller[1], System::kLineNotKnown, nullptr,
       false},
      {"no line known, COM1 named", caller[1], System::kLineNotKnown,
       "/dev/ttyS0", true},
      {"no line at all (LOCAL)", caller[1], -1, nullptr, true},
  };
  for (const auto& c : cases) {
    if (c.com1 == nullptr) {
      unsetenv("VELMARCH_COM1");
    } else {
      setenv("VELMARCH_COM1", c.com1, 1);
    }
    dup2(caller[1], 0);
    dup2(c.err, 2);
    system.LogLine("quorvane: a line", c.line_fd);
    dup2(saved_err, 2);
    dup2(saved_in, 0);
    char buf[64];
    ssize_t n = read(c.err == log[1] ? log[0] : caller[0], buf, sizeof buf);
    EXPECT_EQ(n > 0 ? std::string(buf, static_cast<size_t>(n)) : "",
              c.written ? "quorvane: a line\n" : "")
        << c.name;
  }
  unsetenv("VELMARCH_COM1");
  for (int fd : {caller[0], caller[1], log[0], log[1], saved_in, saved_err}) {
    close(fd);
  }
}

}  // namespace
}  // namespace platform
