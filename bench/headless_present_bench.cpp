// Cost of the headless video target's present (what `trackette-cli play` pays per frame shown)
// against a plain copy of the same bytes: one memcpy per destination row from a picture of the
// destination's size. BM_PresentPixelByPixel is the way the target presented before rows were
// copied (the whole client cleared, then a divide and a 3-byte copy per pixel), kept as the
// earlier peer. The counter memcpy_ratio is the present's time over the plain copy's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/video_target.h"

namespace trackette {
namespace {

struct Case {
  PixelSize picture;
  PixelRect destination;  // in an 848x480 client
};

// 720p scaled into the client, a picture of the client's size, and a 720x240 picture shown at
// its own width between black bars.
const Case kCases[] = {
    {{1280, 720}, {0, 0, 848, 480}},
    {{848, 480}, {0, 0, 848, 480}},
    {{720, 240}, {64, 120, 784, 360}},
};
constexpr PixelSize kClient{848, 480};

std::vector<uint8_t> MakePicture(PixelSize size) {
  std::vector<uint8_t> bgra(static_cast<size_t>(size.width) * size.height * 4);
  for (size_t i = 0; i < bgra.size(); ++i)
    bgra[i] = static_cast<uint8_t>(i * 31 >> 3);
  return bgra;
}

void PresentPixelByPixel(std::vector<uint8_t>& client, const uint8_t* bgra, int pitch,
                         const PixelRect& src, const PixelRect& destination) {
  for (size_t i = 0; i < client.size(); i += 4) {
    client[i] = client[i + 1] = client[i + 2] = 0;
    client[i + 3] = 0xFF;
  }
  const int dw = destination.width();
  const int dh = destination.height();
  for (int y = destination.top; y < destination.bottom; ++y) {
    const int sy =
        src.top + static_cast<int>(static_cast<int64_t>(y - destination.top) * src.height() / dh);
    const uint8_t* srow = bgra + static_cast<ptrdiff_t>(sy) * pitch;
    uint8_t* drow = client.data() + static_cast<size_t>(y) * kClient.width * 4;
    for (int x = destination.left; x < destination.right; ++x) {
      const int sx = src.left + static_cast<int>(static_cast<int64_t>(x - destination.left) *
                                                 src.width() / dw);
      std::memcpy(drow + static_cast<size_t>(x) * 4, srow + static_cast<size_t>(sx) * 4, 3);
      drow[static_cast<size_t>(x) * 4 + 3] = 0xFF;
    }
  }
}

// Seconds per plain row copy of the destination's bytes, measured over `rounds` rounds.
double MemcpySeconds(const PixelRect& destination, int rounds) {
  const size_t row = static_cast<size_t>(destination.width()) * 4;
  std::vector<uint8_t> from(row * destination.height(), 1);
  std::vector<uint8_t> to(static_cast<size_t>(kClient.width) * kClient.height * 4);
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    for (int y = 0; y < destination.height(); ++y)
      std::memcpy(to.data() + static_cast<size_t>(y + destination.top) * kClient.width * 4 +
                      static_cast<size_t>(destination.left) * 4,
                  from.data() + static_cast<size_t>(y) * row, row);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_HeadlessPresent(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  const std::vector<uint8_t> picture = MakePicture(c.picture);
  HeadlessVideoTarget target(kClient);
  const PixelRect source{0, 0, c.picture.width, c.picture.height};
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    target.Present(picture.data(), c.picture.width * 4, c.picture, source, c.destination, false);
  const double ours =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(state.iterations());
  state.counters["memcpy_ratio"] = ours / MemcpySeconds(c.destination, 200);
  state.SetLabel(std::to_string(c.picture.width) + "x" + std::to_string(c.picture.height));
}
BENCHMARK(BM_HeadlessPresent)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_PresentPixelByPixel(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  const std::vector<uint8_t> picture = MakePicture(c.picture);
  std::vector<uint8_t> client(static_cast<size_t>(kClient.width) * kClient.height * 4);
  const PixelRect source{0, 0, c.picture.width, c.picture.height};
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    PresentPixelByPixel(client, picture.data(), c.picture.width * 4, source, c.destination);
    benchmark::DoNotOptimize(client.data());
  }
  const double ours =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(state.iterations());
  state.counters["memcpy_ratio"] = ours / MemcpySeconds(c.destination, 200);
  state.SetLabel(std::to_string(c.picture.width) + "x" + std::to_string(c.picture.height));
}
BENCHMARK(BM_PresentPixelByPixel)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace trackette
