// DOOR.SYS: the fuzzed bytes as the drop file, then the write-back.

#include <cstddef>
#include <cstdint>

#include "dropfiles/readers.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::NextInput();
  fuzz::Fake().WriteFile("DOOR.SYS", fuzz::Bytes(data, size));
  fuzz::ReadAndWriteBack({"DOOR.SYS", 3, {{30}}, {{9919}}}, ReadDoorSys);
  return 0;
}
