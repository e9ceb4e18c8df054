// How fast the recorder simulator makes its material: one picture of the road scene, one MJPEG
// frame, one second of IMA ADPCM sound.
#include <benchmark/benchmark.h>

#include <vector>

#include "sim/drive_profile.h"
#include "sim/ima_adpcm_encoder.h"
#include "sim/recorder_jpeg.h"
#include "sim/scene_renderer.h"
#include "sim/sound_synth.h"

namespace {

using trackette::sim::SceneState;
using trackette::sim::YuvPicture;

// Each pass moves the scene half a metre and one frame on, so no two pictures are alike; the
// picture is allocated once at the width and height given as arguments.
void BM_RenderScene(benchmark::State& state) {
  YuvPicture picture;
  picture.Allocate(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  SceneState scene;
  scene.clock_text = "2024/05/17 08:15:00";
  scene.speed_kmh = 50;
  for (auto _ : state) {
    scene.distance_m += 0.5;
    ++scene.frame;
    // DoNotOptimize keeps the render from being dropped as unused.
    benchmark::DoNotOptimize(trackette::sim::RenderScene(scene, &picture));
  }
}
BENCHMARK(BM_RenderScene)->Args({1280, 720})->Args({1920, 1080})->Args({1440, 240});

// The scene is rendered once before the loop, so only the encoding is timed.
void BM_EncodeRecorderFrame(benchmark::State& state) {
  YuvPicture picture;
  picture.Allocate(1280, 720);
  SceneState scene;
  scene.clock_text = "2024/05/17 08:15:00";
  trackette::sim::RenderScene(scene, &picture);
  trackette::sim::RecorderJpegEncoder encoder;
  if (!encoder.Open(1280, 720, 4)) {
    state.SkipWithError("no MJPEG encoder");
    return;
  }
  std::vector<uint8_t> out;
  for (auto _ : state) {
    encoder.Encode(picture, &out);
    benchmark::DoNotOptimize(out.data());
  }
  // Size of the last frame encoded.
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_EncodeRecorderFrame);

// The encoder and output vector are made anew in every pass, so their set-up is timed along with
// the synthesis.
void BM_SoundSecond(benchmark::State& state) {
  const trackette::sim::DriveProfile drive(1, 1);
  for (auto _ : state) {
    const auto sound = trackette::sim::SynthesizeSound(drive, 1, 16160, 1);
    trackette::sim::ImaAdpcmEncoder encoder;
    std::vector<uint8_t> out;
    encoder.Encode(sound, &out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_SoundSecond);

}  // namespace
