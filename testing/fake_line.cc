#include "testing/fake_line.h"

namespace platform {

bool FakeLine::Open(int p) {
  if (open_fails) return false;
  // A redirected line is the caller's line whatever the port's number.
  if (!redirect.empty() && p == 0) p = 1;
  port = p;
  is_open = true;
  parked = false;
  ++opens;
  return true;
}

void FakeLine::Close() {
  if (is_open || parked) ++closes;
  is_open = parked = false;
}

void FakeLine::Park() {
  if (!is_open) return;
  ++parks;
  is_open = false;
  parked = true;
}

bool FakeLine::CharReady() {
  if (!is_open || port == 0) return false;
  if (!carrier) {
    RaiseCarrierEvent();
    return false;
  }
  return !input.empty();
}

int FakeLine::ReadChar() {
  if (!is_open || port == 0 || input.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(input.front());
  input.pop_front();
  return c;
}

void FakeLine::Send(const std::string& bytes) {
  if (!is_open || port == 0) return;
  if (!carrier) {
    RaiseCarrierEvent();
    return;
  }
  while (held) {
    if (CarrierEventRaised()) return;
    if (hold_check == nullptr || !on_held_wait || hold_check()) {
      dropped += bytes;
      return;
    }
    on_held_wait();
  }
  sent += bytes;
}

}  // namespace platform
