#ifndef QUORVANE_PLATFORM_CP437_H_
#define QUORVANE_PLATFORM_CP437_H_

#include <cstdint>

namespace platform {

// The Unicode character that shows the PC glyph of a CP437 code: what the
// sysop's terminal draws for a cell of the local screen. Codes 1-31 and 127
// give their PC pictures (U+263A for 1, U+2302 for 127), 0 and 32 a blank,
// 128-255 the letters, lines and blocks of the PC character set.
char32_t Cp437ToUnicode(uint8_t code);

}  // namespace platform

#endif  // QUORVANE_PLATFORM_CP437_H_
