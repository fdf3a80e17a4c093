#ifndef QUORVANE_TERMINAL_MARKUP_H_
#define QUORVANE_TERMINAL_MARKUP_H_

#include <string>

// The colour sequences and the colour markup of the door's texts, as pure
// string building: nothing here writes to a screen or the line.
//
// Colours are PC numbers (base/pc_colors.h): foreground 0-15, background
// 0-7. Texts may carry colour markup: a span between two equal delimiters ~ ` @ ^ | { } is drawn
// in light blue, light green, light cyan, light red, light magenta,
// yellow or white; a "*" before the opening delimiter gives the dark colour, a "%"
// makes it blink ("%*" and "*%" do both). A delimiter with no later partner
// is ordinary text.

// ESC "[0m": back to the terminal's own colours.
inline const std::string kColorReset = "\x1b[0m";

// The two halves of a colour sequence: ESC "[1;33;" and "44m" for yellow on
// blue. With Session.ColorOn 0 always white on black.
void AnsiColor(int foreground, int background, std::string& fore,
               std::string& back);
// Both halves joined (10 characters).
std::string ColorSequence(int foreground, int background);
// Makes the colour sequence at the front of `s` blink; for a foreground
// above 7 the sequence is doubled first so that the bright attribute stays.
std::string BlinkFront(const std::string& s, int foreground);

// The two forms ShowText builds: the plain form of a text (markup removed;
// what a caller without ANSI colour gets and what the column counts) and the
// coloured form sent to an ANSI colour caller. `raw` leaves the markup as
// typed in the coloured form (the plain form still loses its prefixes).
void RenderMarkup(const std::string& text, int foreColor, int backColor,
                  bool blink, bool raw, std::string* coloured,
                  std::string* plain);
std::string PlainForm(const std::string& text, bool raw);
std::string ColouredForm(const std::string& text, int foreColor, int backColor,
                         bool blink, bool raw);

#endif  // QUORVANE_TERMINAL_MARKUP_H_
