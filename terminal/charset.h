#ifndef QUORVANE_TERMINAL_CHARSET_H_
#define QUORVANE_TERMINAL_CHARSET_H_

#include <cstdint>
#include <string>

#include "platform/line.h"

// The caller's character set. The door's texts and screen files are CP437;
// a caller on a UTF-8 terminal gets every byte that a PC screen draws as a
// glyph as that glyph's UTF-8 form, while escape sequences and the controls
// a terminal acts on go out unchanged. Session.CallerCharset holds one of
// these values.
constexpr int16_t kCharsetUnset = 0;  // line not yet opened: as CP437
constexpr int16_t kCharsetCp437 = 1;  // every byte as it is
constexpr int16_t kCharsetUtf8 = 2;
constexpr int16_t kCharsetAuto = 3;   // CP437 until the probe decides

// The setting of VELMARCH_CHARSET: "cp437", "utf8" (or "utf-8") or "auto",
// in any case, blanks around it ignored. Empty gives cp437; so does any other
// value, with `*known` (when given) set false.
int16_t CharsetFromName(const std::string& name, bool* known = nullptr);

// True for a byte that goes to a UTF-8 caller unchanged: NUL, the printable
// ASCII range and the controls the door's screens act on (BEL, BS, TAB, LF,
// FF, CR, ESC). Every other byte is a PC glyph.
bool PassesUnchanged(uint8_t byte);

// `bytes` (CP437) as a UTF-8 caller receives them: each glyph byte replaced
// by its character's UTF-8 form (1 to 3 bytes), the rest unchanged.
std::string Cp437ToUtf8(const std::string& bytes);

// The CP437 code 128-255 that draws `code_point`, or 0 when none does.
uint8_t Cp437HighCodeFor(char32_t code_point);

// Reads the caller's keys from a UTF-8 terminal: a byte below 128 is a key
// of its own; a whole UTF-8 sequence is one key, given as the CP437 code of
// its character (128-255) or as 0 when CP437 has no such character above
// 127. Malformed bytes read as 0. The continuation bytes of a sequence that
// arrives split are dropped as they come. Keeps its place between calls.
class Utf8KeyReader {
 public:
  // True when a key can be read now (continuation bytes of a sequence
  // begun earlier are consumed here and never count).
  bool Ready(platform::Line& line);
  // The next key; 0 when none waits.
  int Read(platform::Line& line);
  // Forgets a held byte and a sequence under way.
  void Reset() {
    held_ = -1;
    owed_ = 0;
  }

 private:
  int Next(platform::Line& line);
  int held_ = -1;  // a byte read while looking ahead, not yet a key
  int owed_ = 0;   // continuation bytes still to drop
};

#endif  // QUORVANE_TERMINAL_CHARSET_H_
