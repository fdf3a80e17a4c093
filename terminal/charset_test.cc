/*
 * Tests the character set conversions first on their own and then through an open port. The
 * conversion tests compare fixed byte strings, and a reverse decoder written here checks that the
 * outgoing form loses nothing. The key tests type bytes into a fake line and drain a reader until
 * it reports nothing ready. The port tests set the environment variable, open the port and look at
 * the session's charset, the bytes sent and the keys read, so each open must follow the change of
 * environment it is meant to see.
 */
#include "terminal/charset.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/session_record.h"
#include "platform/cp437.h"
#include "platform/screen.h"
#include "terminal/port.h"
#include "testing/door_test.h"
#include "testing/fake_line.h"
#include "testing/fake_session.h"

namespace {

// Gives two digits and a space for each byte, so C3 A9 prints as "C3 A9 " and control bytes stay
// readable when a comparison fails.
std::string Hex(const std::string& s) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
    out += ' ';
  }
  return out;
}

// Decodes a UTF-8 stream and maps each character back to the CP437 byte the
// door meant: the reverse of Cp437ToUtf8. False when the stream is not
// UTF-8 or holds a character that CP437 does not draw.
bool BackToCp437(const std::string& utf8, std::string* cp437) {
  cp437->clear();
  for (size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    char32_t cp;
    size_t n;
    if (lead < 0x80) {
      cp = lead, n = 1;
    } else if ((lead & 0xE0) == 0xC0) {
      cp = lead & 0x1F, n = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      cp = lead & 0x0F, n = 3;
    } else {
      // Four-byte leads and stray continuation bytes end here; a glyph's UTF-8 form has at most
      // three bytes.
      return false;
    }
    // A sequence cut off by the end of the string is refused before its missing bytes are read.
    if (i + n > utf8.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      unsigned char c = static_cast<unsigned char>(utf8[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    i += n;
    if (n == 1) {
      *cp437 += static_cast<char>(cp);
      continue;
    }
    // Bytes that pass unchanged are skipped in the search, because a multi-byte character can only
    // have come from a glyph byte.
    int found = -1;
    for (int b = 0; b < 256 && found < 0; ++b)
      if (!PassesUnchanged(static_cast<uint8_t>(b)) &&
          platform::Cp437ToUnicode(static_cast<uint8_t>(b)) == cp)
        found = b;
    if (found < 0) return false;
    *cp437 += static_cast<char>(found);
  }
  return true;
}

TEST(CharsetTest, NamesOfTheSetting) {
  struct Case {
    const char* name;
    int16_t charset;
    bool known;
  } cases[] = {
      {"", kCharsetCp437, true},         {"cp437", kCharsetCp437, true},
      {"CP437", kCharsetCp437, true},    {"utf8", kCharsetUtf8, true},
      {" UTF-8\n", kCharsetUtf8, true},  {"Auto", kCharsetAuto, true},
      {"latin1", kCharsetCp437, false},  {"utf8;rm", kCharsetCp437, false},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so the check fails if the function leaves
    // `known` unwritten.
    bool known = !c.known;
    EXPECT_EQ(CharsetFromName(c.name, &known), c.charset) << c.name;
    EXPECT_EQ(known, c.known) << c.name;
  }
}

TEST(CharsetTest, GlyphBytesBecomeTheirUtf8Form) {
  struct Case {
    // These are std::string and not char pointers so that a case can contain a NUL, given an
    // explicit length.
    std::string in, out;
  } cases[] = {
      {"A z~ ", "A z~ "},
      {"\x01", "\xE2\x98\xBA"},       // smiling face
      {"\x0B", "\xE2\x99\x82"},       // male sign
      {"\x1A", "\xE2\x86\x92"},       // right arrow
      {"\x7F", "\xE2\x8C\x82"},       // house
      {"\x82", "\xC3\xA9"},           // e acute
      {"\xB0\xDB", "\xE2\x96\x91\xE2\x96\x88"},
      {"\xFF", "\xC2\xA0"},           // no-break space
      // Controls and sequences the door sends pass as they are.
      {std::string("\0\a\b\t\n\f\r", 7), std::string("\0\a\b\t\n\f\r", 7)},
      {"\x1b[2J\x1b[1;33;40m\xC4\x1b[0m",
       "\x1b[2J\x1b[1;33;40m\xE2\x94\x80\x1b[0m"},
      {"\x1b[6n", "\x1b[6n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Hex(Cp437ToUtf8(c.in)), Hex(c.out)) << Hex(c.in);
}

// The search in BackToCp437 stops at the lowest matching byte, so two glyph bytes sharing one
// character would make the round trip fail.
TEST(CharsetTest, EveryByteMapsBackExactly) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string back;
  ASSERT_TRUE(BackToCp437(Cp437ToUtf8(all), &back));
  EXPECT_EQ(Hex(back), Hex(all));
}

// The bytes below 32 that go out unchanged are the ones a PC screen acts on;
// every other one it draws as a glyph (form feed, the door's clear screen
// for a terminal without ANSI, and NUL, the padding after file lines, are
// controls to the caller's terminal).
TEST(CharsetTest, ControlsAreTheOnesTheConsoleActsOn) {
  for (int b = 1; b < 32; ++b) {
    if (b == '\f') continue;
    platform::Screen screen;
    screen.Locate(5, 10);
    screen.ConsWrite(std::string(1, static_cast<char>(b)) + "x");
    // Both cells are checked: a drawn byte must appear as itself and also move the cursor on by
    // one, which puts the "x" in column 11.
    bool drawn = screen.At(5, 10).ch == b && screen.At(5, 11).ch == 'x';
    EXPECT_EQ(PassesUnchanged(static_cast<uint8_t>(b)), !drawn) << b;
  }
}

// Ready is asked before each Read because a 0 from Read may be a real key event, such as an
// unmapped character, and not a sign that the line is empty.
std::vector<int> Keys(platform::FakeLine& line, Utf8KeyReader& reader) {
  std::vector<int> keys;
  while (reader.Ready(line)) keys.push_back(reader.Read(line));
  return keys;
}

TEST(CharsetTest, AUtf8SequenceIsOneKey) {
  // In "cut short", C3 expects one more byte but finds "q", which is held: the first key is 0 and
  // the second is "q". The surrogate ED A0 80 decodes to D800 and is refused as a single key.
  struct Case {
    std::string typed;
    std::vector<int> keys;
  } cases[] = {
      {"a1\r", {'a', '1', '\r'}},
      {"\xC3\xA9", {0x82}},                      // e acute: its CP437 code
      {"\xE2\x96\x91z", {0xB0, 'z'}},            // light shade
      {"\xE2\x82\xAC", {0}},                     // euro: none in CP437
      {"\xF0\x9F\x98\x80!", {0, '!'}},           // an emoji
      {"\xE2\x8C\x82", {0}},                     // house: not a DEL
      {"\x7F\b", {0x7F, '\b'}},
      {"\x80\xBFq", {0, 0, 'q'}},                // stray continuations
      {"\xC3q", {0, 'q'}},                       // cut short
      {"\xC0\xAF", {0, 0}},                      // overlong "/"
      {"\xED\xA0\x80", {0}},                     // a surrogate
      {std::string("\0x", 2), {0, 'x'}},
  };
  for (const Case& c : cases) {
    platform::FakeLine line;
    line.Open(1);
    line.Type(c.typed);
    // A new reader for each case keeps a held byte or an owed count from reaching the next one.
    Utf8KeyReader reader;
    EXPECT_EQ(Keys(line, reader), c.keys) << Hex(c.typed);
  }
}

TEST(CharsetTest, ASequenceSplitAcrossReadsIsStillOneKey) {
  platform::FakeLine line;
  line.Open(1);
  Utf8KeyReader reader;
  // The lone lead byte reads as 0 at once and leaves two continuation bytes owed. The next two
  // steps drop 96 and then 91 without producing a key, so "k" is the first one to follow.
  line.Type("\xE2");
  EXPECT_EQ(Keys(line, reader), std::vector<int>{0});
  line.Type("\x96");
  EXPECT_EQ(Keys(line, reader), std::vector<int>{});
  line.Type("\x91k");
  EXPECT_EQ(Keys(line, reader), std::vector<int>{'k'});
}

// The session starts with its port open, so the port is closed and the record of sent bytes
// emptied; each test then opens the line under its own setting.
struct CallerCharsetTest : DoorTest {
  CallerCharsetTest() {
    StartFakeRemoteSession(fake);
    PortClose();
    fake.line.sent.clear();
  }
};

TEST_F(CallerCharsetTest, TheSettingIsReadWhenTheLineOpens) {
  struct Case {
    const char* env;
    int16_t charset;
  } cases[] = {{nullptr, kCharsetCp437},
               {"utf8", kCharsetUtf8},
               {"auto", kCharsetAuto},
               {"bogus", kCharsetCp437}};
  for (const Case& c : cases) {
    // An open keeps a charset that is already decided, so it is put back to unset before each
    // case.
    Session.CallerCharset = kCharsetUnset;
    fake.system.env.erase("VELMARCH_CHARSET");
    if (c.env) fake.system.env["VELMARCH_CHARSET"] = c.env;
    PortOpen(1, 4, 8, 0, 0, 3);
    EXPECT_EQ(Session.CallerCharset, c.charset) << (c.env ? c.env : "unset");
    PortClose();
  }
}

TEST_F(CallerCharsetTest, AReopenKeepsWhatTheProbeDecided) {
  fake.system.env["VELMARCH_CHARSET"] = "auto";
  PortOpen(1, 4, 8, 0, 0, 3);
  // Stands in for the probe's decision. The variable still says "auto" at the second open, so a
  // reread of the setting would show up as kCharsetAuto.
  Session.CallerCharset = kCharsetUtf8;
  PortClose();
  PortOpen(1, 4, 8, 0, 0, 3);
  EXPECT_EQ(Session.CallerCharset, kCharsetUtf8);
}

TEST_F(CallerCharsetTest, SendsAndReadsFollowTheSet) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (const char* env : {"cp437", "auto", "utf8"}) {
    Session.CallerCharset = kCharsetUnset;
    fake.system.env["VELMARCH_CHARSET"] = env;
    PortOpen(1, 4, 8, 0, 0, 3);
    fake.line.sent.clear();
    PortSend(all);
    // "auto" is expected to behave as CP437 here, because nothing in this test decides otherwise.
    bool utf8 = std::string(env) == "utf8";
    EXPECT_EQ(Hex(fake.line.sent), Hex(utf8 ? Cp437ToUtf8(all) : all)) << env;
    // The same three bytes are two keys to a UTF-8 caller, 82 and "x", and three separate keys
    // under the other settings.
    fake.line.Type("\xC3\xA9x");
    std::vector<int> keys;
    while (PortCharReady() != 0) keys.push_back(PortReadChar());
    EXPECT_EQ(keys, utf8 ? std::vector<int>({0x82, 'x'})
                         : std::vector<int>({0xC3, 0xA9, 'x'}))
        << env;
    PortClose();
  }
}

}  // namespace
