#ifndef QUORVANE_PLATFORM_LINE_POSIX_H_
#define QUORVANE_PLATFORM_LINE_POSIX_H_

#include <poll.h>

#include <memory>
#include <string>

#include "platform/line.h"

namespace platform {

// The descriptor number of an "fd:N" line's digits (at most nine, nothing
// but digits); false for anything else.
bool ParseDescriptor(const std::string& digits, int* fd);

// True when standard input is a terminal, a socket or a pipe and standard
// output is open: where a BBS that runs a door on its standard input and
// output puts the caller.
bool StandardInputIsLine();

// The line COMn (n = `port`) is when VELMARCH_COMn is not set: "stdio" when
// StandardInputIsLine(), else "/dev/ttyS(n-1)".
std::string DefaultLineForPort(int port);

// What VELMARCH_COMn names for `port` (n = port): the variable's value when
// it is set and not empty ("stdio", "fd:N", "tcp:HOST:PORT", "unix:PATH" or
// a device path), else DefaultLineForPort(port).
std::string LineNameForPort(int port);

// poll(2) on `fds` for at most `timeout_ms` (-1: no limit) that SIGHUP and
// SIGTERM always wake: one that lands while the call is on its way in, or
// any carrier-loss event raised since the previous call of this routine
// returned, makes it return at once (-1, errno EINTR). Every wait of the
// door for input or for room to send goes through here.
int PollWakingOnHangup(struct pollfd* fds, nfds_t n, int timeout_ms);

// The caller's line on Linux.
//
// A tty (a serial port or a pseudo-terminal, named by path, or found on
// stdio or an inherited descriptor) is put in raw mode with the speed and
// the parity the BBS left, 8 data bits, HUPCL cleared, CLOCAL on, RTS/CTS
// and XON/XOFF flow control; the settings found are put back at Close (with
// HUPCL still clear, so DTR never drops). A serial port's carrier is read
// from its modem lines; on every other line (pseudo-terminal, socket, pipe)
// the carrier is the line being up, and EOF, EIO, a reset or a hang-up seen
// by poll is carrier loss. Where the kernel does not handle XON/XOFF (a line
// that is not a tty) the driver does: a received 19 pauses sending, 17
// resumes it, and neither is delivered.
//
// Descriptors the door did not open itself (stdio, fd:N) are never closed;
// their file status flags (the driver sets O_NONBLOCK) are put back at Close
// and, should the door crash, by the crash handlers of InstallHangupSignals.
//
// "tcp:HOST:PORT" connects to a port the BBS opened for the door (HOST a
// name or a numeric address, an IPv6 one in brackets) and takes the
// connection as a raw line: the BBS speaks telnet to the caller itself. Its
// carrier is the connection being up; the peer closing it is a hang-up. A
// refused connection, an unknown host or no answer within 10 seconds fails
// the Open.
//
// "unix:PATH" connects the same way to a UNIX stream socket the BBS listens
// on: raw, closed by the door, its carrier the connection. While the
// listener's queue is full the connection is tried again, within the same
// 10 seconds (a hang-up signal ends the wait); no socket at PATH, nobody
// listening or no place in time fails the Open (ENXIO), as does a PATH
// empty or too long for a socket's address (EINVAL).
//
// Received bytes are read without waiting into a 4 KiB buffer whenever the
// door tests, reads or sends; bytes beyond it are dropped as an overrun.
//
// A telnet line (Redirect with `telnet`) speaks as VELMARCH_TELNET says
// (TelnetMode): by default it keeps the caller's telnet commands from the
// door, answers them (TelnetFilter, taking the connection as negotiated
// already) and doubles every 255 it sends, but sends nothing of its own;
// "negotiate" also sends IAC WILL ECHO and IAC WILL SGA when the line first
// opens; "raw" makes it a raw line.
//
// A send held by XOFF or by a peer that does not read asks the hold check
// (SetHoldCheck) before each wait, and wakes at once for a hang-up signal.
//
// One thread at a time; only the carrier-loss event may be raised from a
// signal handler meanwhile (Send gives up at once when it is raised).
class PosixLine : public Line {
 public:
  PosixLine();
  ~PosixLine() override;  // Closes the line if still open.
  PosixLine(const PosixLine&) = delete;
  PosixLine& operator=(const PosixLine&) = delete;

  // Port 0 is the null port unless a line is redirected (Redirect), which
  // every port then opens. Otherwise the line LineNameForPort(port) names;
  // a line already open is closed first. Returns false with errno set when
  // the device cannot be opened, the descriptor is not open (EBADF), the
  // "fd:" value is not a number (EINVAL), a "tcp:" or "unix:" connection
  // is not made (EINVAL for a malformed name, else ENXIO) or the port is
  // negative (EINVAL).
  bool Open(int port) override;
  void Redirect(const std::string& name, bool telnet) override;
  std::string NameOf(int port) const override;
  void Close() override;
  // Keeps the descriptors open and in the door's mode; an Open of another
  // line closes the parked one first.
  void Park() override;
  // Discards the buffer and what the kernel holds unread.
  void FlushInput() override;
  bool CharReady() override;
  int ReadChar() override;
  // Does not raise the carrier-loss event.
  bool CarrierLost() override;
  // Returns at once, the rest dropped, while the carrier-loss event is
  // raised. A line that is only waiting for room or for XON is looked at
  // four times a second for a lost carrier or a raised event.
  void Send(const std::string& bytes) override;
  void SetHoldCheck(HoldCheck check) override;
  int PollFd() const override;
  bool NeedsCarrierPolling() const override;

 private:
  class Driver;
  std::unique_ptr<Driver> driver_;
};

}  // namespace platform

#endif  // QUORVANE_PLATFORM_LINE_POSIX_H_
