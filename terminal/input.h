#ifndef QUORVANE_TERMINAL_INPUT_H_
#define QUORVANE_TERMINAL_INPUT_H_

#include <cstdint>
#include <string>

// Reads one line (or one key) from the caller and the local keyboard at
// once into Session.InputLine, echoing each accepted character on both
// screens in foreColor on backColor. The line ends with Enter from either
// side, when it holds maxLen characters (maxLen > 0), when a word wraps at
// the right margin (no line end then), when more than |waitLimit| seconds
// have passed since entry (InputLine "-1", no line end; 0 = no limit), or
// with ESC on the local keyboard during a chat (InputLine "\x1b"). A line end
// is written unless Session.NoNewline was 1 (which is then cleared).
//
// While it waits it refreshes the status line (every second that is a
// multiple of 30, in full every multiple of 181), watches the carrier and
// the time (CheckTime) and hands local keys to the sysop keys; the session
// may end from inside it. It never spins: with nothing to do it sleeps until
// a key arrives or the next of those is due.
void GetInput(int16_t maxLen, int32_t waitLimit, int16_t foreColor,
              int16_t backColor);

// The first byte of `key` plus 256 times its second (a missing byte counts
// as 0): 27 for ESC, 0x4800 for the Up arrow.
int32_t KeyCode(const std::string& key);

// Seconds from `now` (seconds since midnight, with fraction) to the start of
// the next second that line input must serve: a multiple of 30 or 181, the
// keyboard time-out, the line refresh windows, the wait limit (entry and
// |waitLimit| when nonzero). Always more than 0 and at most 30.
double SecondsToNextDue(double now, int32_t last_key, int32_t entry,
                        int32_t waitLimit);

#endif  // QUORVANE_TERMINAL_INPUT_H_
