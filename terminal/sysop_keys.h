#ifndef QUORVANE_TERMINAL_SYSOP_KEYS_H_
#define QUORVANE_TERMINAL_SYSOP_KEYS_H_

#include <cstdint>

// Acts on a key typed on the local keyboard while line input waits: time
// and level changes (which stop at the range of TimeAdjust and
// SecurityLevel, never wrapping round), the key legend, the BBS toggles, the shell, the end of
// the session, the local display and the chat. Returns true when line input
// must return at once (ESC during a chat, which leaves "\x1b" in
// Session.InputLine).
bool SysopKey(int32_t code);

#endif  // QUORVANE_TERMINAL_SYSOP_KEYS_H_
