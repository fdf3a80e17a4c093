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
// Discards what the caller has sent and not been read, a key held back by
// PortReadKey included.
void PortFlushInput();
int16_t PortCharReady();
int16_t PortReadChar();
// The next key from the caller as PortReadChar gives it, waiting for one
// until `deadline` on the steady clock (platform::Clock::Monotonic); -1 when
// none has come by then or the carrier-loss event is raised meanwhile.
int PortReadCharBy(double deadline);

// How long a terminal takes between the bytes of one escape sequence at
// most: it sends them together, so the next one is there at once or within
// a few milliseconds, even when the line delivers them in two reads.
constexpr double kSequenceGap = 0.05;
// The longest escape sequence that is still a key; a longer run of
// parameters is no key of any terminal.
constexpr int kMaxSequence = 32;

// The caller's next key for line input, 0 when none: as PortReadChar, except
// that an escape sequence from the caller's terminal (a function or cursor
// key) is one key that reads as 0 (nothing typed). A sequence is ESC "["
// followed by parameter and intermediate bytes (32-63) and a final byte
// (64-126), or ESC "O" and one byte (32-126), each byte arriving within
// kSequenceGap seconds of the one before. An ESC that nothing follows within
// that time is the key 27; an ESC followed by another key is 27, and that
// key (another ESC included) is read next. A sequence that breaks off is
// dropped as well: past kMaxSequence bytes, when its next byte does not come
// within the gap, or at a byte that cannot be part of it (a control, DEL, a
// character above 127), which is then read as the key it is. May wait for
// input, never longer than the gap per byte. The cursor reports the ANSI
// detection reads come through PortReadChar, unfiltered.
int16_t PortReadKey();
int16_t PortCarrierLost();
void PortSend(const std::string& bytes);

#endif  // QUORVANE_TERMINAL_PORT_H_
