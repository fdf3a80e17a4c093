#include <gtest/gtest.h>

#include <string>

#include "platform/line_posix.h"
#include "testing/posix_line_test.h"

namespace platform {
namespace {

TEST_F(PosixLineTest, HangupSignalsRaiseTheCarrierEvent) {
  SavedSignals saved;
  InstallHangupSignals();
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    ClearCarrierEvent();
    raise(sig);
    EXPECT_TRUE(CarrierEventRaised());
    ClearCarrierEvent();
    EXPECT_FALSE(CarrierEventRaised());

    struct sigaction now;
    sigaction(sig, nullptr, &now);
    EXPECT_EQ(0, now.sa_flags & SA_RESTART);
  }
  struct sigaction pipe;
  sigaction(SIGPIPE, nullptr, &pipe);
  EXPECT_EQ(SIG_IGN, pipe.sa_handler);
}

// A SIGTERM that lands after the door's last look at the event and before
// its wait: the wait returns at once, not after its 30 seconds or more; the
// next wait waits again (no busy loop).
TEST_F(PosixLineTest, HangupSignalJustBeforeTheWaitWakesIt) {
  SavedSignals saved;
  InstallHangupSignals();
  int pipe_fds[2];
  ASSERT_EQ(0, pipe(pipe_fds));
  PosixSystem system(0, nullptr);
  struct pollfd quiet = {pipe_fds[0], POLLIN, 0};
  PollWakingOnHangup(&quiet, 1, 0);  // the events so far are seen

  raise(SIGTERM);
  auto wait = std::async(std::launch::async, [&] {
    system.WaitForInput(pipe_fds[0], -1, 3600);
  });
  EXPECT_EQ(std::future_status::ready,
            wait.wait_for(milliseconds(kPatienceMs)));
  if (wait.wait_for(milliseconds(0)) != std::future_status::ready) {
    WriteAll(pipe_fds[1], "x");  // frees the wait
  }
  wait.get();
  EXPECT_EQ(0, PollWakingOnHangup(&quiet, 1, 10));
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST_F(PosixLineTest, TerminalSignalsNeverStopOrEndTheDoor) {
  SavedSignals saved;
  InstallHangupSignals();
  for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU}) {
    struct sigaction now;
    sigaction(sig, nullptr, &now);
    EXPECT_EQ(SIG_IGN, now.sa_handler) << strsignal(sig);
  }
}
}  // namespace
}  // namespace platform
