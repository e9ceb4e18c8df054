// Cost of showing one recorder frame through the video context (decode, date and time burn-in
// for half-height pictures, area-averaging scale into the surface) against ffmpeg decoding and
// scaling the same frames to 848x480 BGRA on one thread. The counter ffmpeg_ratio is our time per
// frame over ffmpeg's (below 1: faster than the command).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "present/ff_codec.h"
#include "present/video_ctx.h"

namespace trackette {
namespace {

constexpr int kFrames = 120;

std::vector<uint8_t> MakeFrame(int width, int height) {
  FFEncoder encoder;
  if (encoder.Setup(width, height, 3) != 0) return {};
  AVFrame* p = encoder.Picture();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      p->data[0][y * p->linesize[0] + x] = static_cast<uint8_t>((x + y) ^ (x * y >> 6));
    for (int x = 0; x < width / 2; ++x) {
      p->data[1][y * p->linesize[1] + x] = static_cast<uint8_t>(x / 3 + y / 5);
      p->data[2][y * p->linesize[2] + x] = static_cast<uint8_t>(255 - x / 4 - y / 6);
    }
  }
  std::vector<uint8_t> frame;
  encoder.EncodeVideo(p, frame);
  return frame;
}

// Seconds per frame for the ffmpeg command over a stream of kFrames copies; < 0 without ffmpeg.
double FfmpegSecondsPerFrame(const std::vector<uint8_t>& frame, const std::string& name) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / name;
  {
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < kFrames; ++i)
      out.write(reinterpret_cast<const char*>(frame.data()),
                static_cast<std::streamsize>(frame.size()));
  }
  const std::string command = "ffmpeg -hide_banner -loglevel error -threads 1 -f mjpeg -i " +
                              file.string() +
                              " -vf scale=848:480:flags=area,format=bgra -f null - 2>/dev/null";
  const auto start = std::chrono::steady_clock::now();
  const int rc = std::system(command.c_str());
  const auto end = std::chrono::steady_clock::now();
  std::filesystem::remove(file);
  if (rc != 0) return -1;
  return std::chrono::duration<double>(end - start).count() / kFrames;
}

// One frame of a given size ready to be shown through a video context into an 848x480 target.
struct ShowSetup {
  ShowSetup(int width, int height)
      : jpeg(MakeFrame(width, height)),
        fonts(FontRasterizer::Create()),
        shared(nullptr, fonts.get()),
        target({848, 480}),
        video(&shared),
        payload(jpeg) {
    shared.render.store(false);  // the window copy is not part of the comparison
    shared.channel1_queue.store(&queue);
    ready = !jpeg.empty() && video.Init(&target, &queue, 0);
    frame.data = payload.data();
    frame.fsize = static_cast<int32_t>(payload.size());
    frame.ftype = kFrameMjpeg;
    frame.time = 1700000000;
  }
  ~ShowSetup() { video.Stop(1000); }

  std::vector<uint8_t> jpeg;
  std::unique_ptr<FontRasterizer> fonts;
  PresentationState shared;
  int queue = 0;
  HeadlessVideoTarget target;
  CVideoCtx video;
  std::vector<uint8_t> payload;
  _frame_t frame{};
  bool ready = false;
};

void BM_ShowFrame(benchmark::State& state, int width, int height) {
  ShowSetup s(width, height);
  if (!s.ready) {
    state.SkipWithError("set-up failed");
    return;
  }
  s.frame.index = 1;
  for (auto _ : state) {
    if (s.video.Render(s.frame) != 0) {
      state.SkipWithError("render failed");
      break;
    }
    ++s.frame.time;  // a new stamp every frame
  }
}

// Our time per frame over kFrames frames and the command's over the same frames, back to back.
void BM_Ratio(benchmark::State& state, int width, int height) {
  ShowSetup s(width, height);
  if (!s.ready) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
      ++s.frame.time;
      s.video.Render(s.frame);
    }
    const double ours =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kFrames;
    const std::string name =
        "trackette-bench-" + std::to_string(width) + "x" + std::to_string(height) + ".mjpeg";
    const double ffmpeg = FfmpegSecondsPerFrame(s.jpeg, name);
    if (ffmpeg > 0) {
      state.counters["ours_ms_per_frame"] = ours * 1000;
      state.counters["ffmpeg_ms_per_frame"] = ffmpeg * 1000;
      state.counters["ffmpeg_ratio"] = ours / ffmpeg;
    }
  }
}

BENCHMARK_CAPTURE(BM_ShowFrame, 720p, 1280, 720)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShowFrame, 1080p, 1920, 1080)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShowFrame, 1440x240, 1440, 240)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShowFrame, 720x240, 720, 240)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ratio, 720p, 1280, 720)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ratio, 1080p, 1920, 1080)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ratio, 1440x240, 1440, 240)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ratio, 720x240, 720, 240)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trackette
