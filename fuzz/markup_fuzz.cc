// The markup passes of the output writer. The first byte picks the colours
// (foreground (b % 18) - 1 and background (b / 18 % 10) - 1, so that values
// beside the range come too), the second the flags (blink, raw, the caller's
// colour), the rest is the text. The plain form never grows and does not
// depend on the colours, and the raw coloured form keeps the text as typed.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/session_record.h"
#include "fuzz/fuzz_support.h"
#include "terminal/markup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int fore = data[0] % 18 - 1;
  int back = data[0] / 18 % 10 - 1;
  bool blink = data[1] & 1;
  bool raw = data[1] & 2;
  Session.ColorOn = data[1] & 4 ? -1 : 0;
  std::string text = fuzz::Bytes(data + 2, size - 2);

  std::string coloured, plain;
  fuzz::Expect("RenderMarkup", {}, [&] {
    RenderMarkup(text, fore, back, blink, raw, &coloured, &plain);
  });
  if (plain.size() > text.size()) fuzz::Finding("plain form longer than text");
  if (PlainForm(text, raw) != plain) {
    fuzz::Finding("plain form depends on the colours");
  }
  if (ColouredForm(text, fore, back, blink, raw) != coloured) {
    fuzz::Finding("ColouredForm differs from RenderMarkup");
  }
  if (raw && (coloured.size() < text.size() ||
              coloured.compare(coloured.size() - text.size(), text.size(),
                               text) != 0)) {
    fuzz::Finding("raw coloured form does not end with the text as typed");
  }
  return 0;
}
