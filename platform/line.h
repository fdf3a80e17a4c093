#ifndef QUORVANE_PLATFORM_LINE_H_
#define QUORVANE_PLATFORM_LINE_H_

#include <string>

namespace platform {

// The caller's line: a serial port, a pseudo-terminal, standard input and
// output, or a descriptor the BBS left open. The door talks to it only
// through these operations. Abstract so that tests can use FakeLine.
//
// Port numbers: COMn is the line named by the environment variable
// VELMARCH_COMn (a device path, "stdio", "fd:N", "tcp:HOST:PORT" or
// "unix:PATH"); when that is unset, standard input and output if standard
// input is a terminal, a socket or a pipe, else /dev/ttyS(n-1). Port 0 is
// the null port: sends do nothing, reads and tests give 0.
class Line {
 public:
  // Asked by a send the line holds (an XOFF from the caller, or a peer that
  // stops reading) before each of its waits, at least once a second: true
  // gives the send up, the rest of its bytes dropped.
  using HoldCheck = bool (*)();

  virtual ~Line() = default;

  // Takes the line: raw mode, the speed and character format left as the BBS
  // set them, HUPCL cleared, flow control (XON/XOFF and CTS/RTS) on. Returns
  // false (with errno set) when the line cannot be opened.
  virtual bool Open(int port) = 0;
  // From now on every Open of a port, the null port 0 included, takes the
  // line `name` (a device path, "stdio", "fd:N", "tcp:HOST:PORT" or
  // "unix:PATH") whatever VELMARCH_COMn says. `telnet` marks it as a
  // caller's telnet socket that the BBS hands over, which speaks telnet as
  // VELMARCH_TELNET says (read here): by default the door answers the
  // caller's client but starts no negotiation; "negotiate" has it offer its
  // options first, "raw" speaks no telnet at all.
  virtual void Redirect(const std::string& name, bool telnet) = 0;
  // The name of the line an Open of `port` takes, as it would be opened
  // (a device path, "stdio", "fd:N", "tcp:HOST:PORT", "unix:PATH"); "" for
  // the null port.
  virtual std::string NameOf(int port) const = 0;
  // Restores the settings found at Open and lets the line go without
  // dropping DTR; stdio and inherited descriptors stay open for the BBS.
  virtual void Close() = 0;
  // Lets the line go for a moment (the idle refresh): nothing is sent or
  // read until the next Open, but the line keeps the door's raw mode (no
  // signal keys, no echo) and stays connected. The next Open of the same
  // line takes it back as it is; Close puts back the settings first found.
  virtual void Park() = 0;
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
  // goes meanwhile the rest is dropped and the carrier-loss event raised;
  // when the carrier-loss event is raised (a signal) or the hold check
  // gives up, the rest is dropped.
  virtual void Send(const std::string& bytes) = 0;
  // Installs the hold check (nullptr: none; a held send then waits until
  // the carrier goes or the carrier-loss event is raised).
  virtual void SetHoldCheck(HoldCheck check) = 0;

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

// How many times the carrier-loss event has been raised since the program
// began (never reset): a wait compares it to learn whether an event came
// since it last woke.
unsigned long CarrierEventCount();

// Makes SIGHUP and SIGTERM raise the carrier-loss event (without ending the
// process) and ignores SIGPIPE. The caller's terminal never stops or ends
// the door: SIGINT, SIGQUIT, SIGTSTP, SIGTTIN and SIGTTOU are ignored (the
// sysop's shell gets them back as default). A crash (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT) first puts back the settings and file status
// flags of the caller's line as the door found them, then takes its course.
void InstallHangupSignals();

}  // namespace platform

#endif  // QUORVANE_PLATFORM_LINE_H_
