// Start-up with a sound configuration file that names DOOR.SYS and the
// fuzzed bytes as that DOOR.SYS. Every failure is the drop file's
// (location 30); nothing ends the door.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "fuzz/startup_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::NextInput();
  platform::FakePlatform& fake = fuzz::Fake();
  fake.WriteFile("QRV.CFG", "DOOR.SYS\r\nNight Owl BBS\r\nTobias\r\nRen\r\n");
  fake.WriteFile("DOOR.SYS", fuzz::Bytes(data, size));
  fuzz::CheckStartSession({{30}, false});
  return 0;
}
