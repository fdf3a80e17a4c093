/*
 * Builds ANSI colour sequences and turns a text with colour markup into a coloured and a plain
 * string. RenderMarkup puts the call's own sequence in front of the coloured string; StripPass
 * takes prefixed codes out of the plain one, and unless the text is raw ColorPass then rewrites
 * both, one delimiter pair per round. The only shared state read is Session.ColorOn, in AnsiColor.
 */
#include "terminal/markup.h"

#include "base/pc_colors.h"
#include "base/session_record.h"

namespace {

const char kEsc = '\x1b';
const std::string kDelimiters = "~`@^|{}";

// The bright colour of each delimiter, in the order of kDelimiters.
int DelimiterColor(char d) {
  static const int kColors[] = {kLightBlue, kLightGreen, kLightCyan, kLightRed,
                                kLightMagenta, kYellow, kWhite};
  return kColors[kDelimiters.find(d)];
}

bool IsDelimiter(char c) { return kDelimiters.find(c) != std::string::npos; }

bool IsThreeCode(const std::string& p, size_t i) {
  return i + 2 < p.size() &&
         ((p[i] == '%' && p[i + 1] == '*') ||
          (p[i] == '*' && p[i + 1] == '%')) &&
         IsDelimiter(p[i + 2]);
}

bool IsTwoCode(const std::string& p, size_t i) {
  return i + 1 < p.size() && (p[i] == '*' || p[i] == '%') &&
         IsDelimiter(p[i + 1]);
}

// Erases a prefix together with its opening delimiter, so "*@x@" becomes "x@"; the closing one is
// left for ColorPass.
void StripPass(std::string& p) {
  if (p.find_first_of("*%") == std::string::npos) return;
  size_t end = p.size();
  for (size_t i = p.find_first_of("*%"); i < end; ++i) {
    // The three-character code needs its own test: in "%*^x^" the two-character one fails at the
    // "%" and matches only at the "*", which would leave the "%" behind.
    if (IsThreeCode(p, i)) p.erase(i, 3);
    if (IsTwoCode(p, i)) p.erase(i, 2);
  }
}

void EraseFirst(std::string& s, char c) {
  size_t at = s.find(c);
  if (at != std::string::npos) s.erase(at, 1);
}

// Turns markup pairs of `c` into colour sequences and drops their
// delimiters from `p`.
void ColorPass(std::string& c, std::string& p, int fore, int back, bool blink,
               const std::string& base) {
  // Each round removes two delimiters from `c` and the sequences put in contain none, so the loop
  // ends.
  for (;;) {
    size_t open = std::string::npos, close = std::string::npos;
    for (size_t i = 0; i < c.size(); ++i) {
      if (!IsDelimiter(c[i])) continue;
      size_t later = c.find(c[i], i + 1);
      if (later != std::string::npos) {
        open = i;
        close = later;
        break;
      }
    }
    if (open == std::string::npos) return;
    char delimiter = c[open];
    int k = DelimiterColor(delimiter);
    // When StripPass has already taken the opening delimiter, the first call removes the closing
    // one and the second finds nothing.
    EraseFirst(p, delimiter);
    EraseFirst(p, delimiter);
    size_t prefix = 0;
    bool span_blinks = false;
    // The double prefixes are tested before the single ones; otherwise "%*@" would match as "*"
    // and its "%" would stay in `head`.
    if (open >= 2 && ((c[open - 2] == '%' && c[open - 1] == '*') ||
                      (c[open - 2] == '*' && c[open - 1] == '%'))) {
      prefix = 2;
      span_blinks = true;
      k -= 8;
    } else if (open >= 1 && c[open - 1] == '*') {
      prefix = 1;
      k -= 8;
    } else if (open >= 1 && c[open - 1] == '%') {
      prefix = 1;
      span_blinks = true;
    }
    std::string head = c.substr(0, open - prefix);
    std::string tail = c.substr(close + 1);
    std::string span =
        ColorSequence(k, back) + c.substr(open + 1, close - open - 1);
    if (span_blinks) span = BlinkFront(span, k);
    // The reset after the span also ends the call's own colours, so the tail has to start with
    // them again.
    tail = base + tail;
    if (blink) tail = BlinkFront(tail, fore);
    c = head + kColorReset + span + kColorReset + tail;
  }
}

}  // namespace

void AnsiColor(int foreground, int background, std::string& fore,
               std::string& back) {
  // Indexed by PC colour number, whose order is not ANSI's: blue is 1 here but 34 in the sequence,
  // red is 4 but 31.
  static const char* const kFore[] = {
      "[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;",
      "[0;33;", "[0;37;", "[1;30;", "[1;34;", "[1;32;", "[1;36;",
      "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
  static const char* const kBack[] = {"40m", "44m", "42m", "46m",
                                      "41m", "45m", "43m", "47m"};
  if (Session.ColorOn == 0) {
    foreground = kWhite;
    background = kBlack;
  }
  fore = std::string(1, kEsc) +
         (foreground >= kBlack && foreground <= kWhite ? kFore[foreground]
                                                     : kFore[kWhite]);
  back = background >= kBlack && background <= kLightGrey ? kBack[background]
                                                         : kBack[kBlack];
}

std::string ColorSequence(int foreground, int background) {
  std::string fore, back;
  AnsiColor(foreground, background, fore, back);
  return fore + back;
}

std::string BlinkFront(const std::string& s, int foreground) {
  std::string r = s;
  // `s` must start with a ten-character sequence. Its first digit is at index 2, and in the
  // doubled string the second copy's is at 12: yellow on black becomes ESC "[1;33;40m" and then
  // ESC "[5;33;40m".
  if (foreground > 7) {
    r = r.substr(0, 10) + r;
    if (r.size() > 12) r[12] = '5';
  } else if (r.size() > 2) {
    r[2] = '5';
  }
  return r;
}

void RenderMarkup(const std::string& text, int foreColor, int backColor,
                  bool blink, bool raw, std::string* coloured,
                  std::string* plain) {
  std::string base = ColorSequence(foreColor, backColor);
  std::string c = base + text;
  if (blink) c = BlinkFront(c, foreColor);
  std::string p = text;
  StripPass(p);
  if (!raw) ColorPass(c, p, foreColor, backColor, blink, base);
  *coloured = c;
  *plain = p;
}

std::string PlainForm(const std::string& text, bool raw) {
  std::string c, p;
  // The plain string does not depend on the colours or the blink, so any values would do here.
  RenderMarkup(text, kWhite, kBlack, false, raw, &c, &p);
  return p;
}

std::string ColouredForm(const std::string& text, int foreColor, int backColor,
                         bool blink, bool raw) {
  std::string c, p;
  RenderMarkup(text, foreColor, backColor, blink, raw, &c, &p);
  return c;
}
