// CALLINFO.BBS: the fuzzed bytes as the drop file, then the write-back.

#include <cstddef>
#include <cstdint>

#include "dropfiles/readers.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::NextInput();
  fuzz::Fake().WriteFile("CALLINFO.BBS", fuzz::Bytes(data, size));
  fuzz::ReadAndWriteBack({"CALLINFO.BBS", 4, {{20}}, {{9917}}}, ReadCallInfo);
  return 0;
}
