// ShowText to a caller on the fake line and the local screen. Five bytes
// pick the arguments and the session's toggles, the rest is the text:
//   0  foreground (b % 18) - 1, background (b / 18 % 10) - 1
//   1  bits: blink, bell, line end, centre, case (2 bits: none, upper,
//      lower, none), raw text, ANSI
//   2  row b % 26 (0 keeps the tracked one)
//   3  column b % 82 (0 keeps it)
//   4  bits: colour, local screen, local session
// Afterwards the tracked position is on rows 1-23 and columns 1-80, the
// raw flag is consumed, and a caller without ANSI got exactly the plain
// form (and the bell).

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/session_record.h"
#include "fuzz/fuzz_support.h"
#include "testing/fake_session.h"
#include "terminal/display.h"
#include "terminal/markup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  fuzz::NextInput();
  platform::FakePlatform& fake = fuzz::Fake();
  StartFakeRemoteSession(fake);

  int16_t fore = static_cast<int16_t>(data[0] % 18 - 1);
  int16_t back = static_cast<int16_t>(data[0] / 18 % 10 - 1);
  uint8_t flags = data[1];
  int16_t blink = flags & 1;
  int16_t bell = flags >> 1 & 1;
  int16_t new_line = flags >> 2 & 1;
  int16_t center = flags >> 3 & 1;
  static const int16_t kCase[] = {0, 1, -1, 0};
  int16_t case_mode = kCase[flags >> 4 & 3];
  bool raw = flags >> 6 & 1;
  Session.RawText = raw ? 1 : 0;
  Session.AnsiOn = flags >> 7 & 1 ? -1 : 0;
  int16_t row = static_cast<int16_t>(data[2] % 26);
  int16_t col = static_cast<int16_t>(data[3] % 82);
  int toggles = data[4];
  Session.ColorOn = toggles & 1 ? -1 : 0;
  Session.ScreenOn = toggles & 2 ? -1 : 0;
  if (toggles & 4) {
    fake.line.Close();
    Session.PortOpened = false;
    Session.CarrierWatch = false;
    Session.LocalMode = 1;
  }
  std::string text = fuzz::Bytes(data + 5, size - 5);

  fuzz::Expect("ShowText", {}, [&] {
    ShowText(text, fore, back, blink, bell, row, col, new_line, center,
             case_mode);
  });
  const SessionRecord& s = Session;
  if (s.CursorRow < 1 || s.CursorRow > 23 || s.CursorCol < 1 ||
      s.CursorCol > 80) {
    fuzz::Finding("tracked position " + std::to_string(s.CursorRow) + "," +
                  std::to_string(s.CursorCol));
  }
  if (s.RawText != 0) fuzz::Finding("RawText not consumed");
  if (s.LocalMode == 0 && s.AnsiOn == 0 && new_line == 0) {
    // `text` is in the case ShowText wrote it in.
    std::string want = PlainForm(text, raw) + (bell ? "\a" : "");
    if (fake.line.sent != want) {
      fuzz::Finding("caller without ANSI got other than the plain form");
    }
  }
  return 0;
}
