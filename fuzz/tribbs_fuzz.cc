// TRIBBS.SYS: the fuzzed bytes as the drop file, then the write-back.

#include <cstddef>
#include <cstdint>

#include "dropfiles/readers.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::NextInput();
  fuzz::Fake().WriteFile("TRIBBS.SYS", fuzz::Bytes(data, size));
  fuzz::ReadAndWriteBack({"TRIBBS.SYS", 10, {{73}}, {{9950}}}, ReadTriBbs);
  return 0;
}
