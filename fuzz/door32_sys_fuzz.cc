// DOOR32.SYS: the fuzzed bytes as the drop file (never written back).

#include <cstddef>
#include <cstdint>

#include "dropfiles/readers.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::NextInput();
  fuzz::Fake().WriteFile("DOOR32.SYS", fuzz::Bytes(data, size));
  fuzz::ReadAndWriteBack({"DOOR32.SYS", 11, {{140}}, {{}}}, ReadDoor32Sys);
  return 0;
}
