// PCBOARD.SYS: the first 128 fuzzed bytes as the drop file and the rest as
// the BBS's user file (PCBOARD.DAT beside them is sound), so that both
// binary records meet arbitrary bytes, then the write-back. An empty connect
// speed ends the door at once.

#include <cstddef>
#include <cstdint>
#include <string>

#include "dropfiles/readers.h"
#include "fuzz/fuzz_support.h"

namespace {
constexpr size_t kPcboardSysWidth = 128;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::NextInput();
  std::string input = fuzz::Bytes(data, size);
  static const std::string kDat = fuzz::SamplePcboardDat(119, "USERS");
  platform::FakePlatform& fake = fuzz::Fake();
  fake.WriteFile("PCBOARD.DAT", kDat);
  fake.WriteFile("PCBOARD.SYS", input.substr(0, kPcboardSysWidth));
  fake.WriteFile("USERS", input.size() > kPcboardSysWidth
                              ? input.substr(kPcboardSysWidth)
                              : std::string());
  fuzz::ReadAndWriteBack({"PCBOARD.SYS", 1, {{50, 70}, true}, {{9921}}},
                         ReadPcboardSys);
  return 0;
}
