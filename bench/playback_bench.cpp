// Headless playback at normal speed over a decoder stub: CPU time of the engine threads per second
// of playback, the wall-clock jitter of video deliveries against their ideal times, and the gap at
// the change from one recording of a list to the next.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/play_ctrl.h"

namespace trackette {
namespace {

// Frame rate the stub reports: a recording listed as N seconds holds N * 30 frames, so the
// one-minute run plays 1800.
constexpr uint32_t kFps = 30;
constexpr uint32_t kVideoBytes = 120 * 1024;  // a 720p MJPEG frame
constexpr uint32_t kAudioBytes = 16000;       // one second of IMA ADPCM

// A reader that hands out frames of a fixed size from memory.
class StubDecoder : public MediaDecoderInstance {
 public:
  // The map of names to lengths is only pointed to and must outlive the decoder; the payload is
  // filled once with the pattern i * 7, and every frame and audio chunk copies from it.
  explicit StubDecoder(const std::map<std::string, int>* seconds) : m_seconds(seconds) {
    m_payload.resize(kVideoBytes);
    for (size_t i = 0; i < m_payload.size(); ++i)
      m_payload[i] = static_cast<uint8_t>(i * 7);
  }
  // An unknown name fails with 1; a known one sets the frame count and rewinds both the video and
  // the audio cursor.
  int Open(const std::filesystem::path& path, bool) override {
    auto it = m_seconds->find(path.string());
    if (it == m_seconds->end()) return 1;
    m_frames = it->second * static_cast<int>(kFps);
    m_open = true;
    m_video = 0;
    m_audio = 0;
    return 0;
  }
  int IsOpen() override { return m_open; }
  void Close() override { m_open = false; }
  const VideoFormat* GetVideoFormat() override { return m_open ? &m_format : nullptr; }
  const AudioFormat* GetAudioFormat() override { return &m_audio_format; }
  const WaveFormat* GetWaveFormat() override { return nullptr; }
  int ReadChunk(RawChunk**) override { return -1; }
  void FreeChunk(RawChunk*) override {}
  // The skip is added before any check, so it moves the cursor even when the read fails; a skip of
  // 2 at frame 10 delivers frame 12 and leaves the cursor at 13. A record with less room than one
  // frame is refused.
  int ReadVideoInto(VideoChunkDesc* r, int skip) override {
    m_video += skip;
    if (!m_open || m_video >= m_frames || r->capacity < kVideoBytes) return -1;
    Fill(r);
    return 0;
  }
  int ReadVideo(VideoChunkDesc** r, int skip) override {
    m_video += skip;
    if (!m_open || m_video >= m_frames) return -1;
    if (*r == nullptr) *r = AllocVideoChunk(kVideoBytes);
    Fill(*r);
    return 0;
  }
  // Moves past n + 1 frames and never fails, even beyond the end; the next read fails instead.
  int SkipVideo(int n) override {
    m_video += n + 1;
    return 0;
  }
  int ReadVideoNext(VideoChunkDesc** r) override { return ReadVideo(r, 0); }
  // Chunk k carries pts k seconds; reads fail once every whole second is handed out, e.g. after 60
  // chunks for a 60-second recording.
  int ReadAudioInto(AudioChunkDesc* r) override {
    if (!m_open || m_audio >= m_frames / static_cast<int>(kFps)) return -1;
    r->format = m_audio_format;
    r->size = kAudioBytes;
    std::memcpy(r->payload, m_payload.data(), kAudioBytes);
    r->pts_ns = static_cast<uint64_t>(m_audio) * 1000000000ULL;
    ++m_audio;
    return 0;
  }
  int ReadAudio(AudioChunkDesc**) override { return -1; }
  int SkipAudio() override { return 0; }
  void FreeVideo(VideoChunkDesc* r) override { ReleaseVideoChunk(r); }
  void FreeAudio(AudioChunkDesc* r) override { FreeAudioChunk(r); }
  // Integer division gives 33333333 ns, so frame pts fall a third of a nanosecond per frame short
  // of the exact times.
  uint64_t GetFrameDuration() override { return 1000000000ULL / kFps; }
  uint32_t GetFrameRate() override { return kFps; }
  uint32_t GetTotalFrames() override { return static_cast<uint32_t>(m_frames); }
  // Out-of-range frames return -1 and leave both cursors alone; otherwise audio moves to the
  // second holding the frame, e.g. frame 95 puts it at chunk 3.
  int SeekVideo(int frame) override {
    if (frame < 0 || frame >= m_frames) return -1;
    m_video = frame;
    m_audio = frame / static_cast<int>(kFps);
    return frame;
  }
  int Seek(int frame) override { return SeekVideo(frame); }
  uint64_t GetVideoTime() override { return static_cast<uint64_t>(m_video) * GetFrameDuration(); }
  int GetVideoFrameIndex() override { return m_video; }

 private:
  // Pts and frame number come from the cursor before it advances, so frame k always carries pts k
  // * 33333333 ns.
  void Fill(VideoChunkDesc* r) {
    r->format = m_format;
    r->size = kVideoBytes;
    std::memcpy(r->buffer, m_payload.data(), kVideoBytes);
    r->pts_ns = static_cast<uint64_t>(m_video) * GetFrameDuration();
    r->frame_number = static_cast<uint32_t>(m_video);
    ++m_video;
  }

  const std::map<std::string, int>* m_seconds;
  std::vector<uint8_t> m_payload;
  VideoFormat m_format{kVideoMjpeg, 1280, 720, 0};
  AudioFormat m_audio_format{1, 32000};
  bool m_open = false;
  int m_frames = 0;
  int m_video = 0;
  int m_audio = 0;
};

using Clock = std::chrono::steady_clock;

struct Delivery {
  Clock::time_point at;
  uint64_t pts_ns;
  int32_t file_index;
};

// Copies each frame into a staging buffer as the real delivery does, and models a sound output
// that plays queued chunks in real time.
class BenchPlayer : public PlayCtrl {
 public:
  // The staging area is one frame larger than the wrap point so a copy begun just below it fits;
  // 4000 reserved records exceed what these runs push, so pushes during playback never reallocate.
  explicit BenchPlayer(const std::map<std::string, int>* seconds) : a(seconds), b(seconds) {
    InstallReaders(&a, &b);
    m_staging.resize(786432 + kVideoBytes);
    deliveries.reserve(4000);
  }
  // Stops the engine threads while a, b and the other members they reach through the overrides
  // still exist; the base destructor runs only after these are destroyed.
  ~BenchPlayer() override { ShutdownThreads(); }

  // Blocks until Notify has seen the end of the list; the predicate also covers an end that came
  // before the wait began.
  void WaitEnd() {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_ended; });
  }

  StubDecoder a;
  StubDecoder b;
  std::vector<Delivery> deliveries;  // written on the pacing thread, read after the end
  int seeks = 0;

 protected:
  int DeliverVideo(VideoChunkDesc* d) override {
    std::memcpy(m_staging.data() + m_staging_pos, d->buffer, d->size);
    // Wraps to 0 once the next copy would start at or past 786432: with 122880-byte frames seven
    // copies fit, the seventh at 737280.
    m_staging_pos = m_staging_pos + d->size < 786432 ? m_staging_pos + d->size : 0;
    deliveries.push_back({Clock::now(), d->pts_ns, d->file_index});
    return 0;
  }
  // m_sound_end marks when the queued sound runs out and restarts from now if it already has; the
  // latency is the time still queued and each chunk adds one second, so two chunks sent at once
  // report 0 ms then 1000 ms.
  int DeliverAudio(AudioChunkDesc* d, int32_t* latency_ms) override {
    if (d->size == 0) return 0;
    const auto now = Clock::now();
    if (m_sound_end < now) m_sound_end = now;
    *latency_ms = static_cast<int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(m_sound_end - now).count());
    m_sound_end += std::chrono::seconds(1);
    return 0;
  }
  int Notify(int32_t code, void*) override {
    if (code == kNotifySeek) {
      ++seeks;
      m_sound_end = Clock::now();  // a seek resets the sound output
    }
    if (code == kNotifyEndOfList) {
      std::lock_guard lock(m_mutex);
      m_ended = true;
      m_cv.notify_all();
    }
    return 0;
  }

 private:
  std::vector<uint8_t> m_staging;
  size_t m_staging_pos = 0;
  Clock::time_point m_sound_end{};
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_ended = false;
};

// CPU time of every thread in the process, so the engine threads count along with this one.
double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Sorts a copy and picks the truncated rank p * (n - 1): for 1800 values p = 0.99 gives index
// 1781. An empty list gives 0.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
  return v[i];
}

void BM_PlayOneMinute720p(benchmark::State& state) {
  const std::map<std::string, int> seconds = {{"one-minute", 60}};
  for (auto _ : state) {
    BenchPlayer player(&seconds);
    if (player.OpenSingle("one-minute") != 0) {
      state.SkipWithError("open failed");
      return;
    }
    // Frames delivered by the open, before Play, are left out of every figure.
    const size_t still = player.deliveries.size();
    const double cpu0 = ProcessCpuSeconds();
    const auto wall0 = Clock::now();
    player.Play();
    player.WaitEnd();
    const double cpu = ProcessCpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    player.Stop();

    // Offsets of each delivery from its ideal time, anchored at the first one played.
    std::vector<double> offsets;
    const Delivery& first = player.deliveries[still];
    for (size_t i = still; i + 1 < player.deliveries.size(); ++i) {  // the last is the still
      const Delivery& d = player.deliveries[i];
      // Positive means late: a frame with pts one second after the first that arrives 1003 ms
      // after it has an offset of about 3 ms.
      const double actual = std::chrono::duration<double, std::milli>(d.at - first.at).count();
      const double ideal = static_cast<double>(d.pts_ns - first.pts_ns) / 1e6;
      offsets.push_back(actual - ideal);
    }
    // The median offset is the steady lag; jitter is each offset's absolute distance from it.
    const double median = Percentile(offsets, 0.5);
    std::vector<double> jitter;
    for (double o : offsets)
      jitter.push_back(o > median ? o - median : median - o);
    // Divides by the 60 seconds of content rather than the wall time, so 1.2 s of CPU reads as 20
    // ms per second.
    state.counters["cpu_ms_per_s"] = cpu * 1000 / 60.0;
    state.counters["wall_s"] = wall;
    state.counters["frames"] = static_cast<double>(offsets.size());
    state.counters["offset_median_ms"] = median;
    state.counters["jitter_median_ms"] = Percentile(jitter, 0.5);
    state.counters["jitter_p99_ms"] = Percentile(jitter, 0.99);
    state.counters["resync_seeks"] = player.seeks;
  }
}
BENCHMARK(BM_PlayOneMinute720p)->Iterations(1)->Unit(benchmark::kSecond);

void BM_ListChangeGap(benchmark::State& state) {
  const std::map<std::string, int> seconds = {{"a", 5}, {"b", 5}, {"c", 5}};
  for (auto _ : state) {
    BenchPlayer player(&seconds);
    player.SetPlaylist({{"a", 0, 0}, {"b", 0, 0}, {"c", 0, 0}});
    if (player.OpenIndex(0) != 0) {
      state.SkipWithError("open failed");
      return;
    }
    const size_t still = player.deliveries.size();
    player.Play();
    player.WaitEnd();
    player.Stop();
    double worst_change = 0;
    std::vector<double> intervals;
    // Starts one past the first played delivery so each is compared with the one before it, and
    // stops before the closing still.
    for (size_t i = still + 1; i + 1 < player.deliveries.size(); ++i) {
      const double gap = std::chrono::duration<double, std::milli>(player.deliveries[i].at -
                                                                   player.deliveries[i - 1].at)
                             .count();
      // A change of file index marks the move to the next recording; only the largest such gap is
      // kept, the rest feed the ordinary intervals.
      if (player.deliveries[i].file_index != player.deliveries[i - 1].file_index) {
        worst_change = std::max(worst_change, gap);
      } else {
        intervals.push_back(gap);
      }
    }
    state.counters["change_gap_max_ms"] = worst_change;
    state.counters["interval_median_ms"] = Percentile(intervals, 0.5);
    state.counters["interval_p99_ms"] = Percentile(intervals, 0.99);
    state.counters["resync_seeks"] = player.seeks;
  }
}
BENCHMARK(BM_ListChangeGap)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace trackette
