// trackette-cli play: plays recordings through the whole engine without a display and prints
// each engine message as a line (or a JSON object), then a summary per recording.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "engine/kv.h"
#include "engine/speed.h"

namespace trackette::cli {
namespace {

struct PlayOptions {
  std::vector<std::string> sources;
  int speed = kNormalSpeed;
  int display = 0;
  double seconds = 0;  // 0: until the end of the list
  bool json = false;
  std::string dump_dir;
};

// Shows nothing: counts the frames of each recording, keeps their payloads when asked, and posts
// the per-frame position and GPS messages as a display would.
class HeadlessFrames : public FrameSink {
 public:
  struct Counts {
    std::set<int32_t> shown;  // distinct frames
    int32_t last_index = -1;  // the highest frame shown
  };

  HeadlessFrames(KVCtrl* facade, std::string dump_dir)
      : m_facade(facade), m_dump_dir(std::move(dump_dir)) {}
  void SetPlayer(MediaPlayCtrl* player) { m_player = player; }

  int Render(const _frame_t* f) override {
    const int32_t index = f->index;
    const int32_t entry = m_player != nullptr ? m_player->CurrentIndex() : 0;
    {
      std::lock_guard lock(m_mutex);
      Counts& c = m_counts[entry];
      c.shown.insert(index);
      c.last_index = std::max(c.last_index, index);
    }
    if (!m_dump_dir.empty() && f->fsize > 0) {
      char name[64];
      std::snprintf(name, sizeof name, "%03d-%06d.jpg", entry, index);
      const auto path = std::filesystem::path(m_dump_dir) / name;
      if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(f->data, 1, static_cast<size_t>(f->fsize), out);
        std::fclose(out);
      }
    }
    m_facade->PostMessage(kMsgPosition, index);
    const int32_t state = f->gps_state;
    if (state != kGpsNotEvaluated) {
      auto gps = std::make_unique<_GpsValEntry>();
      gps->time_key = static_cast<uint32_t>(index);
      gps->valid = state == kGpsAttached ? 1 : 0;
      if (gps->valid != 0) {
        gps->latitude = f->latitude;
        gps->longitude = f->longitude;
        gps->speed = f->speed_kmh;
        gps->course = f->course;
      }
      // The entry belongs to the receiver from here on.
      m_facade->PostMessage(kMsgGps, reinterpret_cast<intptr_t>(gps.release()));
    }
    return 0;
  }
  void ForgetLastFrame() override {}

  std::map<int32_t, Counts> Snapshot() {
    std::lock_guard lock(m_mutex);
    return m_counts;
  }

 private:
  KVCtrl* m_facade;
  MediaPlayCtrl* m_player = nullptr;
  std::string m_dump_dir;
  std::mutex m_mutex;
  std::map<int32_t, Counts> m_counts;
};

bool ParseArgs(int argc, char** argv, PlayOptions* o) {
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "play: %s needs a value\n", name);
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "--speed") {
      const char* v = value("--speed");
      if (v == nullptr) return false;
      o->speed = std::atoi(v);
      if (!IsValidSpeed(o->speed)) {
        std::fprintf(stderr, "play: --speed takes 0..8\n");
        return false;
      }
    } else if (a == "--display") {
      const char* v = value("--display");
      if (v == nullptr) return false;
      o->display = std::atoi(v);
    } else if (a == "--seconds") {
      const char* v = value("--seconds");
      if (v == nullptr) return false;
      o->seconds = std::atof(v);
    } else if (a == "--dump-frames") {
      const char* v = value("--dump-frames");
      if (v == nullptr) return false;
      o->dump_dir = v;
    } else if (a == "--json") {
      o->json = true;
    } else if (a == "--card" || a == "--snapshot-at" || a == "--sound") {
      std::fprintf(stderr, "play: %s is not available in this build\n", a.c_str());
      return false;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "play: unknown option %s\n", a.c_str());
      return false;
    } else {
      o->sources.push_back(a);
    }
  }
  if (o->sources.empty()) {
    std::fprintf(stderr,
                 "usage: trackette-cli play SOURCE... [--speed 0..8] [--display 0|1|2] "
                 "[--seconds N] [--dump-frames DIR] [--json]\n");
    return false;
  }
  return true;
}

// Prints one engine message; remembers the G-sensor block size for the samples that follow.
void PrintMessage(const Message& m, bool json, uint32_t* gsensor_bytes) {
  nlohmann::json j{{"msg", m.msg}, {"lparam", m.lparam}};
  std::string text = std::to_string(m.msg);
  switch (m.msg) {
    case kMsgPlaylistEnd:
      text += " end";
      break;
    case kMsgCurrentEntry:
      text += " current=" + std::to_string(m.lparam);
      break;
    case kMsgGps: {
      std::unique_ptr<_GpsValEntry> gps(reinterpret_cast<_GpsValEntry*>(m.lparam));
      j["lparam"] = 0;
      j["frame"] = gps->time_key;
      j["valid"] = gps->valid;
      if (gps->valid != 0) {
        char buffer[128];
        std::snprintf(buffer, sizeof buffer, " gps %.4f %.4f %.1f km/h", gps->latitude,
                      gps->longitude, gps->speed);
        text += buffer;
        j["latitude"] = gps->latitude;
        j["longitude"] = gps->longitude;
        j["speed_kmh"] = gps->speed;
        j["course"] = gps->course;
      } else {
        text += " gps none";
      }
      break;
    }
    case kMsgGSensorInfo: {
      const auto* info = reinterpret_cast<const GSensorHeader*>(m.lparam);
      *gsensor_bytes = info->data_size;
      text += " gsensor size=" + std::to_string(info->data_size) +
              " levels=" + std::to_string(info->x_level) + "," + std::to_string(info->y_level) +
              "," + std::to_string(info->z_level);
      j["lparam"] = 0;
      j["size"] = info->data_size;
      j["levels"] = {info->x_level, info->y_level, info->z_level};
      break;
    }
    case kMsgGSensorSamples: {
      const auto* samples = reinterpret_cast<const GSensorSample*>(m.lparam);
      const size_t count = *gsensor_bytes / sizeof(GSensorSample);
      text += " gsensor samples=" + std::to_string(count);
      nlohmann::json list = nlohmann::json::array();
      for (size_t i = 0; i < count; ++i)
        list.push_back({samples[i].time_key, samples[i].x, samples[i].y, samples[i].z});
      j["lparam"] = 0;
      j["samples"] = std::move(list);
      break;
    }
    case kMsgPosition:
      text += " position=" + std::to_string(m.lparam);
      break;
    case kMsgFrameCount:
      text += " frames=" + std::to_string(m.lparam);
      break;
    case kMsgPositionReset:
      text += " reset";
      break;
    case kMsgUserData: {
      const auto* block = reinterpret_cast<const uint8_t*>(m.lparam);
      uint32_t length = 0;
      std::memcpy(&length, block + 8, 4);
      std::string data(reinterpret_cast<const char*>(block) + 12, length);
      std::string printable;
      for (unsigned char c : data)
        printable += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
      text += " userdata length=" + std::to_string(length) + " \"" + printable + "\"";
      j["lparam"] = 0;
      j["length"] = length;
      j["text"] = printable;
      break;
    }
    case kMsgCardRemoved:
      text += " card removed";
      break;
    default:
      break;
  }
  if (json) {
    std::printf("%s\n", j.dump().c_str());
  } else {
    std::printf("%s\n", text.c_str());
  }
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int RunPlay(int argc, char** argv) {
  PlayOptions o;
  if (!ParseArgs(argc, argv, &o)) return 2;
  if (!o.dump_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(o.dump_dir, ec);
  }

  QueueMessageSink sink;
  KVCtrl* facade = kv::CreatePlayer();
  HeadlessFrames frames(facade, o.dump_dir);
  kv::SetNotifyWindow(facade, &sink, 0);
  kv::SetVideoWindows(facade, &frames, nullptr);
  MediaPlayCtrl* player = kv::GetMediaPlayer(facade);
  frames.SetPlayer(player);
  kv::SetSourceType(player, kSourcePcFiles);
  kv::SetDisplayMode(o.display);

  std::error_code ec;
  const int32_t listed = o.sources.size() == 1 && std::filesystem::is_directory(o.sources[0], ec)
                             ? kv::LoadFileList(player, o.sources[0])
                             : kv::LoadFileList(player, o.sources);
  int status = 0;
  if (listed <= 0) {
    std::fprintf(stderr, "play: no recordings found\n");
    status = 1;
  }
  const auto wall_start = std::chrono::steady_clock::now();
  const double cpu_start = CpuSeconds();
  uint32_t gsensor_bytes = 0;
  bool ended = false;
  if (status == 0 && kv::OpenIndex(player, 0) != 0) {
    std::fprintf(stderr, "play: the first recording cannot be opened\n");
    status = 1;
  }
  if (status == 0) {
    kv::SetSpeed(player, o.speed);
    kv::Play(player);
    while (!ended) {
      const double elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
      if (o.seconds > 0 && elapsed >= o.seconds) break;
      auto m = sink.TakeFor(std::chrono::milliseconds(50));
      if (!m) continue;
      PrintMessage(*m, o.json, &gsensor_bytes);
      if (m->msg == kMsgPlaylistEnd) ended = true;
    }
    kv::Stop(player);
    // The engine shows the first frame again after the end; let it finish before the last
    // messages are taken (their GPS entries are ours to free).
    for (int i = 0; i < 500 && player->AnyThreadAlive(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (auto m = sink.TryTake())
      PrintMessage(*m, o.json, &gsensor_bytes);
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  const double cpu = CpuSeconds() - cpu_start;

  if (status == 0) {
    const auto counts = frames.Snapshot();
    const std::vector<KVFileInfo>& entries = player->Entries();
    double media = 0;
    uint64_t shown_total = 0;
    nlohmann::json per = nlohmann::json::array();
    const int32_t last_played = counts.empty() ? -1 : counts.rbegin()->first;
    for (const auto& [index, c] : counts) {
      if (index < 0 || static_cast<size_t>(index) >= entries.size()) continue;
      const KVFileInfo& e = entries[static_cast<size_t>(index)];
      const uint32_t fps = e.fps != 0 ? e.fps : 30;
      // A recording played to its end counts all its frames; the one playing when time ran out
      // counts those up to the last one shown.
      const int64_t reached = ended || index < last_played ? static_cast<int64_t>(e.total_frames)
                                                           : static_cast<int64_t>(c.last_index) + 1;
      const uint64_t shown = c.shown.size();
      const int64_t skipped = std::max<int64_t>(0, reached - static_cast<int64_t>(shown));
      media += static_cast<double>(reached) / fps;
      shown_total += shown;
      if (o.json) {
        per.push_back({{"index", index},
                       {"path", e.path},
                       {"shown", shown},
                       {"skipped", skipped},
                       {"frames", e.total_frames}});
      } else {
        std::printf("summary recording %d %s: shown %llu, skipped %lld of %lld frames reached\n",
                    index, e.path.c_str(), static_cast<unsigned long long>(shown),
                    static_cast<long long>(skipped), static_cast<long long>(reached));
      }
    }
    const double drift_ms = static_cast<double>(player->LastClockCorrection()) / 1e6;
    if (o.json) {
      nlohmann::json summary{{"summary",
                              {{"recordings", per.size()},
                               {"per_recording", per},
                               {"frames_shown", shown_total},
                               {"last_clock_correction_ms", drift_ms},
                               {"wall_seconds", wall},
                               {"media_seconds", media},
                               {"cpu_seconds", cpu}}}};
      std::printf("%s\n", summary.dump().c_str());
    } else {
      std::printf(
          "summary recordings played %zu, frames shown %llu, last clock correction %.1f ms\n",
          counts.size(), static_cast<unsigned long long>(shown_total), drift_ms);
      std::printf("summary wall %.2f s, media %.2f s, cpu %.2f s\n", wall, media, cpu);
    }
  }
  kv::ReleaseMediaPlayer(player);
  kv::DestroyPlayer(facade);
  return status;
}

}  // namespace trackette::cli
