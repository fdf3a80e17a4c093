#include "platform/system_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>

#include "platform/device_posix.h"
#include "platform/line.h"
#include "platform/line_posix.h"

namespace platform {

namespace {

constexpr int64_t kNsPerMs = 1000000;

int64_t MonotonicNs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 * kNsPerMs + ts.tv_nsec;
}

}  // namespace

PosixSystem::PosixSystem(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail_ += ' ';
    tail_ += argv[i];
  }
}

std::string PosixSystem::GetEnv(const std::string& name) {
  const char* value = getenv(name.c_str());
  return value == nullptr ? "" : value;
}

void PosixSystem::Version(int* major, int* minor) {
  *major = 7;
  *minor = 10;
}

bool PosixSystem::StandardInputIsLine() {
  return platform::StandardInputIsLine();
}

void PosixSystem::LogLine(const std::string& line, int line_fd) {
  DeviceIdentity err = IdentityOfDescriptor(2);
  if (!err.known) return;
  if (line_fd == kLineNotKnown) {
    bool maybe = GetEnv("VELMARCH_COM1").empty() && StandardInputIsLine();
    line_fd = maybe ? 0 : -1;
  }
  for (int fd : {line_fd, line_fd == 0 ? 1 : -1}) {
    if (fd >= 0 && MaybeSame(err, IdentityOfDescriptor(fd))) return;
  }
  std::string text = line + "\n";
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(2, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

bool PosixSystem::WaitForInput(int line_fd, int key_fd, double seconds) {
  if (!(seconds > 0)) return true;
  // The small allowance keeps 0.3 s from becoming 301 ms.
  double ms = std::ceil(seconds * 1000 - 1e-6);
  int64_t wait_ms = ms >= INT_MAX ? INT_MAX : static_cast<int64_t>(ms);
  if (wait_ms < 1) wait_ms = 1;

  struct pollfd fds[2];
  nfds_t n = 0;
  if (line_fd >= 0) fds[n++] = {line_fd, POLLIN, 0};
  struct pollfd* key = nullptr;
  if (key_fd >= 0) {
    key = &fds[n];
    fds[n++] = {key_fd, POLLIN, 0};
  }

  int64_t deadline = MonotonicNs() + wait_ms * kNsPerMs;
  for (;;) {
    // A hang-up signal that came since the previous wait (after the door's
    // last carrier check, say) wakes this one at once.
    // Only a wait that ran its course or was woken by a descriptor knows
    // what the key descriptor holds.
    if (PollWakingOnHangup(fds, n, static_cast<int>(wait_ms)) >= 0)
      return key == nullptr || key->revents != 0;
    if (errno != EINTR || CarrierEventRaised()) return true;
    int64_t left = deadline - MonotonicNs();
    if (left <= 0) return true;
    wait_ms = (left + kNsPerMs - 1) / kNsPerMs;
  }
}

}  // namespace platform
