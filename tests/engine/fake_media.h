// A scripted recording reader for the playback tests: recordings are named by path and described
// by a few numbers; every frame's payload carries its recording and frame index so that deliveries
// can be checked byte for byte. Calls are logged in one ordered journal shared with the player.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "format/chunk_desc.h"
#include "format/media_decoder.h"

namespace trackette::test {

struct FakeRecording {
  int32_t id = 0;  // written into every payload
  int32_t frames = 25;
  int32_t fps = 25;
  uint32_t codec = kVideoMjpeg;
  bool open_fails = false;
  uint32_t video_bytes = 64;
  uint32_t audio_bytes = 400;
  uint64_t audio_offset_ns = 0;  // added to every audio chunk's time
  int32_t read_delay_ms = 0;     // per video read
};

// One journal entry.
struct Event {
  enum Kind { kOpen, kSeek, kRead, kNotify, kVideo, kAudio } kind;
  const void* reader = nullptr;
  int32_t a = 0;  // open: recording id; seek: target; read: skip; notify: code; video: frame
  int32_t b = 0;  // read: frame read; notify: int argument; video/audio: recording id or -1
  int32_t c = 0;  // video/audio: file index
};

class Journal {
 public:
  void Add(const Event& e) {
    std::lock_guard lock(m_mutex);
    m_events.push_back(e);
  }
  std::vector<Event> Events() {
    std::lock_guard lock(m_mutex);
    return m_events;
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_events.clear();
  }

 private:
  std::mutex m_mutex;
  std::vector<Event> m_events;
};

// Payload marks: u32 recording id and u32 frame index at the start and again at the end of the
// payload (the bytes between are left as they are, so that large frames stay cheap).
inline void FillPayload(uint8_t* p, uint32_t size, int32_t id, int32_t frame) {
  if (size < 8) return;
  std::memcpy(p, &id, 4);
  std::memcpy(p + 4, &frame, 4);
  std::memcpy(p + size - 8, &id, 4);
  std::memcpy(p + size - 4, &frame, 4);
}
// The recording id of a payload whose marks agree, or -1.
inline int32_t PayloadId(const uint8_t* p, uint32_t size, int32_t frame) {
  if (p == nullptr || size < 8) return -1;
  int32_t head[2];
  int32_t tail[2];
  std::memcpy(head, p, 8);
  std::memcpy(tail, p + size - 8, 8);
  if (head[0] != tail[0] || head[1] != tail[1] || head[1] != frame) return -1;
  return head[0];
}

class FakeDecoder : public MediaDecoderInstance {
 public:
  FakeDecoder(const std::map<std::string, FakeRecording>* library, Journal* journal)
      : m_library(library), m_journal(journal) {}

  int Open(const std::filesystem::path& path, bool) override {
    Close();
    auto it = m_library->find(path.string());
    if (it == m_library->end() || it->second.open_fails) return 1;
    m_rec = it->second;
    m_open = true;
    m_format = {m_rec.codec, 1280, 720, 0};
    m_video_pos = 0;
    m_audio_pos = 0;
    m_journal->Add({Event::kOpen, this, m_rec.id, 0, 0});
    return 0;
  }
  int IsOpen() override { return m_open ? 1 : 0; }
  void Close() override { m_open = false; }
  const VideoFormat* GetVideoFormat() override { return m_open ? &m_format : nullptr; }
  const AudioFormat* GetAudioFormat() override { return m_open ? &m_audio_format : nullptr; }
  const WaveFormat* GetWaveFormat() override { return nullptr; }
  int ReadChunk(RawChunk**) override { return -1; }
  void FreeChunk(RawChunk*) override {}

  int ReadVideoInto(VideoChunkDesc* record, int skip) override {
    if (m_rec.read_delay_ms > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(m_rec.read_delay_ms));
    }
    if (!m_open || record == nullptr || record->buffer == nullptr) return -1;
    m_video_pos += skip;
    if (m_video_pos >= m_rec.frames || record->capacity < m_rec.video_bytes) return -1;
    FillFrame(record);
    m_journal->Add({Event::kRead, this, skip, static_cast<int32_t>(record->frame_number), 0});
    return 0;
  }
  int ReadVideo(VideoChunkDesc** record, int skip) override {
    if (!m_open || m_video_pos + skip >= m_rec.frames) return -1;
    if (*record == nullptr) *record = AllocVideoChunk(m_rec.video_bytes);
    if (*record == nullptr) return -1;
    m_video_pos += skip;
    FillFrame(*record);
    return 0;
  }
  int SkipVideo(int n) override {
    m_video_pos += n + 1;
    return 0;
  }
  int ReadVideoNext(VideoChunkDesc** record) override { return ReadVideo(record, 0); }
  int ReadAudioInto(AudioChunkDesc* record) override {
    if (!m_open || record == nullptr || record->payload == nullptr) return -1;
    const int32_t chunks = (m_rec.frames + m_rec.fps - 1) / m_rec.fps;
    if (m_audio_pos >= chunks || record->room < m_rec.audio_bytes) return -1;
    record->format = m_audio_format;
    record->size = m_rec.audio_bytes;
    FillPayload(record->payload, record->size, m_rec.id, m_audio_pos);
    record->user_data = nullptr;
    record->user_data_length = 0;
    record->pts_ns = static_cast<uint64_t>(m_audio_pos) * 1000000000ULL + m_rec.audio_offset_ns;
    ++m_audio_pos;
    return 0;
  }
  int ReadAudio(AudioChunkDesc**) override { return -1; }
  int SkipAudio() override {
    ++m_audio_pos;
    return 0;
  }
  void FreeVideo(VideoChunkDesc* record) override { ReleaseVideoChunk(record); }
  void FreeAudio(AudioChunkDesc* record) override { FreeAudioChunk(record); }
  uint64_t GetFrameDuration() override {
    return m_open ? 1000000000ULL / static_cast<uint64_t>(m_rec.fps) : 0;
  }
  uint32_t GetFrameRate() override { return m_open ? static_cast<uint32_t>(m_rec.fps) : 0; }
  uint32_t GetTotalFrames() override { return m_open ? static_cast<uint32_t>(m_rec.frames) : 0; }
  int SeekVideo(int frame) override {
    if (!m_open || frame < 0 || frame >= m_rec.frames) return -1;
    m_video_pos = frame;
    m_audio_pos = frame / m_rec.fps;
    m_journal->Add({Event::kSeek, this, frame, 0, 0});
    return frame;
  }
  int Seek(int frame) override { return SeekVideo(frame); }
  uint64_t GetVideoTime() override {
    return static_cast<uint64_t>(m_video_pos) * GetFrameDuration();
  }
  int GetVideoFrameIndex() override { return m_video_pos; }

 private:
  void FillFrame(VideoChunkDesc* record) {
    record->format = m_format;
    record->size = m_rec.video_bytes;
    FillPayload(record->buffer, record->size, m_rec.id, m_video_pos);
    record->pts_ns = static_cast<uint64_t>(m_video_pos) * GetFrameDuration();
    record->frame_number = static_cast<uint32_t>(m_video_pos);
    record->flags = 0x10;
    ++m_video_pos;
  }

  const std::map<std::string, FakeRecording>* m_library;
  Journal* m_journal;
  FakeRecording m_rec;
  bool m_open = false;
  VideoFormat m_format;
  AudioFormat m_audio_format{1, 8000};
  int32_t m_video_pos = 0;
  int32_t m_audio_pos = 0;
};

}  // namespace trackette::test
