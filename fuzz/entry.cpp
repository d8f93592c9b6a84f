// The libFuzzer entry of one target; FUZZ_TARGET names it (see CMakeLists.txt).
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::FUZZ_TARGET(data, size);
}
