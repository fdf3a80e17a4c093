#ifndef QUORVANE_TERMINAL_PORT_H_
#define QUORVANE_TERMINAL_PORT_H_

#include <cstdint>
#include <string>

// The door's operations on the caller's line. In a local session no port is
// opened and they do nothing (sends are dropped, reads give 0).
//
// The caller's character set (Session.CallerCharset, read from
// VELMARCH_CHARSET at the first open) applies here: for a UTF-8 caller the
// sends carry the glyph bytes as UTF-8 and the reads give one key for each
// UTF-8 sequence typed (terminal/charset.h); otherwise every byte passes as
// it is.

// Opens COMn (`port`); irq_line, data_bits, parity and speed are accepted
// for the door's call (speed 0 keeps what the BBS left) and flow_control 3
// is XON/XOFF with CTS/RTS. A line that cannot be opened fails with
// "Device unavailable" (68) or the code of its errno.
void PortOpen(int16_t port, int16_t irq_line, int16_t data_bits,
              int16_t parity, int32_t speed, int16_t flow_control);
// Lets the line go without hanging up. Once the session is ending the
// line's settings are put back as the BBS left them; before that (the idle
// refresh) the line stays in the door's raw mode until PortOpen takes it
// again. A send the line holds (XOFF, a peer that reads nothing) asks the
// line's hold check, which start-up installs, whether to give up.
void PortClose();
void PortFlushInput();
int16_t PortCharReady();
int16_t PortReadChar();
int16_t PortCarrierLost();
void PortSend(const std::string& bytes);

#endif  // QUORVANE_TERMINAL_PORT_H_
