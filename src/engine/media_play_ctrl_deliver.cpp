// MediaPlayCtrl: the per-recording data, the deliveries of the pacing thread and the reactions to
// PlayCtrl's notifications.
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "common/date_time.h"
#include "common/trace.h"
#include "engine/kv_ctrl.h"
#include "engine/media_play_ctrl.h"
#include "engine/speed.h"

namespace trackette {

namespace {

// Frame kind of a video chunk for the decoder.
constexpr int32_t kFrameH264 = 28;
// How long the end of the list waits for channel 1's queues to drain.
constexpr int kDrainWaitSteps = 300;
constexpr uint64_t kTimeSlackNs = 1000000;

// Copies a payload to the staging cursor of an arena and moves the cursor on: the next payload
// starts after this one while that lies before `wrap`, else at the arena start. A payload that
// does not fit behind the cursor goes to the arena start; one larger than the arena is not copied
// (null).
uint8_t* Stage(uint8_t* arena, size_t arena_bytes, size_t wrap, uint8_t** cursor,
               const uint8_t* payload, uint32_t size) {
  if (arena == nullptr || *cursor == nullptr || size > arena_bytes) return nullptr;
  uint8_t* dst = *cursor;
  if (static_cast<size_t>(dst - arena) + size > arena_bytes) dst = arena;
  if (size > 0) std::memcpy(dst, payload, size);
  uint8_t* end = dst + size;
  *cursor = end < arena + wrap ? end : arena;
  return dst;
}

}  // namespace

void MediaPlayCtrl::OpenQueues() {
  CVBuffer2* vq = m_facade != nullptr ? m_facade->VideoQueue(0) : nullptr;
  CABuffer2* aq = m_facade != nullptr ? m_facade->AudioQueue(0) : nullptr;
  if (vq == nullptr || aq == nullptr) return;
  if (!vq->Open(&m_video_frame) || !aq->Open(&m_audio_frame)) return;
  m_video_arena = vq->Arena();
  m_video_arena_bytes = vq->ArenaBytes();
  m_video_stage = m_video_arena;
  m_audio_arena = aq->Arena();
  m_audio_arena_bytes = aq->ArenaBytes();
  m_audio_stage = m_audio_arena;
  m_queues_open = true;
}

void MediaPlayCtrl::ResetSound() {
  SoundOutput* sound = m_facade != nullptr ? m_facade->Sound() : nullptr;
  if (sound != nullptr) sound->Reset();
}

void MediaPlayCtrl::ClearMarks() {
  m_marks.clear();
  m_next_mark = 0;
}

void MediaPlayCtrl::ForgetLastFrame() {
  if (m_facade == nullptr) return;
  if (FrameSink* sink = m_facade->VideoContext(0)) sink->ForgetLastFrame();
  m_facade->Presentation().ResetBanner();
}

void MediaPlayCtrl::OnOpened(MediaDecoderInstance* reader) {
  m_active_meta = dynamic_cast<KVCodecInstance*>(reader);
  if (m_facade != nullptr && reader != nullptr) {
    m_facade->m_fps25.store(reader->GetFrameRate() == 25 ? 1 : 0);
  }
  ForgetLastFrame();
  if (!m_queues_open) OpenQueues();
  const WaveFormat* wave = reader != nullptr ? reader->GetWaveFormat() : nullptr;
  SoundOutput* sound = m_facade != nullptr ? m_facade->Sound() : nullptr;
  if (wave != nullptr && wave->format_tag != 0 && sound != nullptr) {
    sound->Configure(static_cast<uint32_t>(wave->channels) * 65536u + wave->format_tag,
                     wave->samples_per_sec, wave->bits_per_sample);
  }
  LoadRecordingData();
  m_last_delivered = 0;
  ClearMarks();
}

void MediaPlayCtrl::LoadRecordingData() {
  m_blocks.push_back(std::make_unique<AnnouncedBlocks>());
  while (m_blocks.size() > kKeptBlockGenerations)
    m_blocks.pop_front();
  LoadGps();
  LoadGSensor();
  LoadHeader();
}

void MediaPlayCtrl::LoadGps() {
  m_gps.Clear();
  if (m_active_meta == nullptr) return;
  uint32_t size = 0;
  uint8_t* data = m_active_meta->ReadGps(&size);
  m_gps.Assign(DecodeGps(data, data != nullptr ? size : 0));
  m_active_meta->FreeBuffer(data);
}

void MediaPlayCtrl::LoadGSensor() {
  AnnouncedBlocks& blocks = *m_blocks.back();
  blocks.info = GSensorInfo{};
  GSensorHeader header{};
  uint32_t size = 0;
  uint8_t* data = m_active_meta != nullptr ? m_active_meta->ReadGSensor(&size, &header) : nullptr;
  const size_t count = data != nullptr ? size / sizeof(GSensorSample) : 0;
  if (count == 0) {
    if (m_active_meta != nullptr) m_active_meta->FreeBuffer(data);
    Post(kMsgGSensorInfo, reinterpret_cast<intptr_t>(&blocks.info));
    return;
  }
  blocks.info.x_level = header.x_level;
  blocks.info.y_level = header.y_level;
  blocks.info.z_level = header.z_level;
  try {
    blocks.samples.resize(count);
  } catch (const std::bad_alloc&) {
    m_active_meta->FreeBuffer(data);
    Post(kMsgGSensorInfo, reinterpret_cast<intptr_t>(&blocks.info));
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    GSensorSample s;
    std::memcpy(&s, data + i * sizeof s, sizeof s);
    blocks.samples[i] = ScaleGSensorSample(s, header);
  }
  m_active_meta->FreeBuffer(data);
  blocks.info.data_size = static_cast<uint32_t>(count * sizeof(GSensorSample));
  Post(kMsgGSensorInfo, reinterpret_cast<intptr_t>(&blocks.info));
  Post(kMsgGSensorSamples, reinterpret_cast<intptr_t>(blocks.samples.data()));
}

void MediaPlayCtrl::LoadHeader() {
  m_has_header = false;
  m_start_time = 0;
  if (m_active_meta == nullptr) return;
  uint32_t size = 0;
  uint8_t* data = m_active_meta->ReadHeader(&size);
  if (data != nullptr && size >= sizeof(RecordingHeader)) {
    std::memcpy(&m_header, data, sizeof m_header);
    m_has_header = true;
    const std::time_t t = StampToTime(m_header.start);
    m_start_time = t < 0 ? 0 : static_cast<int64_t>(t);
  }
  m_active_meta->FreeBuffer(data);
}

int MediaPlayCtrl::DeliverVideo(VideoChunkDesc* desc) {
  _frame_t& f = m_video_frame;
  f.ftype = desc->format.codec_id == kVideoH264 ? kFrameH264 : kFrameMjpeg;
  f.fsize = static_cast<int32_t>(desc->size);
  uint8_t* staged = Stage(m_video_arena, m_video_arena_bytes, kVideoStagingWrap, &m_video_stage,
                          desc->buffer, desc->size);
  // Without staging room the payload is shown from where it lies; it stays valid while it is
  // being rendered.
  f.data = staged != nullptr ? staged : desc->buffer;
  // Frame times are whole-nanosecond multiples of a truncated frame duration, so the first frame of
  // a second can lie a few nanoseconds short of it; a millisecond of slack puts it in its second.
  f.time = m_start_time + static_cast<int64_t>((desc->pts_ns + kTimeSlackNs) / 1000000000ULL);
  f.index = static_cast<int32_t>(desc->frame_number);
  f.config_size = 0;
  f.config = nullptr;
  f.speed = m_facade != nullptr ? m_facade->m_speed_code.load() : 1;

  if (m_next_mark < m_marks.size() && desc->pts_ns >= m_marks[m_next_mark].time_ns) {
    Post(kMsgUserData, reinterpret_cast<intptr_t>(m_marks[m_next_mark].block));
    ++m_next_mark;
  }

  m_gps.Attach(f.index, &f);

  if (m_facade != nullptr) {
    if (FrameSink* sink = m_facade->VideoContext(0)) sink->Render(&f);
  }
  m_last_delivered = f.index;
  return 0;
}

int MediaPlayCtrl::DeliverAudio(AudioChunkDesc* desc, int32_t* latency_ms) {
  if (latency_ms != nullptr) *latency_ms = 0;
  if (desc->user_data_length > 0 && desc->user_data != nullptr) {
    // A chunk offered again (the output was busy) is marked once.
    if (m_marks.empty() || m_marks.back().time_ns != desc->pts_ns) {
      auto& kept = m_blocks.back()->user_data;
      auto it = kept.find(desc->pts_ns);
      if (it == kept.end()) {
        it = kept.emplace(desc->pts_ns,
                          std::vector<uint8_t>(desc->user_data,
                                               desc->user_data + desc->user_data_length))
                 .first;
      }
      m_marks.push_back({desc->pts_ns, it->second.data()});
    }
  }
  if (desc->size == 0) return 0;

  _frame_t& f = m_audio_frame;
  uint8_t* staged = Stage(m_audio_arena, m_audio_arena_bytes, kAudioStagingWrap, &m_audio_stage,
                          desc->payload, desc->size);
  f.data = staged != nullptr ? staged : desc->payload;
  f.fsize = static_cast<int32_t>(desc->size);
  f.ftype = ft_imaadpcm;
  f.speed = m_facade != nullptr ? m_facade->m_speed_code.load() : 1;
  m_audio_time_ns = desc->pts_ns;

  SoundOutput* sound = m_facade != nullptr ? m_facade->Sound() : nullptr;
  if (sound == nullptr) return -1;
  int32_t latency = 0;
  const int rc = sound->Process(&f, &latency);
  if (latency_ms != nullptr) *latency_ms = latency;
  return rc;
}

int MediaPlayCtrl::Notify(int32_t code, void* arg) {
  const int32_t value = (code != kNotifyOpened && arg != nullptr) ? *static_cast<int32_t*>(arg) : 0;
  switch (code) {
    case kNotifyOpened:
      OnOpened(static_cast<MediaDecoderInstance*>(arg));
      break;
    case kNotifyClosed: {
      ForgetLastFrame();
      AnnouncedBlocks& blocks = *m_blocks.back();
      if (!blocks.samples.empty()) {
        // A block of its own, so that the one announced before keeps its contents.
        auto cleared = std::make_unique<AnnouncedBlocks>();
        cleared->info = blocks.info;
        cleared->info.data_size = 0;
        const GSensorInfo* info = &cleared->info;
        m_blocks.push_back(std::move(cleared));
        while (m_blocks.size() > kKeptBlockGenerations)
          m_blocks.pop_front();
        Post(kMsgGSensorInfo, reinterpret_cast<intptr_t>(info));
      }
      break;
    }
    case kNotifyPaused:
    case kNotifyStopped:
      ResetSound();
      ClearMarks();
      break;
    case kNotifyEndOfList: {
      CVBuffer2* vq = m_facade != nullptr ? m_facade->VideoQueue(0) : nullptr;
      CABuffer2* aq = m_facade != nullptr ? m_facade->AudioQueue(0) : nullptr;
      for (int i = 0; i < kDrainWaitSteps; ++i) {
        const bool busy = (vq != nullptr && vq->Count() > 0) || (aq != nullptr && aq->Count() > 0);
        if (!busy) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      Post(kMsgPlaylistEnd, 0);
      ResetSound();
      ClearMarks();
      break;
    }
    case kNotifySeek:
      if (value == m_last_delivered) break;
      m_gps.MoveTo(value);
      Post(kMsgPosition, value);
      ResetSound();
      // The rings are refilled from the new position, with its user data.
      ClearMarks();
      break;
    case kNotifyRecordingShown:
      Post(kMsgFrameCount, value);
      Post(kMsgPositionReset, 0);
      Post(kMsgPosition, 0);
      break;
    case kNotifyFileChange:
      return 0;
    case kNotifyListIndex:
      Post(kMsgCurrentEntry, value);
      break;
    case 12:
      ResetSound();
      break;
    case kNotifySpeed:
      if (value != kNormalSpeed) ResetSound();
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace trackette
