#ifndef QUORVANE_PLATFORM_LINE_H_
#define QUORVANE_PLATFORM_LINE_H_

#include <string>

namespace platform {

// The caller's line: a serial port, a pseudo-terminal, standard input and
// output, or a descriptor the BBS left open. The door talks to it only
// through these operations. Abstract so that tests can use FakeLine.
//
// Port numbers: COMn is the line named by the environment variable
// VELMARCH_COMn (a device path, "stdio" or "fd:N"), /dev/ttyS(n-1) when that
// is unset. Port 0 is the null port: sends do nothing, reads and tests give 0.
class Line {
 public:
  virtual ~Line() = default;

  // Takes the line: raw mode, the speed and character format left as the BBS
  // set them, HUPCL cleared, flow control (XON/XOFF and CTS/RTS) on. Returns
  // false (with errno set) when the line cannot be opened.
  virtual bool Open(int port) = 0;
  // From now on every Open of a port above 0 takes the line `name` (a
  // device path, "stdio" or "fd:N") whatever VELMARCH_COMn says; `telnet`
  // makes it speak telnet (for a caller's socket).
  virtual void Redirect(const std::string& name, bool telnet) = 0;
  // Restores the settings found at Open and lets the line go without
  // dropping DTR; stdio and inherited descriptors stay open for the BBS.
  virtual void Close() = 0;
  // Discards what has been received and not read.
  virtual void FlushInput() = 0;
  // True when a received byte waits. Finding the carrier gone raises the
  // carrier-loss event and gives false.
  virtual bool CharReady() = 0;
  // The next received byte, removed; 0 when none waits.
  virtual int ReadChar() = 0;
  // True when a line is open and its carrier (or connection) is gone.
  virtual bool CarrierLost() = 0;
  // Sends the bytes in order, waiting for room and for XON. When the carrier
  // goes meanwhile the rest is dropped and the carrier-loss event raised.
  virtual void Send(const std::string& bytes) = 0;

  // For the wait of line input: the descriptor to poll for input (-1 when
  // none), and whether the carrier can only be learnt by asking the modem
  // (a serial line, looked at once a second while waiting).
  virtual int PollFd() const = 0;
  virtual bool NeedsCarrierPolling() const = 0;
};

// The carrier-loss event: raised by the line driver and by SIGHUP or SIGTERM,
// acted on by the door at its check points. Safe to raise from a signal
// handler.
void RaiseCarrierEvent();
bool CarrierEventRaised();
void ClearCarrierEvent();

// Makes SIGHUP and SIGTERM raise the carrier-loss event (without ending the
// process) and ignores SIGPIPE.
void InstallHangupSignals();

}  // namespace platform

#endif  // QUORVANE_PLATFORM_LINE_H_
