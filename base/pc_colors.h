#ifndef QUORVANE_BASE_PC_COLORS_H_
#define QUORVANE_BASE_PC_COLORS_H_

// The PC's text-mode colours: foregrounds 0-15, backgrounds 0-7. A
// foreground of 16 or more blinks (16 + the colour).
enum PcColor : int {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
  kBlink = 16,
};

#endif  // QUORVANE_BASE_PC_COLORS_H_
