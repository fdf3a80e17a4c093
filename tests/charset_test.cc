// The caller's character set on the real program: what a UTF-8 caller
// receives is the CP437 stream with the PC glyphs as UTF-8, and the auto
// setting asks the terminal once.

#include <iconv.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/door_harness.h"

namespace e2e {
namespace {

#define LINE_OPENED "\f" " " CURSOR_REQUEST
// The probe of the auto setting: U+28FF as UTF-8, then the position asked.
#define PROBE "\xE2\xA3\xBF" CURSOR_REQUEST

constexpr double kScreenWait = 15;
constexpr double kExitWait = 15;

// The PC's pictures for the codes below 32 and 127, which the system's CP437
// converter leaves as controls. Taken from the PC's character set, not from
// the door.
const std::map<int, char32_t> kPcPictures = {
    {1, 0x263A},  {2, 0x263B},  {3, 0x2665},  {4, 0x2666},  {5, 0x2663},
    {6, 0x2660},  {11, 0x2642}, {14, 0x266B}, {15, 0x263C}, {16, 0x25BA},
    {17, 0x25C4}, {18, 0x2195}, {19, 0x203C}, {20, 0x00B6}, {21, 0x00A7},
    {22, 0x25AC}, {23, 0x21A8}, {24, 0x2191}, {25, 0x2193}, {26, 0x2192},
    {28, 0x221F}, {29, 0x2194}, {30, 0x25B2}, {31, 0x25BC}, {127, 0x2302},
};

// Converts one character with the system's converter; "" when it cannot.
std::string Convert(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv_open " << from << " to " << to;
    return "";
  }
  std::string copy = in;
  char* inp = &copy[0];
  size_t inleft = copy.size();
  std::array<char, 16> buf;
  char* outp = buf.data();
  size_t outleft = buf.size();
  size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || inleft != 0) return "";
  return std::string(buf.data(), buf.size() - outleft);
}

std::string Utf8(char32_t cp) {
  std::string s;
  if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  }
  s += static_cast<char>(0x80 | (cp & 0x3F));
  return s;
}

// What a UTF-8 caller should receive for CP437 `bytes`.
std::string Utf8Of(const std::string& bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    auto picture = kPcPictures.find(b);
    if (picture != kPcPictures.end())
      out += Utf8(picture->second);
    else if (b >= 0x80)
      out += Convert("UTF-8", "CP437", std::string(1, static_cast<char>(b)));
    else
      out += static_cast<char>(b);
  }
  return out;
}

// Decodes a UTF-8 stream and maps every character back to CP437. False
// (with a test failure) when the stream is no UTF-8 or a character has no
// CP437 code.
bool BackToCp437(const std::string& utf8, std::string* cp437) {
  cp437->clear();
  for (size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2
                             : (lead & 0xF0) == 0xE0 ? 3 : 0;
    if (n == 0 || i + n > utf8.size()) {
      ADD_FAILURE() << "no UTF-8 at byte " << i;
      return false;
    }
    std::string ch = utf8.substr(i, n);
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(ch[k]) & 0xC0) != 0x80) {
        ADD_FAILURE() << "no UTF-8 at byte " << i;
        return false;
      }
    }
    i += n;
    if (n == 1) {
      *cp437 += ch;
      continue;
    }
    std::string back = Convert("CP437", "UTF-8", ch);
    for (const auto& [code, cp] : kPcPictures)
      if (Utf8(cp) == ch) back = std::string(1, static_cast<char>(code));
    if (back.size() != 1) {
      ADD_FAILURE() << "no CP437 code for " << Escaped(ch);
      return false;
    }
    *cp437 += back;
  }
  return true;
}

// Where two streams part, for a failure message that stays short: the
// offset and a few bytes of each from there.
std::string Parting(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  if (i == a.size() && i == b.size()) return "";
  return "part at byte " + std::to_string(i) + ": \"" +
         Escaped(a.substr(i, 40)) + "\" against \"" +
         Escaped(b.substr(i, 40)) + "\"";
}

struct CharsetTest : E2eTest {
  // A door for one caller with VELMARCH_CHARSET set to `charset` ("" for
  // unset), started.
  void StartRun(DoorRun& run, const std::string& charset) {
    run.CopyArt();
    run.WriteConfig();
    run.WriteDoorSys(DoorRun::SampleDoorSys());
    if (!charset.empty()) run.SetEnv("VELMARCH_CHARSET", charset);
    ASSERT_TRUE(run.Start());
  }
};

// The same visit with the setting unset, cp437 and utf8, up to where the
// answer is written: the first two receive the same bytes, the door's own;
// the UTF-8 caller's bytes are UTF-8 and map back to them byte for byte.
TEST_F(CharsetTest, Utf8CallerReceivesTheCp437StreamAsUtf8) {
  const std::string question = "Will it rain";
  const std::vector<std::string> settings = {"", "cp437", "utf8"};
  DoorRun runs[3];
  for (size_t i = 0; i < settings.size(); ++i)
    ASSERT_NO_FATAL_FAILURE(StartRun(runs[i], settings[i]));
  // Step by step, all three at once, so that their pauses overlap.
  for (size_t i = 0; i < settings.size(); ++i) {
    SCOPED_TRACE(settings[i]);
    std::string menu = ScreenSent(runs[i], kMenu);
    ASSERT_TRUE(runs[i].ReadUntil(settings[i] == "utf8" ? Utf8Of(menu) : menu,
                                  kScreenWait));
    runs[i].Send("1");
  }
  for (size_t i = 0; i < settings.size(); ++i) {
    SCOPED_TRACE(settings[i]);
    ASSERT_TRUE(runs[i].ReadUntil(kPrompt, kScreenWait));
    // A typed e acute is one key, and not one the question takes.
    runs[i].Send(question + "\xC3\xA9\r");
  }
  std::string streams[3];
  for (size_t i = 0; i < settings.size(); ++i) {
    SCOPED_TRACE(settings[i]);
    ASSERT_TRUE(runs[i].ReadUntil(kAnswerAt, kScreenWait));
    streams[i] = runs[i].Received();
    streams[i].resize(streams[i].find(kAnswerAt) + strlen(kAnswerAt));
    runs[i].HangUp();
  }
  for (DoorRun& run : runs) EXPECT_EQ(run.WaitExit(kExitWait), 0);

  const std::string door_stream = streams[0];
  std::string opening = LINE_OPENED + ScreenSent(runs[0], kTitle) +
                        ScreenSent(runs[0], kMenu);
  EXPECT_EQ(Parting(door_stream.substr(0, opening.size()), opening), "");
  EXPECT_NE(door_stream.find(kThinking), std::string::npos);
  EXPECT_EQ(Parting(streams[1], door_stream), "");
  std::string back;
  ASSERT_TRUE(BackToCp437(streams[2], &back));
  EXPECT_EQ(Parting(back, door_stream), "");
  EXPECT_NE(streams[2], door_stream);
  EXPECT_EQ(Parting(streams[2], Utf8Of(door_stream)), "");
  for (DoorRun& run : runs)
    EXPECT_EQ(run.ReadFile(std::string(kDoorDir) + "/QORVAN.DAT"),
              Record(question));
}

// auto: the caller's terminal is asked once, after the ANSI detection; the
// probe is erased where the detection's report put the cursor, and the
// screens follow in the set the answer showed.
TEST_F(CharsetTest, AutoProbesTheTerminalOnce) {
  struct Case {
    const char* role;
    const char* probe_answer;  // the column one on (UTF-8) or three on
    const char* erase;
    bool utf8;
  } cases[] = {
      {"utf8", ESC "[5;11R", ESC "[5;10H " ESC "[5;10H", true},
      {"cp437", ESC "[5;13R", ESC "[5;10H   " ESC "[5;10H", false},
  };
  DoorRun runs[2];
  for (size_t i = 0; i < 2; ++i) {
    runs[i].AnswerCursorRequests(false);
    ASSERT_NO_FATAL_FAILURE(StartRun(runs[i], "auto"));
  }
  for (size_t i = 0; i < 2; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.role);
    DoorRun& run = runs[i];
    ASSERT_TRUE(run.ReadUntil(LINE_OPENED, kScreenWait));
    run.Send(ESC "[5;10R");
  }
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].role);
    ASSERT_TRUE(runs[i].ReadUntil(PROBE, kScreenWait));
    runs[i].Send(cases[i].probe_answer);
  }
  for (size_t i = 0; i < 2; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.role);
    DoorRun& run = runs[i];
    std::string title = ScreenSent(run, kTitle), menu = ScreenSent(run, kMenu);
    std::string screens = c.utf8 ? Utf8Of(title + menu) : title + menu;
    ASSERT_TRUE(run.ReadUntil(screens, kScreenWait));
    EXPECT_EQ(
        Parting(run.Received(),
                LINE_OPENED PROBE + std::string(c.erase) + screens),
        "");
    run.HangUp();
  }
  for (DoorRun& run : runs) EXPECT_EQ(run.WaitExit(kExitWait), 0);
}

}  // namespace
}  // namespace e2e
