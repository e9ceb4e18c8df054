// KVCtrl: the one object through which the program drives the engine. It owns per display channel
// the frame pacer and the frame queues, holds the video contexts and the sound output it hands
// frames to, the display settings and the snapshot request, the device tools, and the one
// MediaPlayCtrl; everything that happens is reported as engine messages to the notification sink.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/message_sink.h"
#include "devtools/card_tools.h"
#include "engine/fps_ctrl.h"
#include "engine/frame_queues.h"
#include "engine/media_outputs.h"
#include "jobs/job_owner.h"
#include "jobs/job_types.h"
#include "platform/font_rasterizer.h"
#include "platform/sound_device.h"
#include "platform/video_target.h"
#include "present/presentation_state.h"

namespace trackette {

class MediaPlayCtrl;

inline constexpr int kChannels = 2;

// Player states as last requested through the flat interface.
enum FacadePlayerState : int32_t {
  kFacadeUnset = -1,
  kFacadeStopped = 0,
  kFacadePlaying = 1,
  kFacadePaused = 2,
};

class VideoCtxSink;
class AudioOutputSound;
class CSourceBoxCtx;

class KVCtrl : public JobOwner {
 public:
  static constexpr size_t kVideoQueueArena = 3145728;
  static constexpr size_t kAudioQueueArena = 441000;
  static constexpr int32_t kQueueSizeHint = 262144;

  KVCtrl();
  ~KVCtrl() override;
  KVCtrl(const KVCtrl&) = delete;
  KVCtrl& operator=(const KVCtrl&) = delete;

  // --- Wiring ---
  void SetNotifySink(MessageSink* sink, intptr_t value);
  // The display windows: the first GetMediaPlayer gives each a video context.
  void SetVideoWindows(VideoTarget* channel1, VideoTarget* channel2);
  // Puts a picture sink of the caller's in place of a channel's video context.
  void SetVideoContext(int channel, FrameSink* sink);
  FrameSink* VideoContext(int channel) const;
  // The sound output playback writes to (null: no sound).
  void SetSoundOutput(SoundOutput* output);
  // Plays through a sound output of the facade's own on this device.
  void UseSoundDevice(std::unique_ptr<SoundDevice> device);
  SoundOutput* Sound() const { return m_sound.load(); }
  // Posts an engine message with this facade as the sender; lost without a sink.
  void PostMessage(uint32_t msg, intptr_t lparam);

  // --- Source ---
  // Stores the text trimmed; returns the card flag (1 for "car2://...").
  int32_t SetSource(const std::string& text);
  const std::string& SourceText() const { return m_source_text; }
  const std::string& SourcePath() const { return m_source_path; }
  int32_t CardSourceFlag() const { return m_card_source; }

  // Player state 0, job flag 0, a short pause, then the job context is closed.
  void CloseJob();

  // --- Background jobs ---
  // Starts a job on the job context: false (nothing happens) without records or with an empty
  // first output path; otherwise the job flag. The records stay the caller's until the job ends.
  int32_t StartJob(JobRecord* records, int32_t count, int32_t kind, int32_t channel);
  // The same, for card jobs that act on the recordings the identities name (one list per record)
  // and on nothing else.
  int32_t StartJob(JobRecord* records, int32_t count, int32_t kind, int32_t channel,
                   JobIdentities identities);
  // The card volume's path, which the jobs dismount before they write to the card.
  void SetVolumePath(const std::string& path);
  CSourceBoxCtx& JobContext() { return *m_job; }

  // --- JobOwner ---
  void PostJobMessage(uint32_t msg, intptr_t lparam) override { PostMessage(msg, lparam); }
  void SendJobMessage(uint32_t msg, intptr_t lparam) override;
  bool ListReadsCard() const override;
  int SourceDriveNumber() const override;
  int32_t ChannelSelection() const override { return m_channel_selection.load(); }
  void ResetChannel1Queues() override;
  bool HasRecordingList() const override { return m_player != nullptr; }
  int32_t RecordingListKind() const override;
  std::vector<std::string> RecordingPaths() const override;
  bool ReadRecordingGps(int32_t index, std::vector<GpsRecord>* records) override;

  // --- The player ---
  // Creates the channel objects that are missing and the controller on the first call.
  MediaPlayCtrl* GetMediaPlayer();
  // Deletes the controller.
  void ReleaseMediaPlayer();
  MediaPlayCtrl* Player() const { return m_player.get(); }

  // --- Channel objects ---
  CFpsCtrl* FpsCtrl(int channel) const;
  CVBuffer2* VideoQueue(int channel) const;
  CABuffer2* AudioQueue(int channel) const;

  // --- State and settings ---
  std::atomic<int32_t> m_player_state{kFacadeUnset};
  std::atomic<int32_t> m_job_running{0};
  std::atomic<int32_t> m_speed_code{1};
  int32_t m_max_video_queue = CVBuffer2::kDefaultMaxFrames;
  float m_fps = 30.0f;
  std::atomic<int32_t> m_fps25{0};
  int32_t m_text_option_a = 0;  // stored only
  int32_t m_text_option_b = 0;
  int32_t m_volume_db = 0;  // hundredths of a decibel
  std::vector<std::string> m_gps_log_files;

  // Speed index 0..8; stores its code.
  void SetSpeedCode(int32_t index);
  // Level 0..10 (see VolumeForLevel), given to the sound output.
  void SetVolume(int32_t level);
  void SetColour(int32_t brightness, int32_t contrast, int32_t saturation);
  void SetDisplayMode(int32_t mode);
  void SetFlip(int32_t flag) { m_presentation.flip.store(flag != 0); }
  void SetRatioMode(int32_t mode) { m_presentation.ratio_mode.store(mode); }
  void SetTextOptions(int32_t a, int32_t b);
  void Repaint();
  // 0 when refused (both channels still pending or no target), else 1.
  int32_t RequestSnapshot(int32_t mode, int32_t a, int32_t b, const std::string& target);
  // Display settings, snapshot request and banner shared with the video contexts.
  PresentationState& Presentation() { return m_presentation; }

  // --- Card ---
  CardTools& DeviceTools() { return *m_tools; }
  void SetDeviceTools(std::unique_ptr<CardTools> tools) { m_tools = std::move(tools); }

  // Seconds local time is ahead of UTC, computed when the first facade was built.
  static int32_t UtcOffset();

 private:
  bool CreateChannelObjects();

  // Hands the video contexts' messages to whatever sink is set at the time.
  class ForwardingSink : public MessageSink {
   public:
    explicit ForwardingSink(std::atomic<MessageSink*>* target) : m_target(target) {}
    void Post(uint32_t msg, intptr_t wparam, intptr_t lparam) override;
    void Send(uint32_t msg, intptr_t wparam, intptr_t lparam) override;

   private:
    std::atomic<MessageSink*>* m_target;
  };

  std::atomic<MessageSink*> m_sink{nullptr};
  ForwardingSink m_forward{&m_sink};
  intptr_t m_notify_value = 0;
  std::unique_ptr<FontRasterizer> m_fonts;
  PresentationState m_presentation;
  std::array<VideoTarget*, kChannels> m_windows{};
  std::array<std::unique_ptr<VideoCtxSink>, kChannels> m_video_ctx;
  std::unique_ptr<AudioOutputSound> m_own_sound;
  std::array<std::atomic<FrameSink*>, kChannels> m_video{};
  std::atomic<SoundOutput*> m_sound{nullptr};

  std::string m_source_text;
  std::string m_source_path;
  int32_t m_card_source = 0;

  std::array<std::unique_ptr<CFpsCtrl>, kChannels> m_fps_ctrl;
  std::array<std::unique_ptr<CVBuffer2>, kChannels> m_video_queue;
  std::array<std::unique_ptr<CABuffer2>, kChannels> m_audio_queue;
  std::unique_ptr<MediaPlayCtrl> m_player;

  std::unique_ptr<CardTools> m_tools;

  std::atomic<int32_t> m_channel_selection{3};
  _frame_t m_job_video_frame{};
  _frame_t m_job_audio_frame{};
  // Last: the job context is stopped before anything a job may use goes away.
  std::unique_ptr<CSourceBoxCtx> m_job;
};

// Hundredths of a decibel for a volume level: 0 silence (-10000), above 9 full (0), else
// level x 200 - 2000.
int32_t VolumeForLevel(int32_t level);

}  // namespace trackette
