#include "terminal/port.h"

#include <cerrno>

#include "base/failure.h"
#include "base/session_record.h"
#include "platform/platform.h"
#include "terminal/charset.h"

namespace {

// The caller's keys when the caller's terminal speaks UTF-8.
Utf8KeyReader utf8_keys;

bool Utf8Caller() { return Session.CallerCharset == kCharsetUtf8; }

}  // namespace

void PortOpen(int16_t port, int16_t, int16_t, int16_t, int32_t, int16_t) {
  errno = 0;
  if (!platform::TheLine().Open(port)) {
    Fail(CodeForDeviceErrno(errno));
  }
  Session.PortOpened = true;
  utf8_keys.Reset();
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
}

int16_t PortCharReady() {
  if (!Session.PortOpened) return 0;
  platform::Line& line = platform::TheLine();
  return (Utf8Caller() ? utf8_keys.Ready(line) : line.CharReady()) ? 1 : 0;
}

int16_t PortReadChar() {
  if (!Session.PortOpened) return 0;
  platform::Line& line = platform::TheLine();
  return static_cast<int16_t>(Utf8Caller() ? utf8_keys.Read(line)
                                           : line.ReadChar());
}

int16_t PortCarrierLost() {
  return Session.PortOpened && platform::TheLine().CarrierLost() ? 1 : 0;
}

void PortSend(const std::string& bytes) {
  if (!Session.PortOpened || bytes.empty()) return;
  platform::TheLine().Send(Utf8Caller() ? Cp437ToUtf8(bytes) : bytes);
}
