#include "terminal/port.h"

#include <cerrno>

#include "base/failure.h"
#include "base/session_record.h"
#include "platform/platform.h"
#include "terminal/charset.h"

namespace {

constexpr int kEsc = 27;

// The caller's keys when the caller's terminal speaks UTF-8.
Utf8KeyReader utf8_keys;
// A key PortReadKey read while looking past an ESC and did not use; -1 none.
int held_key = -1;

bool Utf8Caller() { return Session.CallerCharset == kCharsetUtf8; }

void Hold(int key) { held_key = key > 0 ? key : -1; }

// A byte that may stand inside an escape sequence (parameters,
// intermediates and the final byte alike).
bool InSequence(int key) { return key >= 32 && key <= 126; }

// The next key of an escape sequence under way; -1 when none comes within
// the gap.
int NextInSequence() {
  return PortReadCharBy(platform::TheClock().Monotonic() + kSequenceGap);
}

// Reads the rest of an ESC "[" sequence, up to its final byte. A byte that
// breaks it off is held back for the next read.
void SkipControlSequence() {
  for (int length = 2; length < kMaxSequence; ++length) {
    int key = NextInSequence();
    if (key < 0) return;
    if (!InSequence(key)) {
      Hold(key);
      return;
    }
    if (key >= 64) return;  // the final byte
  }
}

}  // namespace

void PortOpen(int16_t port, int16_t, int16_t, int16_t, int32_t, int16_t) {
  errno = 0;
  if (!platform::TheLine().Open(port)) {
    Fail(CodeForDeviceErrno(errno));
  }
  Session.PortOpened = true;
  utf8_keys.Reset();
  held_key = -1;
  // A reopen by the time watch keeps what the probe decided.
  if (Session.CallerCharset == kCharsetUnset) {
    Session.CallerCharset =
        CharsetFromName(platform::TheSystem().GetEnv("VELMARCH_CHARSET"));
  }
}

void PortClose() {
  if (!Session.PortOpened) return;
  // Until the session ends the line only rests (the idle refresh): it
  // keeps the door's raw mode, so the caller's keys never become the
  // terminal's signals.
  if (Session.Ending) {
    platform::TheLine().Close();
  } else {
    platform::TheLine().Park();
  }
  Session.PortOpened = false;
}

void PortFlushInput() {
  if (!Session.PortOpened) return;
  platform::TheLine().FlushInput();
  utf8_keys.Reset();
  held_key = -1;
}

int16_t PortCharReady() {
  if (!Session.PortOpened) return 0;
  if (held_key >= 0) return 1;
  platform::Line& line = platform::TheLine();
  return (Utf8Caller() ? utf8_keys.Ready(line) : line.CharReady()) ? 1 : 0;
}

int16_t PortReadChar() {
  if (!Session.PortOpened) return 0;
  if (held_key >= 0) {
    int key = held_key;
    held_key = -1;
    return static_cast<int16_t>(key);
  }
  platform::Line& line = platform::TheLine();
  return static_cast<int16_t>(Utf8Caller() ? utf8_keys.Read(line)
                                           : line.ReadChar());
}

int PortReadCharBy(double deadline) {
  platform::Clock& clock = platform::TheClock();
  while (PortCharReady() == 0) {
    // Within a microsecond of the deadline it has come: no wait is that
    // short (a clock that moves by microseconds would never get there).
    double left = deadline - clock.Monotonic();
    if (left < 1e-6 || !Session.PortOpened || platform::CarrierEventRaised())
      return -1;
    platform::TheSystem().WaitForInput(platform::TheLine().PollFd(), -1, left);
  }
  return PortReadChar();
}

int16_t PortReadKey() {
  int16_t key = PortReadChar();
  if (key != kEsc) return key;
  int next = NextInSequence();
  if (next == '[') {
    SkipControlSequence();
    return 0;
  }
  if (next == 'O') {
    int last = NextInSequence();
    if (!InSequence(last)) Hold(last);
    return 0;
  }
  Hold(next);
  return kEsc;
}

int16_t PortCarrierLost() {
  return Session.PortOpened && platform::TheLine().CarrierLost() ? 1 : 0;
}

void PortSend(const std::string& bytes) {
  if (!Session.PortOpened || bytes.empty()) return;
  platform::TheLine().Send(Utf8Caller() ? Cp437ToUtf8(bytes) : bytes);
}
