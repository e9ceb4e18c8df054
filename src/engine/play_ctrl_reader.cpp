// PlayCtrl: the reader thread, which fills the prefetch rings, and the next-file thread, which
// opens the following recording on the spare reader.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "common/trace.h"
#include "engine/play_ctrl.h"
#include "engine/speed.h"

namespace trackette {

namespace {

constexpr int kRateSamples = 20;
constexpr int32_t kLowestRate = 10;
constexpr uint32_t kNextFileDelayMs = 500;

int32_t TargetRate(int32_t fps, int32_t speed) {
  const auto r = static_cast<int32_t>(std::lround(fps / SpeedFactor(speed)));
  return r > 0 ? r : 1;
}

}  // namespace

bool PlayCtrl::WaitForWrap(PrefetchArena& arena) {
  while (!arena.WrapReady()) {
    if (ReaderThread::StopRequested()) return false;
    SleepMs(1);
  }
  arena.Wrap();
  return true;
}

bool PlayCtrl::WaitRingsEmpty() {
  while (VideoCount() > 0 || AudioCount() > 0) {
    if (ReaderThread::StopRequested()) return false;
    SleepMs(1);
  }
  return true;
}

void PlayCtrl::StartNextFileThread() {
  m_next_status.store(kNextRequested);
  NextFileThread::Start();
}

void PlayCtrl::Run(std::type_identity<ReaderThreadTag>) {
  MediaDecoderInstance* source = m_source_reader.load();
  assert(source != nullptr);
  if (source == nullptr) {
    m_reader_status.store(2);
    return;
  }
  ResetPrefetch();
  const bool list_mode = m_source_kind.load() == kSourceList;
  bool next_file_involved = false;
  if (list_mode) {
    StartNextFileThread();
    next_file_involved = true;
  }
  int32_t file_index = m_file_index[m_current_slot.load()].load();
  bool change_unacked = false;  // this thread moved on to the next recording, not yet shown

  // Decode-rate measurement.
  int32_t last_fps = -1;
  uint32_t last_width = 0;
  uint32_t last_height = 0;
  int32_t samples[kRateSamples] = {};
  int sample_pos = 0;
  int32_t rate = 1;      // R: frames per second of playback at this speed
  int32_t per_read = 0;  // P: frames skipped per read
  int32_t periodic = 0;  // Q: one frame skipped every Q reads
  int32_t periodic_count = 0;
  int32_t fast_skip = 0;  // C
  bool measured = false;
  int32_t seen_speed = m_speed.load();

  for (;;) {
    // A recording starts.
    int32_t fps;
    VideoFormat format;
    {
      GinLock lock(m_reader_lock);
      fps = static_cast<int32_t>(source->GetFrameRate());
      if (const VideoFormat* f = source->GetVideoFormat()) format = *f;
    }
    if (fps != last_fps || format.width != last_width || format.height != last_height) {
      last_fps = fps;
      last_width = format.width;
      last_height = format.height;
      rate = TargetRate(fps, seen_speed);
      std::fill(std::begin(samples), std::end(samples), fps);
    }
    int64_t t0 = NowNs();
    int32_t first_index = 0;
    int32_t last_index = 0;
    bool first_set = false;
    int32_t skip = 0;  // K; a recording's first frame is never skipped at the source
    bool audio_done = false;
    bool video_done = false;
    bool have_a = false;
    bool have_v = false;
    AudioChunkDesc a;
    VideoChunkDesc v;
    PrefetchArena& audio_arena = m_audio_ring.Arena();
    PrefetchArena& video_arena = m_video_ring.Arena();

    while (!ReaderThread::StopRequested() && !(audio_done && video_done)) {
      bool progress = false;
      const int32_t speed = m_speed.load();
      if (speed != seen_speed) {
        seen_speed = speed;
        rate = TargetRate(fps, std::max(speed, kNormalSpeed));
        t0 = NowNs();
        measured = false;
        fast_skip = 0;
      }
      const double factor = SpeedFactor(seen_speed);

      // Audio.
      if (!have_a && !audio_done && audio_arena.CanRead()) {
        a = AudioChunkDesc{};
        a.payload = audio_arena.WritePointer();
        a.room = static_cast<uint32_t>(audio_arena.margin());
        int rc;
        {
          GinLock lock(m_reader_lock);
          rc = source->ReadAudioInto(&a);
        }
        if (rc == 0 && a.Span() <= audio_arena.margin()) {
          a.file_index = file_index;
          a.reader = source;
          have_a = true;
          progress = true;
          if (audio_arena.Advance(audio_arena.OffsetOf(a.payload) + a.Span())) {
            WaitForWrap(audio_arena);
          }
        } else {
          audio_done = true;
        }
      }

      // Video.
      if (!have_v && !video_done && video_arena.CanRead()) {
        VideoChunkDesc request;
        request.buffer = video_arena.WritePointer();
        request.capacity = static_cast<uint32_t>(video_arena.margin());
        int rc;
        {
          GinLock lock(m_reader_lock);
          rc = source->ReadVideoInto(&request, skip);
        }
        if (rc == 0 && request.size <= video_arena.margin()) {
          CopyVideoDesc(&v, request);
          v.file_index = file_index;
          v.reader = source;
          have_v = true;
          progress = true;
          last_index = static_cast<int32_t>(v.frame_number);
          if (!first_set) {
            first_index = last_index;
            first_set = true;
          }
          if (video_arena.Advance(video_arena.OffsetOf(v.buffer) + v.size)) {
            WaitForWrap(video_arena);
          }
        } else {
          video_done = true;
        }
      }
      skip = 0;
      if (have_a && PushAudio(a) == 0) {
        have_a = false;
        progress = true;
      }

      // Decode-rate measurement and the adaptive skip.
      const int64_t now = NowNs();
      if (m_adaptive_skip.load()) {
        const auto scaled = static_cast<int64_t>(static_cast<double>(now - t0) / factor / 1e6);
        if (scaled > 1000) {
          const int32_t sample = static_cast<int32_t>((last_index - first_index) / (scaled / 1000));
          samples[sample_pos] = sample;
          sample_pos = (sample_pos + 1) % kRateSamples;
          int64_t sum = 0;
          for (int32_t s : samples)
            sum += s;
          int32_t average = static_cast<int32_t>(sum / kRateSamples);
          const int32_t buffered = static_cast<int32_t>(VideoCount()) / rate;
          if (buffered < 8) average -= 10 - buffered;
          if (average <= kLowestRate) average = kLowestRate;  // also a negative average
          if (average < fps / 2) {
            per_read = fps / average + 1;
            periodic = 0;
          } else if (average < fps) {
            periodic = fps / (fps - average);
            per_read = 0;
          } else {
            per_read = 0;
            periodic = 0;
          }
          periodic_count = periodic;
          t0 = now;
          first_index = last_index;
          measured = true;
        }
      } else {
        t0 = now;
        first_index = last_index;
      }

      int32_t handed_skip = 0;  // X: frames the pacing thread skipped
      if (have_v && PushVideo(v, &handed_skip) == 0) {
        if (seen_speed > kNormalSpeed && periodic > 0) {
          if (--periodic_count <= 0) {
            skip = 1;
            periodic_count = periodic;
          }
        } else if (per_read > 0) {
          skip = per_read;
        }
        have_v = false;
        progress = true;
      }

      m_reader_status.store(1);
      if (m_file_change_ack.load()) {
        if (list_mode) {
          StartNextFileThread();
          next_file_involved = true;
        }
        m_file_change_ack.store(false);
        change_unacked = false;
      }

      skip += per_read;
      if (VideoCount() > static_cast<uint32_t>(rate)) {
        SleepMs(1);
      } else {
        if (measured && fast_skip == 0) fast_skip = FastSpeedSkip(seen_speed);
        skip += handed_skip;
        if (!progress) SleepMs(1);
      }
      skip += fast_skip;
    }

    // The recording is read (or the thread is asked to stop).
    if (change_unacked) {
      while (!m_file_change_ack.load() && !ReaderThread::StopRequested())
        SleepMs(10);
      if (m_file_change_ack.exchange(false)) {
        change_unacked = false;
        StartNextFileThread();
        next_file_involved = true;
      }
    }
    if (ReaderThread::StopRequested() || !list_mode) break;

    // The next recording of the list.
    bool next_ready = false;
    for (;;) {
      while (m_next_status.load() > 0 && !ReaderThread::StopRequested())
        SleepMs(10);
      if (ReaderThread::StopRequested()) break;
      if (m_next_status.load() == kNextReady) {
        m_next_status.store(kNextNone);
        const int32_t spare_slot = 1 - m_current_slot.load();
        MediaDecoderInstance* spare = m_readers[spare_slot];
        uint32_t frames = 0;
        {
          GinLock lock(m_reader_lock);
          if (spare != nullptr && spare->IsOpen() != 0) frames = spare->GetTotalFrames();
        }
        if (frames >= 1) {
          source = spare;
          m_source_reader.store(spare);
          file_index = m_file_index[spare_slot].load();
          change_unacked = true;
          next_ready = true;
          break;
        }
      }
      // Nothing prepared: skip the entry that could not be opened.
      const int32_t current = m_current_index.load();
      int32_t next;
      if (m_range_play.load()) {
        const int32_t start = m_range_start.load();
        const int32_t end = m_range_end.load();
        if (start == end) break;
        if (!WaitRingsEmpty()) break;
        next = current >= end ? start : current + 1;
      } else {
        if (current >= static_cast<int32_t>(m_playlist.size()) - 1) break;
        if (!WaitRingsEmpty()) break;
        next = current + 1;
      }
      m_current_index.store(next);
      int32_t none = 0;
      Notify(kNotifyRecordingShown, &none);
      Notify(kNotifyListIndex, &next);
      StartNextFileThread();
      next_file_involved = true;
    }
    if (!next_ready) break;
  }

  // Finish once the pacing thread has emptied the rings.
  WaitRingsEmpty();
  if (next_file_involved && NextFileThread::IsAlive()) NextFileThread::StopAndJoin();
  m_next_status.store(kNextNone);
  m_reader_status.store(2);
}

void PlayCtrl::Run(std::type_identity<NextFileThreadTag>) {
  for (uint32_t waited = 0; waited < kNextFileDelayMs; waited += 10) {
    if (NextFileThread::StopRequested()) {
      m_next_status.store(kNextNone);
      return;
    }
    SleepMs(10);
  }
  m_next_status.store(kNextWorking);
  const int32_t count = static_cast<int32_t>(m_playlist.size());
  const int32_t current = m_current_index.load();
  const bool range = m_range_play.load();
  const int32_t start = m_range_start.load();
  const int32_t end = m_range_end.load();
  // In range play the range's start follows its end, so a one-entry range plays its entry again
  // (opened afresh on the spare reader) until repeat is switched off. Should that opening fail,
  // the reader thread ends the play instead of trying again.
  const bool exists = range || current + 1 < count;
  if (!exists) {
    m_next_status.store(kNextNone);
    return;
  }
  const int32_t next = range && current >= end ? start : current + 1;
  const int32_t slot = 1 - m_current_slot.load();
  MediaDecoderInstance* spare = m_readers[slot];
  bool ready = false;
  if (spare != nullptr && next >= 0 && next < count) {
    GinLock lock(m_reader_lock);
    spare->Close();
    m_file_index[slot].store(next);
    if (spare->Open(m_playlist[next].path, true) == 0) {
      const VideoFormat* format = spare->GetVideoFormat();
      ready = format != nullptr && format->codec_id == kVideoMjpeg && spare->GetTotalFrames() >= 1;
    }
    if (!ready) spare->Close();
  }
  m_next_status.store(ready ? kNextReady : kNextNone);
}

}  // namespace trackette
