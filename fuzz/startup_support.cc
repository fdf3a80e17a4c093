#include "fuzz/startup_support.h"

#include <string>

#include "base/session_record.h"
#include "frame/startup.h"

namespace fuzz {

void CheckStartSession(const Outcomes& allowed) {
  platform::FakePlatform& fake = Fake();
  fake.system.tail = "QRV.CFG";
  if (Expect("StartSession", allowed, StartSession) != Ended::kReturned) {
    return;
  }
  const SessionRecord& s = Session;
  if (s.DropKind < 1 || s.DropKind > kKinds) {
    Finding("session started with DropKind " + std::to_string(s.DropKind));
  }
  if ((s.LocalMode == 1) != (s.ConnectBaud == "LOCAL")) {
    Finding("LocalMode " + std::to_string(s.LocalMode) +
            " with connect speed \"" + s.ConnectBaud + "\"");
  }
  if (s.LocalMode == 0 &&
      !(fake.line.is_open && s.PortOpened && s.CarrierWatch)) {
    Finding("remote session started without its line open and watched");
  }
}

}  // namespace fuzz
