// DORINFO1.DEF: the fuzzed bytes as the drop file, then the write-back.

#include <cstddef>
#include <cstdint>

#include "dropfiles/readers.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::NextInput();
  fuzz::Fake().WriteFile("DORINFO1.DEF", fuzz::Bytes(data, size));
  fuzz::ReadAndWriteBack({"DORINFO1.DEF", 6, {{40}}, {{9920}}}, ReadDorinfo);
  return 0;
}
