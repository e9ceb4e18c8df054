// libFuzzer target: the AVI reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "avi_decoder_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trackette::RunAviDecoderHarness(data, size);
  return 0;
}
