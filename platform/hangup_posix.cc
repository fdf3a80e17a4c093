#include "platform/hangup_posix.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>

#include "platform/line.h"
#include "platform/terminal_guard_posix.h"

namespace platform {

namespace {

// The wait routines' view of the carrier-loss events: the count when one of
// them last returned.
unsigned long g_events_seen = 0;

void OnHangupSignal(int) { RaiseCarrierEvent(); }

}  // namespace

int PollWakingOnHangup(struct pollfd* fds, nfds_t n, int timeout_ms) {
  sigset_t hangups, old;
  sigemptyset(&hangups);
  sigaddset(&hangups, SIGHUP);
  sigaddset(&hangups, SIGTERM);
  sigprocmask(SIG_BLOCK, &hangups, &old);
  // With the two blocked, an event is either counted already or will
  // interrupt ppoll, which unblocks them only while it waits.
  int r;
  if (CarrierEventCount() != g_events_seen) {
    errno = EINTR;
    r = -1;
  } else {
    struct timespec limit;
    limit.tv_sec = timeout_ms / 1000;
    limit.tv_nsec = static_cast<long>(timeout_ms % 1000) * 1000000L;
    r = ppoll(fds, n, timeout_ms < 0 ? nullptr : &limit, &old);
  }
  int saved = errno;
  g_events_seen = CarrierEventCount();
  sigprocmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return r;
}

void InstallHangupSignals() {
  struct sigaction hangup = {};
  hangup.sa_handler = OnHangupSignal;
  sigemptyset(&hangup.sa_mask);
  sigaddset(&hangup.sa_mask, SIGHUP);
  sigaddset(&hangup.sa_mask, SIGTERM);
  hangup.sa_flags = 0;  // no SA_RESTART: a blocked wait sees EINTR
  sigaction(SIGHUP, &hangup, nullptr);
  sigaction(SIGTERM, &hangup, nullptr);

  // The terminal's signal keys and job control: a caller's Ctrl-C, Ctrl-\ or
  // Ctrl-Z on a line the BBS left in its normal mode, a read or a mode
  // change from a background process group. And a file that reaches the
  // size limit: the write fails with EFBIG, a run-time failure the door
  // reports like a full disk, instead of killing the door.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int sig :
       {SIGPIPE, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGXFSZ}) {
    sigaction(sig, &ignore, nullptr);
  }
  InstallTerminalGuard();
}

}  // namespace platform
