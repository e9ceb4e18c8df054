// A PlayCtrl for the tests: records every delivery and notification in the journal, checks each
// delivered payload against its marks, and lets a test script the sound output.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/ticks.h"
#include "engine/play_ctrl.h"
#include "fake_media.h"

namespace trackette::test {

// Waits (polling) until pred holds; false after timeout_ms. Generous timeouts: the waits bound a
// hang, they do not measure speed.
inline bool WaitUntil(const std::function<bool()>& pred, int timeout_ms = 30000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A tick source that follows the system ticks unless frozen.
class FreezableTicks : public TickSource {
 public:
  uint64_t NowMs() override { return m_frozen.load() ? m_value.load() : GetTickMs(); }
  void Freeze() {
    m_value.store(GetTickMs());
    m_frozen.store(true);
  }
  void Thaw() { m_frozen.store(false); }

 private:
  std::atomic<bool> m_frozen{false};
  std::atomic<uint64_t> m_value{0};
};

class TestPlayer : public PlayCtrl {
 public:
  using AudioHook = std::function<int(AudioChunkDesc*, int32_t*)>;
  using VideoHook = std::function<void(VideoChunkDesc*)>;

  TestPlayer(const std::map<std::string, FakeRecording>* library, Journal* journal,
             TickSource* ticks = nullptr)
      : PlayCtrl(ticks),
        reader_a(library, journal),
        reader_b(library, journal),
        m_journal(journal) {
    InstallReaders(&reader_a, &reader_b);
  }
  ~TestPlayer() override { ShutdownThreads(); }

  // Hooks are set before Play and run on the pacing thread.
  AudioHook on_audio;  // default: output failure (-1), so the clock is never corrected
  VideoHook on_video;

  FakeDecoder reader_a;
  FakeDecoder reader_b;

 protected:
  int DeliverVideo(VideoChunkDesc* desc) override {
    const int32_t id =
        PayloadId(desc->buffer, desc->size, static_cast<int32_t>(desc->frame_number));
    m_journal->Add({Event::kVideo, desc->reader, static_cast<int32_t>(desc->frame_number), id,
                    desc->file_index});
    if (on_video) on_video(desc);
    return 0;
  }
  int DeliverAudio(AudioChunkDesc* desc, int32_t* latency_ms) override {
    m_journal->Add(
        {Event::kAudio, desc->reader, static_cast<int32_t>(desc->size), 0, desc->file_index});
    if (on_audio) return on_audio(desc, latency_ms);
    return -1;
  }
  int Notify(int32_t code, void* arg) override {
    int32_t value = 0;
    const void* reader = nullptr;
    if (code == kNotifyOpened) {
      reader = arg;
    } else if (arg != nullptr) {
      value = *static_cast<int32_t*>(arg);
    }
    m_journal->Add({Event::kNotify, reader, code, value, 0});
    return 0;
  }

 private:
  Journal* m_journal;
};

// Journal queries.
inline std::vector<Event> OfKind(const std::vector<Event>& events, Event::Kind kind) {
  std::vector<Event> out;
  for (const Event& e : events) {
    if (e.kind == kind) out.push_back(e);
  }
  return out;
}

inline bool HasNotify(const std::vector<Event>& events, int32_t code) {
  for (const Event& e : events) {
    if (e.kind == Event::kNotify && e.a == code) return true;
  }
  return false;
}

// Position of the first notification with this code (and argument, when given), or -1.
inline int FindNotify(const std::vector<Event>& events, int32_t code, int from = 0,
                      const int32_t* arg = nullptr) {
  for (int i = from; i < static_cast<int>(events.size()); ++i) {
    const Event& e = events[i];
    if (e.kind == Event::kNotify && e.a == code && (arg == nullptr || e.b == *arg)) return i;
  }
  return -1;
}

}  // namespace trackette::test
