#include "terminal/font8x8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int BitsSet(uint8_t code) {
  const uint8_t* g = Glyph8x8(code);
  int n = 0;
  for (int row = 0; row < 8; ++row)
    for (int b = 0; b < 8; ++b) n += (g[row] >> b) & 1;
  return n;
}

TEST(FontTest, PrintableCodesAreDrawnOthersBlank) {
  EXPECT_EQ(0, BitsSet(' '));
  EXPECT_GT(BitsSet('E'), 0);
  for (int code = 33; code <= 126; ++code)
    EXPECT_GT(BitsSet(code), 0) << "code " << code;
  const int blank[] = {0, 1, 31, 127, 128, 176, 219, 255};
  for (int code : blank) EXPECT_EQ(0, BitsSet(code)) << "code " << code;
}

TEST(FontTest, BannerLettersLeaveAGapBetweenThem) {
  // The rightmost column and the bottom row stay clear, so that the letters
  // of "ERROR!" drawn side by side do not run together.
  for (char c : std::string("ERROR!")) {
    const uint8_t* g = Glyph8x8(c);
    EXPECT_EQ(0, g[7]) << c;
    for (int row = 0; row < 8; ++row) EXPECT_EQ(0, g[row] & 1) << c << row;
  }
  EXPECT_EQ(0xFE, Glyph8x8('E')[0]);  // the full top bar of the E
}

}  // namespace
