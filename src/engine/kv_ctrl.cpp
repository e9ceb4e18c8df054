/*
 * Builds and runs the facade that the flat interface drives. The constructor wires the
 * presentation state to a forwarding sink and fonts, opens the trace file and fixes the
 * process-wide UTC offset once. GetMediaPlayer lazily creates the per-channel pacers, frame queues
 * and video contexts before the single MediaPlayCtrl. Background jobs run on the CSourceBoxCtx,
 * with the job flag, player state and channel selection held in atomics. Display settings are
 * written into the shared PresentationState and then pushed out by repainting every installed
 * frame sink.
 */
#include "engine/kv_ctrl.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <new>
#include <thread>

#include "common/trace.h"
#include "engine/media_play_ctrl.h"
#include "engine/present_outputs.h"
#include "engine/speed.h"
#include "jobs/source_box_ctx.h"

namespace trackette {

namespace {

// Local broken-down time minus UTC broken-down time of the same instant, in seconds; the days are
// not compared, so the result lies within one day either way.
int32_t ComputeUtcOffset() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  std::tm utc{};
  // The reentrant forms fill the local structs instead of the library's shared static ones, so
  // facades built on other threads cannot overwrite them.
  localtime_r(&now, &local);
  gmtime_r(&now, &utc);
  return (local.tm_hour - utc.tm_hour) * 3600 + (local.tm_min - utc.tm_min) * 60 +
         (local.tm_sec - utc.tm_sec);
}

// The offset is computed once per process, by whichever facade is built first; later facades reuse
// that value.
std::once_flag g_utc_once;
int32_t g_utc_offset = 0;
// Guards g_trace_path, since facades may be built on different threads.
std::mutex g_trace_mutex;
std::filesystem::path g_trace_path;  // the trace file a facade opened

std::string Trim(const std::string& text) {
  const char* ws = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(ws);
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(ws);
  return text.substr(first, last - first + 1);
}

}  // namespace

// Worked values: level 1 gives -1800, level 5 gives -1000, level 9 gives -200, level 10 gives 0,
// and level 0 or below gives -10000.
int32_t VolumeForLevel(int32_t level) {
  if (level <= 0) return -10000;
  if (level > 9) return 0;
  return level * 200 - 2000;
}

KVCtrl::KVCtrl()
    : m_fonts(FontRasterizer::Create()),
      m_presentation(&m_forward, m_fonts.get()),
      m_tools(std::make_unique<CardTools>()),
      m_job(std::make_unique<CSourceBoxCtx>(this)) {
  // The sender value is this facade's address, the same wparam that PostMessage and SendJobMessage
  // use, so the receiver can match messages to a facade.
  m_presentation.SetSender(reinterpret_cast<intptr_t>(this));
  {
    // The trace file is replaced when a facade is built, unless it is already open.
    std::lock_guard lock(g_trace_mutex);
    const std::filesystem::path path = DefaultTracePath();
    // If the open fails, the remembered path is left unchanged, so the next facade tries again.
    if (path != g_trace_path && OpenTraceFile(path)) g_trace_path = path;
  }
  std::call_once(g_utc_once, [] { g_utc_offset = ComputeUtcOffset(); });
}

// The job context is closed before the player is released and the video contexts are stopped, each
// with a 1000 wait.
KVCtrl::~KVCtrl() {
  m_job->Close();
  ReleaseMediaPlayer();
  for (auto& ctx : m_video_ctx) {
    if (ctx) ctx->Context().Stop(1000);
  }
}

// The target is read on every call, so a sink set after construction, or cleared to null, takes
// effect at once.
void KVCtrl::ForwardingSink::Post(uint32_t msg, intptr_t wparam, intptr_t lparam) {
  if (MessageSink* sink = m_target->load()) sink->Post(msg, wparam, lparam);
}

void KVCtrl::ForwardingSink::Send(uint32_t msg, intptr_t wparam, intptr_t lparam) {
  if (MessageSink* sink = m_target->load()) sink->Send(msg, wparam, lparam);
}

void KVCtrl::SetVideoWindows(VideoTarget* channel1, VideoTarget* channel2) {
  m_windows = {channel1, channel2};
}

void KVCtrl::UseSoundDevice(std::unique_ptr<SoundDevice> device) {
  // The published output is cleared before the old owned output is replaced, so m_sound never
  // points at an object that is being deleted.
  SetSoundOutput(nullptr);
  m_own_sound = device ? std::make_unique<AudioOutputSound>(std::move(device)) : nullptr;
  SetSoundOutput(m_own_sound.get());
}

int32_t KVCtrl::UtcOffset() {
  return g_utc_offset;
}

void KVCtrl::SetNotifySink(MessageSink* sink, intptr_t value) {
  m_sink.store(sink);
  m_notify_value = value;
}

void KVCtrl::SetVideoContext(int channel, FrameSink* sink) {
  if (channel >= 0 && channel < kChannels) m_video[channel].store(sink);
}

FrameSink* KVCtrl::VideoContext(int channel) const {
  return channel >= 0 && channel < kChannels ? m_video[channel].load() : nullptr;
}

void KVCtrl::SetSoundOutput(SoundOutput* output) {
  m_sound.store(output);
  // A newly set output starts at the current volume rather than its own default.
  if (output != nullptr) output->SetVolume(m_volume_db);
}

void KVCtrl::PostMessage(uint32_t msg, intptr_t lparam) {
  MessageSink* sink = m_sink.load();
  if (sink != nullptr) sink->Post(msg, reinterpret_cast<intptr_t>(this), lparam);
}

int32_t KVCtrl::SetSource(const std::string& text) {
  // Any running job is closed before the source changes.
  CloseJob();
  m_source_text = Trim(text);
  const size_t sep = m_source_text.find("://");
  if (sep == std::string::npos) {
    m_card_source = 0;
    m_source_path = m_source_text;
  } else {
    m_card_source = m_source_text.compare(0, sep, "car2") == 0 ? 1 : 0;
    m_source_path = m_source_text.substr(sep + 3);
  }
  return m_card_source;
}

void KVCtrl::CloseJob() {
  // Both flags are cleared before the 100 ms pause and before the context is closed.
  m_player_state.store(kFacadeStopped);
  m_job_running.store(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  m_job->Close();
}

int32_t KVCtrl::StartJob(JobRecord* records, int32_t count, int32_t kind, int32_t channel) {
  return StartJob(records, count, kind, channel, {});
}

int32_t KVCtrl::StartJob(JobRecord* records, int32_t count, int32_t kind, int32_t channel,
                         JobIdentities identities) {
  // Refused requests change nothing: a null records pointer, a count below 1, or a first output
  // path that starts with a zero character.
  if (records == nullptr || count < 1 || records[0].output_path[0] == 0) return 0;
  // One job at a time; the thread of a finished job is reaped so that the new request is taken
  // (the context keeps the request of a job whose thread it still holds).
  if (m_job->Busy()) {
    Trace("KVCtrl::StartJob - a job is still running \n");
    return 0;
  }
  // A thread handle left by a finished job is stopped, with a 10000 wait, so that SetJob takes the
  // new request.
  if (m_job->HasThreadHandle()) m_job->Stop(10000);
  // A failed SetJob or Start runs the same steps as CloseJob, so the return value is 0.
  if (!m_job->SetJob(records, count, kind, std::move(identities)) || !m_job->Start()) {
    Trace("RORO: BackupFATByGroup() Failed...\n");
    m_player_state.store(kFacadeStopped);
    m_job_running.store(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    m_job->Close();
  } else {
    m_job_running.store(1);
  }
  // The channel selection is stored whether or not the job started.
  m_channel_selection.store(channel);
  return m_job_running.load();
}

void KVCtrl::SetVolumePath(const std::string& path) {
  m_job->SetVolumePath(path);
}

void KVCtrl::SendJobMessage(uint32_t msg, intptr_t lparam) {
  MessageSink* sink = m_sink.load();
  if (sink != nullptr) sink->Send(msg, reinterpret_cast<intptr_t>(this), lparam);
}

bool KVCtrl::ListReadsCard() const {
  return m_player != nullptr && m_player->SourceTypeValue() == kSourceCard;
}

int KVCtrl::SourceDriveNumber() const {
  // Only the first digit names the drive: "car2://12" is drive 1.
  if (m_card_source == 0 || m_source_path.empty()) return -1;
  // A source path that does not start with a digit, such as "x1", gives -1.
  const char c = m_source_path[0];
  return c >= '0' && c <= '9' ? c - '0' : -1;
}

void KVCtrl::ResetChannel1Queues() {
  if (m_video_queue[0]) m_video_queue[0]->Open(&m_job_video_frame);
  if (m_audio_queue[0]) m_audio_queue[0]->Open(&m_job_audio_frame);
}

int32_t KVCtrl::RecordingListKind() const {
  return m_player != nullptr ? m_player->SourceTypeValue() : 0;
}

std::vector<std::string> KVCtrl::RecordingPaths() const {
  std::vector<std::string> paths;
  if (m_player == nullptr) return paths;
  for (const KVFileInfo& e : m_player->Entries())
    paths.push_back(e.path);
  return paths;
}

bool KVCtrl::ReadRecordingGps(int32_t index, std::vector<GpsRecord>* records) {
  return m_player != nullptr && m_player->ReadGpsRecords(index, records);
}

// Each missing object is created per channel. The first failure returns false and keeps what was
// already made, so a later call only fills in the gaps.
bool KVCtrl::CreateChannelObjects() {
  for (int ch = 0; ch < kChannels; ++ch) {
    if (!m_fps_ctrl[ch]) {
      m_fps_ctrl[ch].reset(new (std::nothrow) CFpsCtrl(m_fps));
      if (!m_fps_ctrl[ch]) return false;
    }
    if (!m_video_queue[ch]) {
      auto queue = std::make_unique<CVBuffer2>();
      // The frame limit is set before Init.
      queue->SetMaxFrames(m_max_video_queue);
      if (!queue->Init(kVideoQueueArena, kQueueSizeHint, 1)) return false;
      m_video_queue[ch] = std::move(queue);
    }
    if (!m_audio_queue[ch]) {
      auto queue = std::make_unique<CABuffer2>();
      if (!queue->Init(kAudioQueueArena, kQueueSizeHint, 1)) return false;
      m_audio_queue[ch] = std::move(queue);
    }
    // Only channel 1's video queue is published to the presentation state.
    if (ch == 0) m_presentation.channel1_queue.store(m_video_queue[0].get());
    if (m_windows[ch] != nullptr && !m_video_ctx[ch]) {
      auto ctx = std::make_unique<VideoCtxSink>(&m_presentation);
      if (!ctx->Init(m_windows[ch], m_video_queue[ch].get())) return false;
      m_video_ctx[ch] = std::move(ctx);
      FrameSink* none = nullptr;
      // The new context is installed only if the channel has no sink yet, so a sink set earlier
      // through SetVideoContext stays in place while the context is still owned here.
      m_video[ch].compare_exchange_strong(none, m_video_ctx[ch].get());
    }
  }
  return true;
}

MediaPlayCtrl* KVCtrl::GetMediaPlayer() {
  if (m_player) return m_player.get();
  // The controller is created even when some channel objects are missing; only a trace records the
  // failure.
  if (!CreateChannelObjects()) {
    Trace("KVCtrl::GetMediaPlayer - channel objects cannot be created \n");
  }
  m_player = std::make_unique<MediaPlayCtrl>(this);
  return m_player.get();
}

void KVCtrl::ReleaseMediaPlayer() {
  m_player.reset();
}

CFpsCtrl* KVCtrl::FpsCtrl(int channel) const {
  return channel >= 0 && channel < kChannels ? m_fps_ctrl[channel].get() : nullptr;
}

CVBuffer2* KVCtrl::VideoQueue(int channel) const {
  return channel >= 0 && channel < kChannels ? m_video_queue[channel].get() : nullptr;
}

CABuffer2* KVCtrl::AudioQueue(int channel) const {
  return channel >= 0 && channel < kChannels ? m_audio_queue[channel].get() : nullptr;
}

void KVCtrl::SetSpeedCode(int32_t index) {
  // An invalid index leaves both the facade's code and the presentation's code unchanged.
  if (!IsValidSpeed(index)) return;
  m_speed_code.store(SpeedCode(index));
  m_presentation.speed_code.store(SpeedCode(index));
}

void KVCtrl::SetVolume(int32_t level) {
  // The decibel value is kept even without an output, so SetSoundOutput can apply it later.
  m_volume_db = VolumeForLevel(level);
  SoundOutput* sound = m_sound.load();
  if (sound != nullptr) sound->SetVolume(m_volume_db);
}

void KVCtrl::Repaint() {
  // Only channels that have an installed sink, whether a video context or the caller's, are
  // repainted.
  for (int ch = 0; ch < kChannels; ++ch) {
    FrameSink* sink = m_video[ch].load();
    if (sink != nullptr) sink->Repaint();
  }
}

void KVCtrl::SetColour(int32_t brightness, int32_t contrast, int32_t saturation) {
  m_presentation.brightness.store(brightness);
  m_presentation.contrast.store(contrast);
  m_presentation.saturation.store(saturation);
  Repaint();
}

void KVCtrl::SetDisplayMode(int32_t mode) {
  m_presentation.display_mode.store(mode);
  Repaint();
}

void KVCtrl::SetTextOptions(int32_t a, int32_t b) {
  m_text_option_a = a;
  m_text_option_b = b;
}

int32_t KVCtrl::RequestSnapshot(int32_t mode, int32_t a, int32_t b, const std::string& target) {
  // A refused request causes no repaint.
  if (m_presentation.RequestSnapshot(mode, a, b, target) == 0) return 0;
  Repaint();
  return 1;
}

}  // namespace trackette
