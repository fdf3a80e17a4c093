/*
 * Compares the markup functions with exact byte strings put together from the sequences below. One
 * test runs a table of texts through RenderMarkup and its two wrappers, one checks the halves
 * AnsiColor returns, and the last switches colour off. The fixture resets the session and turns
 * colour on for each test, because AnsiColor reads Session.ColorOn.
 */
#include "terminal/markup.h"

#include <string>

#include <gtest/gtest.h>

#include "base/session_record.h"

namespace {

const std::string kReset = "\x1b[0m";
const std::string kCyan = "\x1b[0;36;40m";
const std::string kBlinkRed = "\x1b[5;31;40m";
const std::string kLightBlue = "\x1b[1;34;40m";
const std::string kLightCyan = "\x1b[1;36;40m";
const std::string kLightRed = "\x1b[1;31;40m";
// The same bytes as kBlinkRed: the 5 takes the place of the bright digit, so only a bright
// sequence sent just before it tells the two apart.
const std::string kBlinkLightRed = "\x1b[5;31;40m";
const std::string kYellow = "\x1b[1;33;40m";
const std::string kWhite = "\x1b[1;37;40m";
const std::string kBlinkWhite = "\x1b[5;37;40m";
const std::string kYellowOnBlue = "\x1b[1;33;44m";
const std::string kLightCyanOnBlue = "\x1b[1;36;44m";

struct MarkupTest : testing::Test {
  MarkupTest() {
    ResetSession();
    Session.ColorOn = -1;
  }
};

// In "<%}E}>" with colour 12, light red comes before the "<" and a reset ends it. The span then
// gets bright white followed by its blinking copy, as 15 is above 7, and after another reset light
// red returns for the ">".
TEST_F(MarkupTest, ColouredAndPlainForms) {
  struct Case {
    const char* name;
    std::string text;
    int16_t fore, back, blink, raw;
    std::string coloured;
    std::string plain;
  } cases[] = {
      {"lone delimiter", "50@ off", 15, 0, 0, 0, kWhite + "50@ off", "50@ off"},
      {"light cyan span", "a@b@c", 15, 0, 0, 0,
       kWhite + "a" + kReset + kLightCyan + "b" + kReset + kWhite + "c", "abc"},
      {"* gives cyan", "*@x@", 15, 0, 0, 0,
       kWhite + kReset + kCyan + "x" + kReset + kWhite, "x"},
      {"%* gives blinking red", "%*^x^", 15, 0, 0, 0,
       kWhite + kReset + kBlinkRed + "x" + kReset + kWhite, "x"},
      {"*% gives blinking red", "*%^x^", 15, 0, 0, 0,
       kWhite + kReset + kBlinkRed + "x" + kReset + kWhite, "x"},
      {"% keeps a bright span bright", "<%}E}>", 12, 0, 0, 0,
       kLightRed + "<" + kReset + kWhite + kBlinkWhite + "E" + kReset +
           kLightRed + ">",
       "<E>"},
      {"two kinds of span", "~a~ {b{", 12, 0, 0, 0,
       kLightRed + kReset + kLightBlue + "a" + kReset + kLightRed + " " +
           kReset + kYellow + "b" + kReset + kLightRed,
       "a b"},
      {"span on the call's background", "@x@", 14, 1, 0, 0,
       kYellowOnBlue + kReset + kLightCyanOnBlue + "x" + kReset +
           kYellowOnBlue,
       "x"},
      {"blinking base comes back after the span", "a@b@c", 12, 0, 1, 0,
       kLightRed + kBlinkLightRed + "a" + kReset + kLightCyan + "b" + kReset +
           kLightRed + kBlinkLightRed + "c",
       "abc"},
      {"dark blinking base", "x", 4, 0, 1, 0, kBlinkRed + "x", "x"},
      {"out-of-range colours give white on black", "x", 16, 9, 0, 0,
       kWhite + "x", "x"},
      {"raw text: the caller gets the markup as typed", "*@x@", 15, 0, 0, 1,
       kWhite + "*@x@", "x@"},
  };
  for (const Case& c : cases) {
    std::string coloured, plain;
    RenderMarkup(c.text, c.fore, c.back, c.blink != 0, c.raw != 0, &coloured,
                 &plain);
    EXPECT_EQ(coloured, c.coloured) << c.name;
    EXPECT_EQ(plain, c.plain) << c.name;
    // The wrappers must return the same two strings as the joint call.
    EXPECT_EQ(ColouredForm(c.text, c.fore, c.back, c.blink != 0, c.raw != 0),
              c.coloured)
        << c.name;
    EXPECT_EQ(PlainForm(c.text, c.raw != 0), c.plain) << c.name;
  }
}

TEST_F(MarkupTest, AnsiColorHalves) {
  // Foregrounds 16 and -1 and backgrounds 8 and -1 are out of range; each half falls back
  // separately, the foreground to white and the background to black.
  struct Case {
    int fore, back;
    const char* fore_half;
    const char* back_half;
  } cases[] = {
      {14, 1, "\x1b[1;33;", "44m"}, {0, 0, "\x1b[0;30;", "40m"},
      {4, 7, "\x1b[0;31;", "47m"},  {6, 6, "\x1b[0;33;", "43m"},
      {9, 4, "\x1b[1;34;", "41m"},  {16, 8, "\x1b[1;37;", "40m"},
      {-1, -1, "\x1b[1;37;", "40m"},
  };
  for (const Case& c : cases) {
    std::string fore, back;
    AnsiColor(c.fore, c.back, fore, back);
    EXPECT_EQ(fore, c.fore_half) << c.fore << " on " << c.back;
    EXPECT_EQ(back, c.back_half) << c.fore << " on " << c.back;
  }
}

TEST_F(MarkupTest, WithoutColourEverySequenceIsWhiteOnBlack) {
  Session.ColorOn = 0;
  std::string fore, back;
  AnsiColor(12, 4, fore, back);
  EXPECT_EQ(fore + back, kWhite);
  // A "}" span is white in any case, so what changes here is the base, from light red on red to
  // white on black. The pair is still removed and both resets are still sent.
  EXPECT_EQ(ColouredForm("}Hi}", 12, 4, false, false),
            kWhite + kReset + kWhite + "Hi" + kReset + kWhite);
}

}  // namespace
