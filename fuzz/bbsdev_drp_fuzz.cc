// BBSDEV.DRP: the fuzzed bytes as the drop file (never written back).

#include <cstddef>
#include <cstdint>

#include "dropfiles/readers.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::NextInput();
  fuzz::Fake().WriteFile("BBSDEV.DRP", fuzz::Bytes(data, size));
  fuzz::ReadAndWriteBack({"BBSDEV.DRP", 12, {{150}}, {{}}}, ReadBbsdevDrp);
  return 0;
}
