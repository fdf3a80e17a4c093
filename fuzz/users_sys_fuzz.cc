// USERS.SYS: the fuzzed bytes as the drop file, with a sound PCBOARD.SYS,
// PCBOARD.DAT and user file beside it, then the write-back of both records.

#include <cstddef>
#include <cstdint>
#include <string>

#include "dropfiles/readers.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::NextInput();
  static const std::string kPcboardSys = fuzz::SamplePcboardSys();
  static const std::string kDat = fuzz::SamplePcboardDat(90, "USERS");
  static const std::string kUserFile = fuzz::SampleUserFile();
  platform::FakePlatform& fake = fuzz::Fake();
  fake.WriteFile("PCBOARD.SYS", kPcboardSys);
  fake.WriteFile("PCBOARD.DAT", kDat);
  fake.WriteFile("USERS", kUserFile);
  fake.WriteFile("USERS.SYS", fuzz::Bytes(data, size));
  fuzz::ReadAndWriteBack({"USERS.SYS", 2, {{110}}, {{180, 9930}}},
                         ReadUsersSys);
  return 0;
}
