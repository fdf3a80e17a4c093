// GTUSER.BBS: the fuzzed bytes as the drop file (never written back).

#include <cstddef>
#include <cstdint>

#include "dropfiles/readers.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::NextInput();
  fuzz::Fake().WriteFile("GTUSER.BBS", fuzz::Bytes(data, size));
  fuzz::ReadAndWriteBack({"GTUSER.BBS", 9, {{45}}, {{}}}, ReadGtUser);
  return 0;
}
