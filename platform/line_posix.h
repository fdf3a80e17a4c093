#ifndef QUORVANE_PLATFORM_LINE_POSIX_H_
#define QUORVANE_PLATFORM_LINE_POSIX_H_

#include <memory>
#include <string>

#include "platform/hangup_posix.h"
#include "platform/line.h"
#include "platform/line_names_posix.h"

namespace platform {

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
// their file status flags (the driver sets O_NONBLOCK) are put back at Close.
// While the line is open its descriptors are registered with the terminal
// guard (terminal_guard_posix.h), so that a crash or an exit puts back their
// settings and flags as Close would.
//
// This file is the driver: raw mode, the ring buffer, the waits, XON/XOFF
// where the kernel does not do it, the held-send check. Which line a port
// names, and how each kind of name opens, is line_names_posix.h; the
// hang-up signals and the wait they wake, hangup_posix.h.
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
