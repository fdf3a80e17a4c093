#ifndef QUORVANE_PLATFORM_TERMINAL_GUARD_POSIX_H_
#define QUORVANE_PLATFORM_TERMINAL_GUARD_POSIX_H_

#include <string>

struct termios;

namespace platform {

// The one owner of "give back every terminal the door changed". The sysop's
// console and the caller's line register each descriptor whose modes (or
// file status flags) they changed, with what puts it back, and unregister it
// when they have put it back themselves. Every way out of the process that
// skips their own release gives back what is still registered:
//
// - a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT; the one table of them
//   is the guard's): in the handler, with async-signal-safe calls only, each
//   registered descriptor, the newest first, gets its reset string, its
//   terminal settings (TCSANOW) and its file status flags back; then the
//   signal's previous action is put back and the signal takes its course
//   there (a fault comes back at the same instruction, a signal that was sent
//   is sent again);
// - std::terminate: each registered descriptor's tidy routine (if it has
//   one) runs, then the previous terminate handler, then abort (which is a
//   crash as above);
// - exit (and the return from main): each registered descriptor's tidy
//   routine, or, for one without, the restore a crash would do.
//
// SIGXFSZ is not among the crash signals: the door ignores it (see
// InstallHangupSignals), so that a file at the size limit fails its write
// with EFBIG, a run-time failure that ends the session through its one
// failure path and the return from main, where the owners release their
// terminals and the exit hook above catches what they missed.
//
// One thread at a time registers and unregisters; the handlers may run
// meanwhile (a registration is published whole, its descriptor last).

// What puts back one descriptor. Copied at registration.
struct GuardedTerminal {
  int fd = -1;
  // The terminal settings to put back; nullptr leaves them alone.
  const struct termios* mode = nullptr;
  // Bytes written to `fd` before the settings (at most 256 are kept): the
  // terminal's own sequences that end its special modes.
  std::string reset;
  // The file status flags (F_SETFL) to put back, when `restore_flags`: a
  // descriptor the door did not open, on which it set O_NONBLOCK.
  bool restore_flags = false;
  int status_flags = 0;
  // At exit and std::terminate, called in place of the restore above (never
  // from a signal handler); it may use libraries that are not signal-safe.
  void (*tidy)() = nullptr;
};

// Installs the crash handlers (where another action has replaced them, again;
// the handler never takes itself for the previous action) and, the first time,
// the exit and terminate hooks. Registering a terminal does this too.
void InstallTerminalGuard();

// Registers `terminal`; returns its handle for UnguardTerminal, or -1 (the
// terminal left unguarded) when the table of eight is full.
int GuardTerminal(const GuardedTerminal& terminal);

// Forgets the registration `handle` (-1: nothing); the caller has put the
// terminal back, or is about to.
void UnguardTerminal(int handle);

}  // namespace platform

#endif  // QUORVANE_PLATFORM_TERMINAL_GUARD_POSIX_H_
