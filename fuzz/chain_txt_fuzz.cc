// CHAIN.TXT: the fuzzed bytes as the drop file (never written back).

#include <cstddef>
#include <cstdint>

#include "dropfiles/readers.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::NextInput();
  fuzz::Fake().WriteFile("CHAIN.TXT", fuzz::Bytes(data, size));
  fuzz::ReadAndWriteBack({"CHAIN.TXT", 5, {{130}}, {{}}}, ReadChainTxt);
  return 0;
}
