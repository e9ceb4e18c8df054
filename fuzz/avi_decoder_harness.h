// One pass of the AVI reader over an in-memory file: open, read every video, audio and raw
// chunk, seek a few times, collect the user data. Shared by the fuzzer and the regression test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trackette {

struct AviHarnessResult {
  bool opened = false;
  int video_frames = 0;
  int audio_chunks = 0;
  int raw_chunks = 0;
  int user_data_blocks = 0;
};

AviHarnessResult RunAviDecoderHarness(const uint8_t* data, size_t size);

}  // namespace trackette
