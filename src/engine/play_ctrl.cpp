// PlayCtrl: construction, the public operations and the prefetch rings.
#include "engine/play_ctrl.h"

#include "common/trace.h"
#include "engine/speed.h"

namespace trackette {

// A null tick source falls back to the system counter; a failed arena allocation is only traced,
// and construction goes on.
PlayCtrl::PlayCtrl(TickSource* ticks) : m_ticks(ticks != nullptr ? ticks : SystemTicks()) {
  if (!m_video_ring.Arena().ok() || !m_audio_ring.Arena().ok()) {
    TRACE_DEBUG("PlayCtrl::PlayCtrl - prefetch arena allocation failed \n");
  }
}

PlayCtrl::~PlayCtrl() {
  ShutdownThreads();
}

void PlayCtrl::ShutdownThreads() {
  // Set before the joins, so that PacingExit returns without notifying or showing a frame. The
  // pacing thread is joined first, because its exit also stops the reader thread.
  m_shutdown.store(true);
  PacingThread::StopAndJoin();
  ReaderThread::StopAndJoin();
  NextFileThread::StopAndJoin();
}

bool PlayCtrl::AnyThreadAlive() const {
  return PacingThread::IsAlive() || ReaderThread::IsAlive() || NextFileThread::IsAlive();
}

int64_t PlayCtrl::NowNs() {
  // The tick source counts milliseconds, so this clock in ns moves in whole-millisecond steps.
  return static_cast<int64_t>(m_ticks->NowMs()) * 1000000;
}

bool PlayCtrl::IsOpen() {
  MediaDecoderInstance* reader = m_current_reader.load();
  if (reader == nullptr) return false;
  // The pointer is read without the lock, but the reader itself is asked under m_reader_lock, like
  // every other reader call.
  GinLock lock(m_reader_lock);
  return reader->IsOpen() != 0;
}

// Ends play and makes sure none of the threads is left, without showing anything.
void PlayCtrl::StopPlay() {
  // Stop() joins only while playing; the joins below also reap threads that are still alive in
  // other states, such as a pacing thread that ended by itself.
  if (m_play_state.load() == kPlayPlaying) Stop();
  PacingThread::StopAndJoin();
  NextFileThread::StopAndJoin();
}

void PlayCtrl::ShowFrameAtReaderPosition(MediaDecoderInstance* reader) {
  VideoChunkDesc* frame = nullptr;
  int rc;
  {
    GinLock lock(m_reader_lock);
    rc = reader->ReadVideoNext(&frame);
  }
  if (rc == 0 && frame != nullptr) {
    frame->file_index = m_current_index.load();
    frame->reader = reader;
    // Delivered outside the lock, so DeliverVideo does not hold up other reader calls. The frame
    // is freed even when rc is non-zero but a descriptor came back.
    DeliverVideo(frame);
  }
  if (frame != nullptr) {
    GinLock lock(m_reader_lock);
    reader->FreeVideo(frame);
  }
}

// Shows the first frame of the recording and leaves the reader there.
void PlayCtrl::ShowFirstFrame(MediaDecoderInstance* reader) {
  if (reader == nullptr) return;
  {
    GinLock lock(m_reader_lock);
    if (reader->IsOpen() == 0) return;
    reader->SeekVideo(0);
  }
  ShowFrameAtReaderPosition(reader);
  GinLock lock(m_reader_lock);
  // Reading the frame moved the reader past it, so it seeks back and play starts at frame 0.
  reader->SeekVideo(0);
}

int32_t PlayCtrl::InstallReaders(MediaDecoderInstance* reader_a, MediaDecoderInstance* reader_b) {
  StopPlay();
  Detach();
  // Slot 0 and reader A become current, and reader B is left as the spare that the next-file
  // thread opens ahead of time.
  m_readers[0] = reader_a;
  m_readers[1] = reader_b;
  m_current_slot.store(0);
  m_current_reader.store(reader_a);
  m_source_reader.store(reader_a);
  m_play_state.store(kPlayStopped);
  return 0;
}

int32_t PlayCtrl::Detach() {
  StopPlay();
  {
    GinLock lock(m_reader_lock);
    for (MediaDecoderInstance* reader : m_readers) {
      if (reader != nullptr) reader->Close();
    }
  }
  m_current_reader.store(nullptr);
  m_source_reader.store(nullptr);
  m_play_state.store(kPlayNone);
  return 0;
}

int32_t PlayCtrl::OpenFile(const std::string& path) {
  StopPlay();
  // Drops any seek left from the previous recording.
  m_seek_target.store(-1);
  m_seek_request.store(false);
  MediaDecoderInstance* reader = m_current_reader.load();
  if (reader == nullptr) return -1;
  int32_t frames = 0;
  {
    GinLock lock(m_reader_lock);
    const int rc = reader->Open(path, true);
    if (rc != 0) return rc;
    const VideoFormat* format = reader->GetVideoFormat();
    // Only MJPEG is accepted; the reader is closed again, so no half-opened recording stays
    // current.
    if (format == nullptr || format->codec_id != kVideoMjpeg) {
      reader->Close();
      return -2;
    }
    m_video_info = *format;
    frames = static_cast<int32_t>(reader->GetTotalFrames());
  }
  m_source_reader.store(reader);
  // The rings are reset without locks; StopPlay has already joined the pacing thread, whose exit
  // stops the reader thread.
  ReinitPrefetch();
  Notify(kNotifyOpened, reader);
  Notify(kNotifyRecordingShown, &frames);
  ShowFrameAtReaderPosition(reader);
  return 0;
}

int32_t PlayCtrl::OpenSingle(const std::string& path) {
  m_source_kind.store(kSourceSingle);
  const int32_t rc = OpenFile(path);
  m_play_state.store(rc == 0 ? kPlayStopped : kPlayNone);
  return rc;
}

int32_t PlayCtrl::OpenIndex(int32_t index) {
  // An invalid index returns before StopPlay, so play goes on untouched.
  if (m_playlist.empty() || index < 0 || index >= static_cast<int32_t>(m_playlist.size())) {
    return -1;
  }
  StopPlay();
  m_source_kind.store(kSourceList);
  m_current_index.store(index);
  if (m_range_play.load() && (index < m_range_start.load() || index > m_range_end.load())) {
    m_range_play.store(false);
  }
  if (IsOpen()) {
    {
      GinLock lock(m_reader_lock);
      m_current_reader.load()->Close();
    }
    Notify(kNotifyClosed, nullptr);
  }
  // Records which list entry this slot's reader holds; PacingFileChange reads the other slot's
  // entry when that reader takes over.
  m_file_index[m_current_slot.load()].store(index);
  const int32_t rc = OpenFile(m_playlist[index].path);
  m_play_state.store(rc == 0 ? kPlayStopped : kPlayNone);
  return rc;
}

int32_t PlayCtrl::Next() {
  const int32_t index = m_current_index.load();
  // With 3 entries and index 2, 3 >= 3 gives -1, and play is left as it is.
  if (index + 1 >= static_cast<int32_t>(m_playlist.size())) return -1;
  if (m_range_play.load() && index + 1 > m_range_end.load()) m_range_play.store(false);
  return OpenIndex(index + 1);
}

int32_t PlayCtrl::Prev() {
  const int32_t index = m_current_index.load();
  if (index <= 0) return -1;
  if (m_range_play.load() && index - 1 < m_range_start.load()) m_range_play.store(false);
  return OpenIndex(index - 1);
}

int32_t PlayCtrl::SetRange(int32_t start, int32_t end) {
  const int32_t count = static_cast<int32_t>(m_playlist.size());
  // start == end is a valid one-entry range; an invalid range turns range play off and returns 0
  // rather than a negative code.
  if (start < 0 || end < 0 || end >= count || start > end) {
    m_range_play.store(false);
    return 0;
  }
  m_range_start.store(start);
  m_range_end.store(end);
  m_range_play.store(true);
  return 1;
}

int32_t PlayCtrl::Close() {
  MediaDecoderInstance* reader = m_current_reader.load();
  if (reader == nullptr) return -1;
  StopPlay();
  {
    GinLock lock(m_reader_lock);
    reader->Close();
  }
  Notify(kNotifyClosed, nullptr);
  m_play_state.store(kPlayNone);
  return 0;
}

int32_t PlayCtrl::Play() {
  if (!IsOpen()) return 1;
  // A live pacing thread means a second Play does nothing.
  if (m_play_state.load() == kPlayPlaying && PacingThread::IsAlive()) return 0;
  PacingThread::StopAndJoin();  // reaps a pacing thread that ended by itself
  // Set before the thread starts, because its loop ends as soon as the state is not playing.
  m_play_state.store(kPlayPlaying);
  PacingThread::StartAndWait();
  return 0;
}

int32_t PlayCtrl::Pause() {
  if (m_play_state.load() != kPlayPlaying) return 1;
  // Set before the join, so the pacing loop stops at step k and PacingExit takes the pause path:
  // it seeks back to the last frame taken and sends kNotifyPaused.
  m_play_state.store(kPlayPaused);
  PacingThread::StopAndJoin();
  return 0;
}

int32_t PlayCtrl::Stop() {
  if (!IsOpen()) return 1;
  const int32_t state = m_play_state.load();
  // While playing, PacingExit sends kNotifyStopped and shows the first frame; while paused no
  // pacing thread runs, so that is done here instead.
  if (state == kPlayPlaying) {
    m_play_state.store(kPlayStopped);
    PacingThread::StopAndJoin();
    NextFileThread::StopAndJoin();
  } else if (state == kPlayPaused) {
    m_play_state.store(kPlayStopped);
    Notify(kNotifyStopped, nullptr);
    ShowFirstFrame(m_current_reader.load());
  }
  return 0;
}

int32_t PlayCtrl::SeekTo(int32_t frame) {
  if (!IsOpen()) return 1;
  if (m_play_state.load() == kPlayPlaying) {
    // While playing, the seek becomes a request for the pacing thread; while one is pending, a new
    // one is dropped and 0 is returned.
    if (m_seek_request.load()) return 0;
    m_seek_target.store(frame);
    m_seek_request.store(true);
    return frame;
  }
  MediaDecoderInstance* reader = m_current_reader.load();
  int32_t reached;
  {
    GinLock lock(m_reader_lock);
    reached = reader->SeekVideo(frame);
  }
  if (reached < 0) return -1;
  Notify(kNotifySeek, &reached);
  ShowFrameAtReaderPosition(reader);
  {
    // Back to the frame shown, so that play resumes with it.
    GinLock lock(m_reader_lock);
    reader->SeekVideo(reached);
  }
  // A seek made while stopped or paused leaves the recording paused at the frame shown.
  m_play_state.store(kPlayPaused);
  return reached;
}

int32_t PlayCtrl::SetSpeed(int32_t index) {
  if (!IsValidSpeed(index) || index == m_speed.load()) return -1;
  m_speed.store(index);
  // The pacing thread takes this flag with exchange at step b, so several changes in a row are
  // applied once, with the last index.
  m_speed_changed.store(true);
  return 0;
}

void PlayCtrl::SetPlaylist(std::vector<ListFileInfo> list) {
  StopPlay();
  // The list is replaced only after StopPlay has joined the pacing and next-file threads.
  m_playlist = std::move(list);
  m_source_kind.store(kSourceList);
  m_current_index.store(0);
  m_range_play.store(false);
}

void PlayCtrl::RaiseSeekRequest(int32_t target) {
  if (m_seek_request.load()) return;  // a pending request of the user wins
  m_seek_target.store(target);
  m_seek_request.store(true);
}

// --- Prefetch rings ---

int PlayCtrl::PushVideo(const VideoChunkDesc& desc, int32_t* out_skip) {
  return m_video_ring.Push(desc, out_skip, RingFactor(m_speed.load()));
}

VideoChunkDesc* PlayCtrl::TakeVideo(VideoChunkDesc* out, int32_t skip) {
  return m_video_ring.Take(out, skip);
}

int PlayCtrl::PushAudio(const AudioChunkDesc& desc) {
  return m_audio_ring.Push(desc, RingFactor(m_speed.load()));
}

AudioChunkDesc* PlayCtrl::TakeAudio(AudioChunkDesc* out) {
  return m_audio_ring.Take(out);
}

void PlayCtrl::ResetPrefetch() {
  // The locks are taken video first, then audio; code that takes both must keep this order.
  GinLock video(m_video_ring.Lock());
  GinLock audio(m_audio_ring.Lock());
  m_video_ring.ResetLocked();
  m_audio_ring.ResetLocked();
}

void PlayCtrl::ReinitPrefetch() {
  // No locks are taken here; it relies on no thread using the rings, as in OpenFile after
  // StopPlay.
  m_video_ring.ResetLocked();
  m_audio_ring.ResetLocked();
}

}  // namespace trackette
