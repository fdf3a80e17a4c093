// SFDOORS.DAT: the fuzzed bytes as the drop file, then the write-back.

#include <cstddef>
#include <cstdint>

#include "dropfiles/readers.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::NextInput();
  fuzz::Fake().WriteFile("SFDOORS.DAT", fuzz::Bytes(data, size));
  fuzz::ReadAndWriteBack({"SFDOORS.DAT", 7, {{120}}, {{9922}}}, ReadSfDoors);
  return 0;
}
