// USERINFO.DAT: the fuzzed bytes as the drop file with a sound DOOR.SYS
// beside it, read as the dispatch reads the pair (the DOOR.SYS first), then
// the write-back of the DOOR.SYS.

#include <cstddef>
#include <cstdint>
#include <string>

#include "dropfiles/dispatch.h"
#include "dropfiles/line_file.h"
#include "fuzz/fuzz_support.h"

namespace {
void ReadPair() { SelectDropReader(LineTable(), 5); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::NextInput();
  static const std::string kDoorSys = fuzz::SampleDoorSys();
  platform::FakePlatform& fake = fuzz::Fake();
  fake.WriteFile("DOOR.SYS", kDoorSys);
  fake.WriteFile("USERINFO.DAT", fuzz::Bytes(data, size));
  fuzz::ReadAndWriteBack({"USERINFO.DAT", 8, {{75}}, {{9919}}}, ReadPair);
  return 0;
}
