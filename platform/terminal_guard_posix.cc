#include "platform/terminal_guard_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace platform {

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kCrashCount = sizeof kCrashSignals / sizeof kCrashSignals[0];
constexpr int kSlots = 8;
constexpr size_t kMostReset = 256;

// One registered descriptor. Written only while its fd is -1; the fd is
// published last, and a handler that puts it back sets it to -1 first.
struct Slot {
  volatile sig_atomic_t fd = -1;
  unsigned long order = 0;  // registrations are put back newest first
  bool has_mode = false;
  struct termios mode = {};
  char reset[kMostReset];
  size_t reset_len = 0;
  bool restore_flags = false;
  int status_flags = 0;
  void (*tidy)() = nullptr;
};
Slot g_slots[kSlots];
unsigned long g_registrations = 0;

struct sigaction g_old_crash[kCrashCount];
bool g_exit_hooks = false;
std::terminate_handler g_old_terminate = nullptr;

// The newest registration still standing, or nullptr.
Slot* Newest() {
  Slot* newest = nullptr;
  for (Slot& s : g_slots)
    if (s.fd >= 0 && (newest == nullptr || s.order > newest->order))
      newest = &s;
  return newest;
}

// Puts back what `s` holds and frees it. Only async-signal-safe calls.
void PutBack(Slot* s) {
  int fd = s->fd;
  if (fd < 0) return;
  s->fd = -1;
  if (s->reset_len > 0 && write(fd, s->reset, s->reset_len) < 0) {
    // Nothing more can be done for the terminal.
  }
  if (s->has_mode) tcsetattr(fd, TCSANOW, &s->mode);
  if (s->restore_flags) fcntl(fd, F_SETFL, s->status_flags);
}

void OnCrash(int sig, siginfo_t* info, void*) {
  for (Slot* s = Newest(); s != nullptr; s = Newest()) PutBack(s);
  for (int i = 0; i < kCrashCount; ++i) {
    if (kCrashSignals[i] == sig) sigaction(sig, &g_old_crash[i], nullptr);
  }
  // A fault comes back at the same instruction, now to the old action; a
  // signal that was sent is sent again.
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

// Runs each standing registration's tidy routine, the newest first; with
// `put_back`, puts back those that have none.
void Tidy(bool put_back) {
  unsigned long below = ~0UL;
  for (;;) {
    Slot* next = nullptr;
    for (Slot& s : g_slots)
      if (s.fd >= 0 && s.order < below &&
          (next == nullptr || s.order > next->order))
        next = &s;
    if (next == nullptr) return;
    below = next->order;
    if (next->tidy != nullptr)
      next->tidy();
    else if (put_back)
      PutBack(next);
  }
}

void OnTerminate() {
  Tidy(false);
  if (g_old_terminate) g_old_terminate();
  std::abort();
}

void OnExit() { Tidy(true); }

}  // namespace

void InstallTerminalGuard() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = OnCrash;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < kCrashCount; ++i) {
    struct sigaction old;
    sigaction(kCrashSignals[i], &sa, &old);
    // Installed twice, the handler must not take itself for the old action.
    bool ours = (old.sa_flags & SA_SIGINFO) && old.sa_sigaction == OnCrash;
    if (!ours) g_old_crash[i] = old;
  }
  if (g_exit_hooks) return;
  g_exit_hooks = true;
  std::atexit(OnExit);
  g_old_terminate = std::set_terminate(OnTerminate);
}

int GuardTerminal(const GuardedTerminal& terminal) {
  InstallTerminalGuard();
  if (terminal.fd < 0) return -1;
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = g_slots[i];
    if (s.fd >= 0) continue;
    s.order = ++g_registrations;
    s.has_mode = terminal.mode != nullptr;
    if (s.has_mode) s.mode = *terminal.mode;
    s.reset_len = std::min(terminal.reset.size(), sizeof s.reset);
    std::memcpy(s.reset, terminal.reset.data(), s.reset_len);
    s.restore_flags = terminal.restore_flags;
    s.status_flags = terminal.status_flags;
    s.tidy = terminal.tidy;
    s.fd = terminal.fd;
    return i;
  }
  return -1;
}

void UnguardTerminal(int handle) {
  if (handle >= 0 && handle < kSlots) g_slots[handle].fd = -1;
}

}  // namespace platform
