#include "testing/fake_line.h"

namespace platform {

bool FakeLine::Open(int p) {
  port = p;
  is_open = true;
  ++opens;
  return true;
}

void FakeLine::Close() {
  if (is_open) ++closes;
  is_open = false;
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
  sent += bytes;
}

}  // namespace platform
