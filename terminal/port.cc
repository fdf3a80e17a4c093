#include "terminal/port.h"

#include <cerrno>

#include "base/failure.h"
#include "base/session_record.h"
#include "platform/platform.h"

void PortOpen(int16_t port, int16_t, int16_t, int16_t, int32_t, int16_t) {
  errno = 0;
  if (!platform::TheLine().Open(port)) {
    Fail(CodeForDeviceErrno(errno));
  }
  Session.PortOpened = true;
}

void PortClose() {
  if (!Session.PortOpened) return;
  platform::TheLine().Close();
  Session.PortOpened = false;
}

void PortFlushInput() {
  if (Session.PortOpened) platform::TheLine().FlushInput();
}

int16_t PortCharReady() {
  return Session.PortOpened && platform::TheLine().CharReady() ? 1 : 0;
}

int16_t PortReadChar() {
  return Session.PortOpened
             ? static_cast<int16_t>(platform::TheLine().ReadChar())
             : 0;
}

int16_t PortCarrierLost() {
  return Session.PortOpened && platform::TheLine().CarrierLost() ? 1 : 0;
}

void PortSend(const std::string& bytes) {
  if (Session.PortOpened && !bytes.empty()) platform::TheLine().Send(bytes);
}
