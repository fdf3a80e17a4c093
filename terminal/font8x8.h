#ifndef QUORVANE_TERMINAL_FONT8X8_H_
#define QUORVANE_TERMINAL_FONT8X8_H_

#include <cstdint>

// The 8x8 character font the door's banners (the big "ERROR!") are drawn
// with: eight bytes, the top row first, the most significant bit of a byte
// the leftmost pixel. Codes 32-126 have glyphs in the classic PC style;
// every other code is blank. The pointer is to static storage and never
// null.
const uint8_t* Glyph8x8(uint8_t code);

#endif  // QUORVANE_TERMINAL_FONT8X8_H_
