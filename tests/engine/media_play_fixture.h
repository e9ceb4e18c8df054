// A facade with its player for the tests: messages go to a queue, pictures to a sink that keeps
// what each frame record carried, and the trace file to a scratch folder.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "common/byte_order.h"
#include "common/message_sink.h"
#include "engine/kv_ctrl.h"
#include "engine/media_outputs.h"
#include "engine/media_play_ctrl.h"
#include "support/test_support.h"

namespace trackette::test {

struct SeenFrame {
  int32_t index = 0;
  int32_t gps_state = 0;
  double latitude = 0;
  double longitude = 0;
  double speed_kmh = 0;
  int64_t time = 0;
  int32_t fsize = 0;
  int32_t ftype = 0;
  int32_t speed = 0;
  const uint8_t* data = nullptr;
  uint32_t payload_mark = 0;  // first four payload bytes
};

class CapturingSink : public FrameSink {
 public:
  int Render(const _frame_t* f) override {
    SeenFrame s;
    s.index = f->index;
    s.gps_state = f->gps_state;
    s.latitude = f->latitude;
    s.longitude = f->longitude;
    s.speed_kmh = f->speed_kmh;
    s.time = f->time;
    s.fsize = f->fsize;
    s.ftype = f->ftype;
    s.speed = f->speed;
    s.data = f->data;
    if (f->fsize >= 4) s.payload_mark = LoadLE32(f->data);
    std::lock_guard lock(m_mutex);
    m_frames.push_back(s);
    return 0;
  }
  void ForgetLastFrame() override {
    std::lock_guard lock(m_mutex);
    ++m_forgets;
  }
  std::vector<SeenFrame> Frames() {
    std::lock_guard lock(m_mutex);
    return m_frames;
  }
  SeenFrame Last() {
    std::lock_guard lock(m_mutex);
    return m_frames.empty() ? SeenFrame{} : m_frames.back();
  }
  int Forgets() {
    std::lock_guard lock(m_mutex);
    return m_forgets;
  }

 private:
  std::mutex m_mutex;
  std::vector<SeenFrame> m_frames;
  int m_forgets = 0;
};

class PlayerFixture {
 public:
  PlayerFixture() {
    // The facade replaces the trace file; keep it out of the home folder.
    setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    facade = std::make_unique<KVCtrl>();
    facade->SetNotifySink(&sink, 0);
    facade->SetVideoContext(0, &video);
    player = facade->GetMediaPlayer();
  }
  ~PlayerFixture() {
    facade->ReleaseMediaPlayer();
    sink.Close();
  }

  std::vector<Message> Drain() {
    std::vector<Message> out;
    while (auto m = sink.TryTake())
      out.push_back(*m);
    return out;
  }
  std::filesystem::path TracePath() const { return state.path() / "trackette" / "debug.txt"; }

  TempDir state;
  QueueMessageSink sink;
  CapturingSink video;
  std::unique_ptr<KVCtrl> facade;
  MediaPlayCtrl* player = nullptr;
};

inline std::vector<uint32_t> Numbers(const std::vector<Message>& messages) {
  std::vector<uint32_t> out;
  for (const Message& m : messages)
    out.push_back(m.msg);
  return out;
}

}  // namespace trackette::test
