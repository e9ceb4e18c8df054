// Playback through the whole engine (facade, player, video context with a headless target, sound
// output over the null device) of simulated recordings: frames shown and skipped and process CPU
// per media second at normal speed; shown frames per wall second at five times; and, as the
// yardstick, the ffmpeg program decoding and scaling the same file on one thread.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "engine/kv.h"
#include "platform/sound_device.h"
#include "platform/video_target.h"
#include "sim/sim_recording.h"

namespace trackette {
namespace {

// Length of each simulated recording; also the divisor for CPU per media second and, with 30
// frames a second, the frame count in the ffmpeg benchmark.
constexpr uint32_t kSeconds = 10;

// User plus system time of the whole process, all threads, so the player's own threads are
// counted.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One recording per picture height, written once per run.
const std::filesystem::path& Recording(uint32_t height) {
  // Cache keyed by picture height, so each height is written once however many benchmarks use it.
  static std::map<uint32_t, std::filesystem::path> made;
  auto it = made.find(height);
  if (it != made.end()) return it->second;
  const auto dir = std::filesystem::temp_directory_path() / "trackette-facade-bench";
  std::filesystem::create_directories(dir / std::to_string(height));
  const auto path = dir / std::to_string(height) / "rec.avi";
  sim::SimOptions o;
  // Height 1080 gives a 1920-wide picture; any other height gives 1280.
  o.width = height == 1080 ? 1920 : 1280;
  o.height = height;
  o.seconds = kSeconds;
  std::string error;
  if (!sim::WriteSimRecording(o, path, nullptr, &error))
    std::fprintf(stderr, "%s\n", error.c_str());
  return made.emplace(height, path).first->second;
}

// Counts of frames shown and skipped, plus wall and CPU seconds of one play.
struct PlayFigures {
  double shown = 0;
  double skipped = 0;
  double skipped_after_first_second = 0;
  double wall = 0;
  double cpu = 0;
};

PlayFigures PlayOnce(const std::filesystem::path& path, int speed) {
  PlayFigures out;
  QueueMessageSink sink;
  HeadlessVideoTarget window(PixelSize{1280, 720});
  KVCtrl* facade = kv::CreatePlayer();
  kv::SetNotifyWindow(facade, &sink, 0);
  kv::SetVideoWindows(facade, &window, nullptr);
  kv::SetSoundDevice(facade, std::make_unique<NullSoundDevice>());
  MediaPlayCtrl* player = kv::GetMediaPlayer(facade);
  kv::SetSourceType(player, kSourcePcFiles);
  kv::LoadFileList(player, std::vector<std::string>{path.string()});
  kv::OpenIndex(player, 0);
  // Drains what opening the file posted; a GPS message owns a heap entry in lparam that the taker
  // must delete.
  while (auto m = sink.TryTake()) {
    if (m->msg == kMsgGps) delete reinterpret_cast<_GpsValEntry*>(m->lparam);
  }
  std::set<uint32_t> shown;
  // Frame count and rate come from the first list entry; an empty list gives 0 frames and 30
  // frames a second.
  const uint32_t total = player->Entries().empty() ? 0 : player->Entries()[0].total_frames;
  const uint32_t fps = player->Entries().empty() ? 30 : player->Entries()[0].fps;
  // BM_PlayNormalSpeed passes 4 and BM_PlayFiveTimes passes 8.
  kv::SetSpeed(player, speed);
  const double cpu0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  kv::Play(player);
  // Runs until the playlist ends; a 100 ms timeout only loops back to wait again.
  for (bool ended = false; !ended;) {
    auto m = sink.TakeFor(std::chrono::milliseconds(100));
    if (!m) continue;
    if (m->msg == kMsgGps) {
      // The entry's time_key is taken as the number of the frame shown; the set counts repeated
      // keys once.
      std::unique_ptr<_GpsValEntry> e(reinterpret_cast<_GpsValEntry*>(m->lparam));
      shown.insert(e->time_key);
    }
    ended = m->msg == kMsgPlaylistEnd;
  }
  out.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  out.cpu = CpuSeconds() - cpu0;
  kv::Stop(player);
  // Polls until every player thread has stopped, so the drain below catches all late messages
  // before release.
  while (player->AnyThreadAlive())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  while (auto m = sink.TryTake()) {
    if (m->msg == kMsgGps) delete reinterpret_cast<_GpsValEntry*>(m->lparam);
  }
  kv::ReleaseMediaPlayer(player);
  kv::DestroyPlayer(facade);
  out.shown = static_cast<double>(shown.size());
  // Frames never shown: with 300 frames and 290 distinct keys, 10 are skipped.
  out.skipped = static_cast<double>(total) - out.shown;
  // Ignores the first second of start-up; at 30 frames a second only frames 30 to 299 of 300 are
  // checked.
  for (uint32_t f = fps; f < total; ++f) {
    if (shown.count(f) == 0) out.skipped_after_first_second += 1;
  }
  return out;
}

void BM_PlayNormalSpeed(benchmark::State& state) {
  const auto& path = Recording(static_cast<uint32_t>(state.range(0)));
  PlayFigures f;
  // Each benchmark runs one iteration, so the counters describe that single play.
  for (auto _ : state)
    f = PlayOnce(path, 4);
  state.counters["shown"] = f.shown;
  state.counters["skipped"] = f.skipped;
  state.counters["skipped_after_1s"] = f.skipped_after_first_second;
  state.counters["cpu_per_media_s"] = f.cpu / kSeconds;
  state.counters["wall_s"] = f.wall;
}
BENCHMARK(BM_PlayNormalSpeed)->Arg(720)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_PlayFiveTimes(benchmark::State& state) {
  const auto& path = Recording(static_cast<uint32_t>(state.range(0)));
  PlayFigures f;
  for (auto _ : state)
    f = PlayOnce(path, 8);
  state.counters["shown"] = f.shown;
  // With 300 shown in 2 wall seconds this gives 150.
  state.counters["shown_per_wall_s"] = f.shown / f.wall;
  state.counters["cpu_per_media_s"] = f.cpu / kSeconds;
  state.counters["wall_s"] = f.wall;
}
BENCHMARK(BM_PlayFiveTimes)
    ->Arg(720)
    ->Arg(1080)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The ffmpeg program decoding every frame and scaling it to the headless window on one thread.
void BM_FfmpegDecodeScale(benchmark::State& state) {
  const auto& path = Recording(static_cast<uint32_t>(state.range(0)));
  // Without ffmpeg the benchmark is skipped rather than failed.
  if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) {
    state.SkipWithError("ffmpeg not installed");
    return;
  }
  const std::string command = "ffmpeg -nostdin -loglevel error -threads 1 -i '" + path.string() +
                              "' -an -vf scale=1280:720 -pix_fmt bgra -f null -";
  double wall = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  // Frames are taken as kSeconds * 30 = 300; a 2-second run gives 150 frames a second.
  state.counters["frames_per_wall_s"] = kSeconds * 30 / wall;
}
BENCHMARK(BM_FfmpegDecodeScale)
    ->Arg(720)
    ->Arg(1080)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace trackette
