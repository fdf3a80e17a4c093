/*
 * Translates between the CP437 bytes the program works in and the UTF-8 that a caller's terminal
 * may speak. Outgoing text goes byte by byte through a table lookup and an encoder, except for the
 * bytes that must pass unchanged. Incoming keys are assembled from one or more line bytes and
 * searched for in the upper half of the same table. The key reader keeps two pieces of state
 * between calls, a byte read too far and a count of continuation bytes still to drop, so a
 * sequence may arrive in pieces.
 */
#include "terminal/charset.h"

#include <cctype>

#include "platform/cp437.h"

namespace {

constexpr uint8_t kNul = 0, kBel = 7, kBs = 8, kTab = 9, kLf = 10, kFf = 12,
                  kCr = 13, kEsc = 27, kDel = 127;

bool IsContinuation(int byte) { return (byte & 0xC0) == 0x80; }

// The length of the sequence that `lead` begins (2 to 4), or 0 when it
// begins none (a continuation byte, C0, C1, F5-FF).
int SequenceLength(int lead) {
  // C0 and C1 are left out because they could begin only overlong forms: C1 BF would decode to 7F,
  // which fits in one byte.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// There is no four-byte form, so `cp` must stay below 0x10000. For example, 2500 becomes E2 94 80.
void AppendUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

int16_t CharsetFromName(const std::string& name, bool* known) {
  std::string n;
  for (unsigned char c : name)
    if (!std::isspace(c)) n += static_cast<char>(std::tolower(c));
  if (known) *known = true;
  if (n.empty() || n == "cp437") return kCharsetCp437;
  if (n == "utf8" || n == "utf-8") return kCharsetUtf8;
  if (n == "auto") return kCharsetAuto;
  if (known) *known = false;
  return kCharsetCp437;
}

bool PassesUnchanged(uint8_t byte) {
  switch (byte) {
    case kNul:
    case kBel:
    case kBs:
    case kTab:
    case kLf:
    case kFf:
    case kCr:
    case kEsc:
      return true;
    default:
      return byte >= 32 && byte < kDel;
  }
}

std::string Cp437ToUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (unsigned char b : bytes) {
    if (PassesUnchanged(b))
      out += static_cast<char>(b);
    else
      AppendUtf8(platform::Cp437ToUnicode(b), &out);
  }
  return out;
}

uint8_t Cp437HighCodeFor(char32_t code_point) {
  // Starting at 128 leaves 0 free to mean "not found".
  for (int code = 128; code < 256; ++code)
    if (platform::Cp437ToUnicode(static_cast<uint8_t>(code)) == code_point)
      return static_cast<uint8_t>(code);
  return 0;
}

int Utf8KeyReader::Next(platform::Line& line) {
  if (held_ >= 0) {
    int b = held_;
    held_ = -1;
    return b;
  }
  return line.CharReady() ? (line.ReadChar() & 0xFF) : -1;
}

bool Utf8KeyReader::Ready(platform::Line& line) {
  // A held byte stops the loop, since it already begins the next key.
  while (owed_ > 0 && held_ < 0) {
    int b = Next(line);
    if (b < 0) return false;
    if (IsContinuation(b)) {
      --owed_;
    } else {
      owed_ = 0;
      held_ = b;
    }
  }
  return held_ >= 0 || line.CharReady();
}

int Utf8KeyReader::Read(platform::Line& line) {
  if (!Ready(line)) return 0;
  int lead = Next(line);
  if (lead < 0x80) return lead < 0 ? 0 : lead;
  int length = SequenceLength(lead);
  if (length == 0) return 0;
  // The mask keeps the payload bits of the lead: 1F for length 2, 0F for 3, 07 for 4.
  char32_t cp = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    int b = Next(line);
    if (b < 0) {
      // If E2 arrives alone, length is 3 and i is 1, so two bytes are owed.
      owed_ = length - i;  // the rest is still on its way
      return 0;
    }
    if (!IsContinuation(b)) {
      held_ = b;  // a broken sequence: the byte begins the next key
      return 0;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms and surrogates name no character typed.
  static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[length] || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return Cp437HighCodeFor(cp);
}
