// PlayCtrl plays one recording or a list of recordings on three threads:
//  - the pacing thread takes chunk descriptors from the prefetch rings, keeps the clock, hands each
//    video frame over when its time has come, drops late frames, feeds the sound ahead of time and
//    corrects the clock from the sound output's latency;
//  - the reader thread fills the rings from the current recording reader, skipping frames when
//    decoding cannot keep up or the speed is high, and moves on to the next recording of the list;
//  - the next-file thread opens the following recording on the spare reader ahead of time, so that
//    the change of recording is seamless.
// A deriving class supplies DeliverVideo, DeliverAudio and Notify, and must call ShutdownThreads()
// in its destructor.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "common/gin_mutex.h"
#include "common/gin_thread.h"
#include "common/ticks.h"
#include "engine/prefetch_rings.h"
#include "format/chunk_desc.h"
#include "format/media_decoder.h"

namespace trackette {

// One entry of the playlist.
struct ListFileInfo {
  std::string path;
  uint32_t size_low = 0;
  uint32_t size_high = 0;
};

enum PlayStateCode : int32_t {
  kPlayNone = 0,  // no recording
  kPlayPlaying = 1,
  kPlayPaused = 2,
  kPlayStopped = 3,  // open and ready
};

enum SourceKind : int32_t {
  kSourceSingle = 1,
  kSourceList = 2,
};

// Codes passed to Notify, with their argument.
enum NotifyCode : int32_t {
  kNotifyOpened = 1,          // the reader: a recording was opened or became current
  kNotifyClosed = 2,          // none: the current recording was closed
  kNotifyPacingStart = 3,     // none
  kNotifyPaused = 4,          // none
  kNotifyStopped = 5,         // none
  kNotifyEndOfList = 6,       // none
  kNotifySeek = 7,            // int32_t*: the frame index reached
  kNotifyRecordingShown = 8,  // int32_t*: the new recording's frame count, 0 while skipping one
  kNotifyFileChange = 9,      // none: the shown recording ends and the next one takes over
  kNotifyListIndex = 10,      // int32_t*: the current list index
  kNotifySpeed = 13,          // int32_t*: the new speed index
};

// Next-file status.
enum : int32_t {
  kNextNone = -1,
  kNextReady = 0,
  kNextRequested = 1,
  kNextWorking = 2,
};

// Tags that tell the three thread bases of PlayCtrl apart.
struct PacingThreadTag {};
struct NextFileThreadTag {};
struct ReaderThreadTag {};

class PlayCtrl : public GinThread<PacingThreadTag>,
                 public GinThread<NextFileThreadTag>,
                 public GinThread<ReaderThreadTag> {
 public:
  using PacingThread = GinThread<PacingThreadTag>;
  using NextFileThread = GinThread<NextFileThreadTag>;
  using ReaderThread = GinThread<ReaderThreadTag>;

  // ticks: where the clock is read (null: the system tick counter).
  explicit PlayCtrl(TickSource* ticks = nullptr);
  ~PlayCtrl() override;

  // --- Public operations (caller's thread). All return 0 when done unless stated. ---
  // Stops and detaches, then installs the two readers; reader A becomes current.
  int32_t InstallReaders(MediaDecoderInstance* reader_a, MediaDecoderInstance* reader_b);
  // Stops play, closes both readers and forgets the current one.
  int32_t Detach();
  // Opens a path on the current reader and shows its first frame. -1 without a reader, -2 when the
  // video is not MJPEG, else the reader's open error.
  int32_t OpenFile(const std::string& path);
  int32_t OpenSingle(const std::string& path);
  // Opens entry i of the playlist; -1 when there is no such entry.
  int32_t OpenIndex(int32_t index);
  int32_t Next();
  int32_t Prev();
  // Plays entries start..end in a loop. 1 on success; 0 for an invalid range (range play ends).
  int32_t SetRange(int32_t start, int32_t end);
  // -1 without a reader.
  int32_t Close();
  // 1 when no recording is open.
  int32_t Play();
  // 1 unless playing.
  int32_t Pause();
  // 1 without an open recording.
  int32_t Stop();
  // The frame reached (the target while playing; 0 when a seek is already pending), 1 without an
  // open recording, -1 when the reader cannot seek there.
  int32_t SeekTo(int32_t frame);
  // 0 accepted, -1 for an invalid or unchanged index.
  int32_t SetSpeed(int32_t index);

  // Installs the playlist: list mode, current index 0, range play off.
  void SetPlaylist(std::vector<ListFileInfo> list);
  void SetAdaptiveSkip(bool on) { m_adaptive_skip.store(on); }

  // --- State ---
  int32_t PlayState() const { return m_play_state.load(); }
  int32_t SpeedIndex() const { return m_speed.load(); }
  int32_t CurrentIndex() const { return m_current_index.load(); }
  bool RangePlay() const { return m_range_play.load(); }
  int32_t SourceKindValue() const { return m_source_kind.load(); }
  MediaDecoderInstance* CurrentReader() const { return m_current_reader.load(); }
  const VideoFormat& CurrentVideoInfo() const { return m_video_info; }
  // Clock origin of the pacing thread (ns of the tick source) and the last correction applied to it
  // from the sound output's latency (ns).
  int64_t ClockOrigin() const { return m_clock_origin.load(); }
  int64_t LastClockCorrection() const { return m_last_correction.load(); }
  // True while any of the three threads runs.
  bool AnyThreadAlive() const;

  // --- Prefetch rings ---
  int PushVideo(const VideoChunkDesc& desc, int32_t* out_skip);
  VideoChunkDesc* TakeVideo(VideoChunkDesc* out, int32_t skip);
  int PushAudio(const AudioChunkDesc& desc);
  AudioChunkDesc* TakeAudio(AudioChunkDesc* out);
  // Empties both rings and arenas (video ring lock, then audio ring lock).
  void ResetPrefetch();
  // The same, without locks; done when a recording is opened.
  void ReinitPrefetch();
  uint32_t VideoCount() const { return m_video_ring.Count(); }
  uint32_t AudioCount() const { return m_audio_ring.Count(); }
  int32_t PendingSkip() { return m_video_ring.PendingSkip(); }
  VideoPrefetchRing& VideoRing() { return m_video_ring; }
  AudioPrefetchRing& AudioRing() { return m_audio_ring; }

 protected:
  // The pacing thread's video frame: 0 taken, other values keep it and retry.
  virtual int DeliverVideo(VideoChunkDesc* desc) = 0;
  // The pacing thread's audio chunk: 0 written to the output (latency_ms receives the output's
  // latency), -1 output failure, other values keep it.
  virtual int DeliverAudio(AudioChunkDesc* desc, int32_t* latency_ms) = 0;
  virtual int Notify(int32_t code, void* arg) = 0;

  // Stops all three threads without further notifications or deliveries.
  void ShutdownThreads();

  // The pacing thread's body.
  void Run(std::type_identity<PacingThreadTag>) override;

 private:
  struct TakenFrame {
    bool valid = false;
    int32_t frame = 0;
    uint64_t pts_ns = 0;
    MediaDecoderInstance* reader = nullptr;
    int32_t file_index = 0;
  };
  struct Pacing;  // the pacing thread's locals

  void Run(std::type_identity<NextFileThreadTag>) override;
  void Run(std::type_identity<ReaderThreadTag>) override;

  int64_t NowNs();
  bool IsOpen();
  void StopPlay();
  void ShowFrameAtReaderPosition(MediaDecoderInstance* reader);
  void ShowFirstFrame(MediaDecoderInstance* reader);
  void RaiseSeekRequest(int32_t target);

  // Pacing thread steps.
  void PacingRecordingStart(Pacing& p);
  bool PacingAudio(Pacing& p, int64_t elapsed);
  void PacingFileChange(Pacing& p);
  void PacingExit(Pacing& p);
  void StopReaderThread() { ReaderThread::StopAndJoin(); }
  // Sleeps up to ms in short steps, returning early when the pacing thread is asked to stop.
  void PacingSleep(int64_t ms);

  // Reader thread steps.
  bool WaitForWrap(PrefetchArena& arena);
  bool WaitRingsEmpty();
  void StartNextFileThread();

  TickSource* m_ticks;

  // Readers and playlist.
  MediaDecoderInstance* m_readers[2] = {nullptr, nullptr};
  std::atomic<MediaDecoderInstance*> m_current_reader{nullptr};
  std::atomic<MediaDecoderInstance*> m_source_reader{nullptr};
  std::atomic<int32_t> m_current_slot{0};
  std::atomic<int32_t> m_file_index[2] = {0, 0};
  std::vector<ListFileInfo> m_playlist;
  std::atomic<int32_t> m_current_index{0};
  std::atomic<bool> m_range_play{false};
  std::atomic<int32_t> m_range_start{0};
  std::atomic<int32_t> m_range_end{0};

  // Play state and requests.
  std::atomic<int32_t> m_play_state{kPlayNone};
  std::atomic<int32_t> m_source_kind{kSourceSingle};
  std::atomic<int32_t> m_speed{4};
  std::atomic<bool> m_speed_changed{false};
  std::atomic<bool> m_seek_request{false};
  std::atomic<int32_t> m_seek_target{-1};
  std::atomic<int32_t> m_reader_status{0};  // 0 not started, 1 reading, 2 finished
  std::atomic<bool> m_file_change_ack{false};
  std::atomic<int32_t> m_next_status{kNextNone};
  std::atomic<bool> m_adaptive_skip{true};
  std::atomic<bool> m_shutdown{false};
  VideoFormat m_video_info;

  // Clock.
  std::atomic<int64_t> m_clock_origin{0};
  std::atomic<int64_t> m_last_correction{0};

  // Prefetch.
  VideoPrefetchRing m_video_ring;
  AudioPrefetchRing m_audio_ring;
  GinMutex m_reader_lock;  // serialises every call into a recording reader
};

}  // namespace trackette
