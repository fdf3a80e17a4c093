#ifndef QUORVANE_PLATFORM_HANGUP_POSIX_H_
#define QUORVANE_PLATFORM_HANGUP_POSIX_H_

#include <poll.h>

// The hang-up signals and the one wait they always wake. This room defines
// InstallHangupSignals (declared with the carrier-loss event in line.h): the
// signals that raise the event, those the door ignores, and the terminal
// guard's crash handlers installed beside them. It opens no line and keeps
// no terminal of its own.

namespace platform {

// poll(2) on `fds` for at most `timeout_ms` (-1: no limit) that SIGHUP and
// SIGTERM always wake: one that lands while the call is on its way in, or
// any carrier-loss event raised since the previous call of this routine
// returned, makes it return at once (-1, errno EINTR). Every wait of the
// door for input or for room to send goes through here.
int PollWakingOnHangup(struct pollfd* fds, nfds_t n, int timeout_ms);

}  // namespace platform

#endif  // QUORVANE_PLATFORM_HANGUP_POSIX_H_
