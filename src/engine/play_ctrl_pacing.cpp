// PlayCtrl: the pacing thread. It keeps the master clock: a chunk with presentation time t is due
// when the clock has run t x factor since the clock origin.
#include <cstdlib>

#include "common/trace.h"
#include "engine/play_ctrl.h"
#include "engine/speed.h"

namespace trackette {

namespace {

constexpr int64_t kNsPerMs = 1000000;
constexpr int64_t kAudioAheadNs = 2500000000;  // audio goes out at most this far ahead (x factor)
constexpr int32_t kResyncMs = 300;             // larger clock corrections resynchronise

}  // namespace

struct PlayCtrl::Pacing {
  VideoChunkDesc v;  // pending video descriptor V
  AudioChunkDesc a;  // pending audio descriptor A
  bool have_v = false;
  bool have_a = false;
  int32_t skip = 0;  // S: descriptors to skip at the next take
  bool first_audio = false;
  bool audio_late = false;
  bool no_video_armed = false;
  bool restart = false;  // back to the outer start (reader restarted)
  int32_t speed = kNormalSpeed;
  double factor = 1.0;
  TakenFrame last;  // the last video descriptor taken
  // Facts of the shown recording.
  uint64_t frame_duration = 0;  // ns
  int32_t total_frames = 0;
  int32_t frame_rate = 0;

  bool TakeV(PlayCtrl& ctrl, int32_t n) {
    if (ctrl.TakeVideo(&v, n) == nullptr) return false;
    have_v = true;
    last = {true, static_cast<int32_t>(v.frame_number), v.pts_ns, v.reader, v.file_index};
    return true;
  }
  int64_t Scaled(uint64_t pts_ns) const {
    return static_cast<int64_t>(static_cast<double>(pts_ns) * factor);
  }
};

void PlayCtrl::PacingSleep(int64_t ms) {
  while (ms > 0 && !PacingThread::StopRequested()) {
    const int64_t step = ms < 10 ? ms : 10;
    SleepMs(static_cast<uint32_t>(step));
    ms -= step;
  }
}

void PlayCtrl::Run(std::type_identity<PacingThreadTag>) {
  TRACE_DEBUG("ProcessBufferMode() Start , file index %d .. \n", m_current_index.load());
  Notify(kNotifyPacingStart, nullptr);
  Pacing p;
  do {
    // Outer start: (re)start the reader on the current recording.
    p.restart = false;
    p.have_v = false;
    p.have_a = false;
    p.audio_late = false;
    m_file_change_ack.store(false);
    m_source_reader.store(m_current_reader.load());
    if (m_source_reader.load() == nullptr) break;
    m_reader_status.store(0);
    ReaderThread::StartAndWait();
    while (m_reader_status.load() == 0 && !PacingThread::StopRequested())
      SleepMs(10);
    PacingSleep(200);
    m_last_correction.store(0);
    p.speed = m_speed.load();
    p.factor = SpeedFactor(p.speed);
    p.TakeV(*this, 0);
    bool recording_start = true;

    for (;;) {
      if (recording_start) {
        recording_start = false;
        PacingRecordingStart(p);
      }
      if (m_reader_status.load() != 1 && !p.have_v) break;

      // a. Seek request.
      if (m_seek_request.load()) {
        int32_t target = m_seek_target.load();
        TRACE_DEBUG("PlayCtrl::ProcessBufferMode() Seek to %d \n", target);
        StopReaderThread();
        {
          GinLock lock(m_reader_lock);
          target = m_current_reader.load()->SeekVideo(target);
        }
        Notify(kNotifySeek, &target);
        m_seek_request.store(false);
        p.restart = true;
        break;
      }

      // b. Speed change.
      if (m_speed_changed.exchange(false)) {
        p.speed = m_speed.load();
        p.factor = SpeedFactor(p.speed);
        int32_t target;
        if (p.TakeV(*this, p.skip)) {
          m_clock_origin.store(NowNs() - p.Scaled(p.v.pts_ns));
          target = static_cast<int32_t>(p.v.frame_number);
        } else {
          m_clock_origin.store(NowNs() - p.Scaled(p.last.pts_ns));
          target = p.last.frame;
        }
        m_seek_target.store(target);
        int32_t index = p.speed;
        Notify(kNotifySpeed, &index);
        if (p.speed == kNormalSpeed) {
          // Back at normal speed the sound restarts from the shown position.
          StopReaderThread();
          GinLock lock(m_reader_lock);
          m_current_reader.load()->SeekVideo(target);
          p.restart = true;
          break;
        }
      }

      // c. Take what is missing.
      if (!p.have_a && TakeAudio(&p.a) != nullptr) p.have_a = true;
      if (!p.have_v) p.TakeV(*this, p.skip);
      if (!p.have_v && !p.have_a) SleepMs(0);

      // d. A recording's first frame: the change to the next recording, or a re-anchor.
      if (p.have_v && p.v.frame_number == 0 && !m_file_change_ack.load()) {
        if (p.v.reader != m_current_reader.load()) {
          PacingFileChange(p);
          recording_start = true;
          continue;
        }
        m_clock_origin.store(NowNs() - p.Scaled(p.v.pts_ns));
      }

      // e, f, g. Audio.
      if (p.have_a) PacingAudio(p, NowNs() - m_clock_origin.load());

      // h. Lateness of the pending frame.
      const int64_t elapsed = NowNs() - m_clock_origin.load();
      int64_t wait = 0;
      if (p.have_v) {
        wait = p.Scaled(p.v.pts_ns) - elapsed;
        if (wait >= 0) {
          p.skip = 0;
        } else {
          const double frame_time = static_cast<double>(p.frame_duration) * p.factor;
          const int32_t behind =
              frame_time > 0 ? static_cast<int32_t>(static_cast<double>(-wait) / frame_time) : 0;
          if (p.no_video_armed && p.v.frame_number > 1 && behind > (p.frame_rate / 2) / p.factor) {
            RaiseSeekRequest(p.last.frame);
            TRACE_DEBUG("PlayCtrl::ProcessBufferMode - drop == %d after No Video Sync \n", behind);
          }
          const int32_t cap = LateSkipCap(p.speed);
          p.skip = behind < cap ? behind : cap;
        }
        p.no_video_armed = false;
      }

      // i. Sleep half of the remaining wait.
      const int64_t wait_ms = wait / kNsPerMs;
      if (wait_ms >= 2) PacingSleep(wait_ms / 2);

      // j. Show the frame.
      if (p.have_v) {
        if (DeliverVideo(&p.v) == 0) p.have_v = false;
      } else {
        TRACE_DEBUG("PlayCtrl::ProcessBufferMode - @@@@@@@@@@@@@ No Video DATA @@@@@@@@@@@@@ \n");
        PacingSleep(
            static_cast<int64_t>(static_cast<double>(p.frame_duration / kNsPerMs) * p.factor));
        p.no_video_armed = true;
      }

      // k.
      if (PacingThread::StopRequested() || m_play_state.load() != kPlayPlaying) break;
    }
  } while (p.restart && !PacingThread::StopRequested() && m_play_state.load() == kPlayPlaying);

  PacingExit(p);
}

// Step 2: the facts of the (new) current recording; shows the pending frame and anchors the clock.
void PlayCtrl::PacingRecordingStart(Pacing& p) {
  MediaDecoderInstance* reader = m_current_reader.load();
  {
    GinLock lock(m_reader_lock);
    p.frame_duration = reader->GetFrameDuration();
    p.total_frames = static_cast<int32_t>(reader->GetTotalFrames());
    p.frame_rate = static_cast<int32_t>(reader->GetFrameRate());
    if (const VideoFormat* format = reader->GetVideoFormat()) m_video_info = *format;
  }
  if (p.have_v) {
    const uint64_t pts = p.v.pts_ns;
    if (DeliverVideo(&p.v) == 0) p.have_v = false;
    m_clock_origin.store(NowNs() - p.Scaled(pts));
  }
}

// Steps f and g for the pending audio chunk; elapsed is the clock's run since the origin.
bool PlayCtrl::PacingAudio(Pacing& p, int64_t elapsed) {
  AudioChunkDesc& a = p.a;
  const bool same_recording = p.last.valid
                                  ? (a.reader == p.last.reader && a.file_index == p.last.file_index)
                                  : a.reader == m_current_reader.load();
  const bool normal = p.speed == kNormalSpeed;
  if (same_recording) {
    const int64_t due = p.Scaled(a.pts_ns);
    const int64_t ahead = due - elapsed;
    const int32_t a_delay =
        static_cast<int32_t>(static_cast<double>(ahead) / (p.factor * kNsPerMs));
    if (static_cast<double>(ahead) >= p.factor * static_cast<double>(kAudioAheadNs)) return false;
    if (p.audio_late && elapsed < static_cast<int64_t>(a.pts_ns)) return false;
    if (!normal) a.size = 0;  // consumed silently
    int32_t latency = 0;
    const int rc = DeliverAudio(&a, &latency);
    if (rc == 0) {
      if (normal) {
        const int32_t drift = latency - a_delay;
        m_clock_origin.fetch_add(static_cast<int64_t>(drift) * kNsPerMs);
        m_last_correction.store(static_cast<int64_t>(drift) * kNsPerMs);
        if (std::abs(drift) > kResyncMs) {
          if (p.last.valid) RaiseSeekRequest(p.last.frame);
          TRACE_DEBUG("Audio drift ~~~~~~~~ %d , latency %d , a_delay %d , sync a/v \n", drift,
                      latency, a_delay);
        }
      }
      p.have_a = false;
      p.audio_late = false;
      return true;
    }
    if (rc == -1) {
      if (elapsed > static_cast<int64_t>(a.pts_ns)) p.have_a = false;
      p.audio_late = true;
    }
    return false;
  }

  // The next recording's audio arrived before its video: once per recording, send it out early
  // when the output's latency covers what is left of the shown recording.
  if (p.first_audio) return false;
  if (!normal) a.size = 0;
  int32_t latency = 0;
  if (DeliverAudio(&a, &latency) == 0) {
    const int32_t left = static_cast<int32_t>(static_cast<int64_t>(p.total_frames - p.last.frame) *
                                              static_cast<int64_t>(p.frame_duration) / kNsPerMs);
    if (latency > left - 500) {
      TRACE_DEBUG("MyAudio first audio ok, latency %d ,video time left %d , tf %d , vf %d \n",
                  latency, left, p.total_frames, p.last.frame);
      p.have_a = false;
    } else {
      TRACE_DEBUG("MyAudio first audio wait, latency %d ,video time left %d , tf %d , vf %d \n",
                  latency, left, p.total_frames, p.last.frame);
    }
  }
  p.first_audio = true;
  return false;
}

// Step 5: the next recording, already open on the source reader, takes over.
void PlayCtrl::PacingFileChange(Pacing& p) {
  Notify(kNotifyFileChange, nullptr);
  MediaDecoderInstance* old_reader = m_current_reader.load();
  {
    GinLock lock(m_reader_lock);
    old_reader->Close();
  }
  Notify(kNotifyClosed, nullptr);
  const int32_t other = 1 - m_current_slot.load();
  m_current_index.store(m_file_index[other].load());
  {
    GinLock lock(m_reader_lock);
    MediaDecoderInstance* reader = m_source_reader.load();
    m_current_reader.store(reader);
    m_current_slot.store(other);
    Notify(kNotifyOpened, reader);
    int32_t frames = static_cast<int32_t>(reader->GetTotalFrames());
    Notify(kNotifyRecordingShown, &frames);
    int32_t index = m_current_index.load();
    Notify(kNotifyListIndex, &index);
  }
  m_file_change_ack.store(true);
  p.first_audio = false;
  // Audio of the old recording still pending is dropped; a chunk of the new one is kept, or the
  // new recording would lose a second of sound and resynchronise at once.
  if (p.have_a && p.a.reader != m_current_reader.load()) p.have_a = false;
}

// Step 4: the pacing thread ends by play state.
void PlayCtrl::PacingExit(Pacing& p) {
  if (m_shutdown.load()) {
    StopReaderThread();
    m_reader_status.store(0);
    return;
  }
  MediaDecoderInstance* reader = m_current_reader.load();
  if (m_play_state.load() == kPlayPaused) {
    StopReaderThread();
    if (p.last.valid && reader != nullptr) {
      // Resuming continues with the last frame taken.
      GinLock lock(m_reader_lock);
      reader->SeekVideo(p.last.frame);
    }
  }
  StopReaderThread();
  m_reader_status.store(0);
  switch (m_play_state.load()) {
    case kPlayPlaying:
      m_play_state.store(kPlayStopped);
      Notify(kNotifyEndOfList, nullptr);
      ShowFirstFrame(reader);
      TRACE_DEBUG("PlayCtrl::ProcessBufferMode END \n");
      break;
    case kPlayPaused:
      Notify(kNotifyPaused, nullptr);
      TRACE_DEBUG("PlayCtrl::ProcessBufferMode PAUSE \n");
      break;
    case kPlayStopped:
      Notify(kNotifyStopped, nullptr);
      ShowFirstFrame(reader);
      TRACE_DEBUG("PlayCtrl::ProcessBufferMode STOP \n");
      break;
    default:
      break;
  }
}

}  // namespace trackette
