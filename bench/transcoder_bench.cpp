// Cost of transcoding one 1280x720 recorder frame: decode alone, and decode plus re-encode.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "present/ff_codec.h"

namespace trackette {
namespace {

// A 1280x720 JPEG with gradients and fine detail, encoded at the quantiser the backup uses.
std::vector<uint8_t> MakeFrame() {
  FFEncoder encoder;
  if (encoder.Setup(1280, 720, 3) != 0) return {};
  AVFrame* picture = encoder.Picture();
  // Luma gets an XOR of diagonal ramps with a product term for fine detail; the two chroma planes
  // get gentle ramps over half the width on every row.
  for (int y = 0; y < 720; ++y) {
    for (int x = 0; x < 1280; ++x)
      picture->data[0][y * picture->linesize[0] + x] = static_cast<uint8_t>((x + y) ^ (x * y >> 6));
    for (int x = 0; x < 640; ++x) {
      picture->data[1][y * picture->linesize[1] + x] = static_cast<uint8_t>(x / 3 + y / 5);
      picture->data[2][y * picture->linesize[2] + x] = static_cast<uint8_t>(255 - x / 4 - y / 6);
    }
  }
  std::vector<uint8_t> frame;
  encoder.EncodeVideo(picture, frame);
  return frame;
}

void BM_Decode720p(benchmark::State& state) {
  const std::vector<uint8_t> frame = MakeFrame();
  FFDecoder decoder;
  decoder.Init(kCodecMjpeg);
  // An empty frame from MakeFrame or a decoder that will not open skips the run with no timing.
  if (frame.empty() || decoder.Open() != 0) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (auto _ : state) {
    // The same compressed frame is decoded in every pass.
    AVFrame* picture = decoder.DecodeVideo(frame.data(), static_cast<int>(frame.size()));
    benchmark::DoNotOptimize(picture);
  }
  // Compressed size of the input frame.
  state.counters["in_bytes"] = static_cast<double>(frame.size());
}
BENCHMARK(BM_Decode720p)->Unit(benchmark::kMillisecond);

void BM_DecodeAndReencode720p(benchmark::State& state) {
  const std::vector<uint8_t> frame = MakeFrame();
  FFCodec codec;
  codec.decoder.Init(kCodecMjpeg);
  // The encoder is set up with the same size and setting as MakeFrame's, so each pass re-encodes
  // the picture as it was made.
  if (frame.empty() || codec.decoder.Open() != 0 || codec.encoder.Setup(1280, 720, 3) != 0) {
    state.SkipWithError("set-up failed");
    return;
  }
  // The output buffer is 2359296 bytes while the encoder is given a limit 8 bytes smaller.
  std::vector<uint8_t> buffer(2359296);
  for (auto _ : state) {
    AVFrame* picture = codec.decoder.DecodeVideo(frame.data(), static_cast<int>(frame.size()));
    // The returned size is kept from being optimised away but is not checked.
    const int size = codec.encoder.EncodeVideo(picture, buffer.data(), 2359288);
    benchmark::DoNotOptimize(size);
  }
  state.counters["in_bytes"] = static_cast<double>(frame.size());
}
BENCHMARK(BM_DecodeAndReencode720p)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trackette
