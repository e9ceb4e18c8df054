/*
 * Flat entry points over a KVCtrl facade and its MediaPlayCtrl. Calls that take a facade or player
 * forward to it and return a fixed value when it is null. Calls that take neither act on the
 * facade recorded by the last GetMediaPlayer, held in an atomic together with its player. They do
 * nothing before that call or after ReleaseMediaPlayer or DestroyPlayer clears it. The card file
 * system is one process-wide static that OpenCard initialises and CloseCard stops.
 */
#include "engine/kv.h"

#include <atomic>

namespace trackette::kv {

namespace {

// Set by GetMediaPlayer and cleared by ReleaseMediaPlayer, or by DestroyPlayer when it destroys
// this same facade; every facade-less call below reads it.
std::atomic<KVCtrl*> g_facade{nullptr};
std::atomic<MediaPlayCtrl*> g_player{nullptr};

}  // namespace

KVCtrl* CurrentFacade() {
  return g_facade.load();
}

MediaPlayCtrl* CurrentPlayer() {
  return g_player.load();
}

// The facade is owned by the caller between CreatePlayer and DestroyPlayer.
KVCtrl* CreatePlayer() {
  return new KVCtrl();
}

void DestroyPlayer(KVCtrl* facade) {
  if (facade == nullptr) return;
  // The job is closed before the globals are cleared and the facade deleted. The globals are
  // cleared only when they name this facade, so destroying another facade leaves the current one
  // recorded.
  facade->CloseJob();
  if (g_facade.load() == facade) {
    g_facade.store(nullptr);
    g_player.store(nullptr);
  }
  delete facade;
}

void SetNotifyWindow(KVCtrl* facade, MessageSink* sink, intptr_t value) {
  if (facade != nullptr) facade->SetNotifySink(sink, value);
}

void SetVideoWindows(KVCtrl* facade, VideoTarget* channel1, VideoTarget* channel2) {
  if (facade != nullptr) facade->SetVideoWindows(channel1, channel2);
}

void SetSoundDevice(KVCtrl* facade, std::unique_ptr<SoundDevice> device) {
  if (facade != nullptr) facade->UseSoundDevice(std::move(device));
}

int32_t SetSource(KVCtrl* facade, const std::string& text) {
  // SetSource returns 0 for a null facade.
  return facade != nullptr ? facade->SetSource(text) : 0;
}

void CloseJob(KVCtrl* facade) {
  if (facade != nullptr) facade->CloseJob();
}

MediaPlayCtrl* GetMediaPlayer(KVCtrl* facade) {
  if (facade == nullptr) return nullptr;
  g_facade.store(facade);
  // first is true only when the facade had no player yet, so the shared card source is attached
  // once rather than on every call.
  const bool first = facade->Player() == nullptr;
  MediaPlayCtrl* player = facade->GetMediaPlayer();
  if (first && player != nullptr) player->SetCardSource(&CardFileSystem(), {});
  g_player.store(player);
  return player;
}

void ReleaseMediaPlayer(MediaPlayCtrl* player) {
  KVCtrl* facade = g_facade.load();
  // The facade releases its player only when it is the recorded facade's own player; the globals
  // are cleared in every case.
  if (player != nullptr && facade != nullptr && facade->Player() == player) {
    facade->ReleaseMediaPlayer();
  }
  g_player.store(nullptr);
  g_facade.store(nullptr);
}

int32_t SetSourceType(MediaPlayCtrl* player, int32_t type) {
  // Without a player, SetSourceType, Close, SeekTo and OpenIndex return -1, while the load and
  // range calls below return 0 and the entry calls return null.
  return player != nullptr ? player->SetSourceType(type) : -1;
}

int32_t LoadFile(MediaPlayCtrl* player, const std::string& path) {
  return player != nullptr ? player->LoadFile(path) : 0;
}

int32_t LoadFileList(MediaPlayCtrl* player, const std::string& folder) {
  return player != nullptr ? player->LoadFileList(folder) : 0;
}

int32_t LoadFileList(MediaPlayCtrl* player, const std::vector<std::string>& paths) {
  return player != nullptr ? player->LoadFileList(paths) : 0;
}

KVFileInfo* FirstEntry(MediaPlayCtrl* player, int32_t* status) {
  return player != nullptr ? player->FirstEntry(status) : nullptr;
}

KVFileInfo* NextEntry(MediaPlayCtrl* player, KVFileInfo* entry) {
  return player != nullptr ? player->NextEntry(entry) : nullptr;
}

std::vector<_GpsValEntry> GetGPSData(MediaPlayCtrl* player, int32_t first, int32_t count) {
  return player != nullptr ? player->GetGPSData(first, count) : std::vector<_GpsValEntry>{};
}

namespace {

void SetFacadeState(int32_t state) {
  if (KVCtrl* facade = g_facade.load()) facade->m_player_state.store(state);
}

}  // namespace

// Play, Pause and Stop return 1 without a player. The state is stored on the globally recorded
// facade before the player acts, not on a facade found from player.
int32_t Play(MediaPlayCtrl* player) {
  if (player == nullptr) return 1;
  SetFacadeState(kFacadePlaying);
  return player->Play();
}

int32_t Pause(MediaPlayCtrl* player) {
  if (player == nullptr) return 1;
  SetFacadeState(kFacadePaused);
  return player->Pause();
}

int32_t Stop(MediaPlayCtrl* player) {
  if (player == nullptr) return 1;
  SetFacadeState(kFacadeStopped);
  return player->Stop();
}

int32_t Close(MediaPlayCtrl* player) {
  return player != nullptr ? player->Close() : -1;
}

int32_t SeekTo(MediaPlayCtrl* player, int32_t frame) {
  return player != nullptr ? player->SeekTo(frame) : -1;
}

int32_t OpenIndex(MediaPlayCtrl* player, int32_t index) {
  return player != nullptr ? player->OpenIndex(index) : -1;
}

int32_t SetRange(MediaPlayCtrl* player, int32_t start, int32_t end) {
  return player != nullptr ? player->SetRange(start, end) : 0;
}

bool IsPlaying(MediaPlayCtrl* player) {
  return player != nullptr && player->PlayState() == kPlayPlaying;
}

bool IsOpen(MediaPlayCtrl* player) {
  if (player == nullptr) return false;
  MediaDecoderInstance* reader = player->CurrentReader();
  return reader != nullptr && reader->IsOpen() != 0;
}

// The speed code goes to the recorded facade as well as to the player.
int32_t SetSpeed(MediaPlayCtrl* player, int32_t index) {
  if (player == nullptr) return -1;
  if (KVCtrl* facade = g_facade.load()) facade->SetSpeedCode(index);
  return player->SetSpeed(index);
}

// The player is only checked for null; the volume level is kept by the recorded facade.
void SetVolume(MediaPlayCtrl* player, int32_t level) {
  if (player == nullptr) return;
  if (KVCtrl* facade = g_facade.load()) facade->SetVolume(level);
}

void SetColour(int32_t brightness, int32_t contrast, int32_t saturation) {
  if (KVCtrl* facade = g_facade.load()) facade->SetColour(brightness, contrast, saturation);
}

void Repaint() {
  if (KVCtrl* facade = g_facade.load()) facade->Repaint();
}

void SetDisplayMode(int32_t mode) {
  if (KVCtrl* facade = g_facade.load()) facade->SetDisplayMode(mode);
}

int32_t DisplayMode() {
  KVCtrl* facade = g_facade.load();
  // 0 when no facade is recorded.
  return facade != nullptr ? facade->Presentation().display_mode.load() : 0;
}

void SetFlip(int32_t flag) {
  if (KVCtrl* facade = g_facade.load()) facade->SetFlip(flag);
}

void SetRatioMode(int32_t mode) {
  if (KVCtrl* facade = g_facade.load()) facade->SetRatioMode(mode);
}

int32_t RequestSnapshot(int32_t mode, int32_t a, int32_t b, const std::string& target) {
  KVCtrl* facade = g_facade.load();
  return facade != nullptr ? facade->RequestSnapshot(mode, a, b, target) : 0;
}

void SetTextOptions(int32_t a, int32_t b) {
  if (KVCtrl* facade = g_facade.load()) facade->SetTextOptions(a, b);
}

QDiskSystem& CardFileSystem() {
  // A function-local static, built on first use and shared by every facade and by the card calls
  // below.
  static QDiskSystem system;
  return system;
}

namespace {

// Returns 0 when no facade is recorded; kind selects which group job the facade runs.
int32_t StartKind(JobRecord* records, int32_t count, int32_t kind, int32_t channel) {
  KVCtrl* facade = g_facade.load();
  return facade != nullptr ? facade->StartJob(records, count, kind, channel) : 0;
}

}  // namespace

int32_t StartBackupJob(JobRecord* records, int32_t count, int32_t channel) {
  return StartKind(records, count, AVI_EVENT_RECORD_BY_GROUP, channel);
}

int32_t StartDeleteJob(JobRecord* records, int32_t count, int32_t channel) {
  return StartKind(records, count, AVI_EVENT_DELETE_BY_GROUP, channel);
}

int32_t StartRepairJob(JobRecord* records, int32_t count, int32_t channel) {
  return StartKind(records, count, AVI_EVENT_REPAIR_BY_GROUP, channel);
}

int32_t StartUnlockJob(JobRecord* records, int32_t count, int32_t channel) {
  return StartKind(records, count, AVI_EVENT_UNLOCK_BY_GROUP, channel);
}

int32_t StartKmlJob(JobRecord* records, int32_t count, int32_t channel) {
  return StartKind(records, count, AVI_EVENT_KML_BY_GROUP, channel);
}

int32_t StartGpsLogKmlJob(JobRecord* records, int32_t count, int32_t channel) {
  return StartKind(records, count, AVI_EVENT_KML_BY_GPSLOG, channel);
}

void SetVolumePath(KVCtrl* facade, const std::string& path) {
  if (facade != nullptr) facade->SetVolumePath(path);
}

int32_t OpenCard(const std::string& drive, const std::string& password) {
  KVCtrl* facade = g_facade.load();
  // -99 covers a missing facade, an empty drive and a nonzero password check alike. Only the first
  // character is used, so a drive of "E:" gives 'E'.
  if (facade == nullptr || drive.empty()) return -99;
  const char letter = drive[0];
  if (facade->DeviceTools().CheckCardPassword(letter, password) != 0) return -99;
  // The callback looks up the facade when removal happens, so the message goes to whichever facade
  // is recorded then, or nowhere if none is.
  CardFileSystem().SetRemovalCallback([](int) {
    if (KVCtrl* f = g_facade.load()) f->PostMessage(kMsgCardRemoved, 0);
  });
  return CardFileSystem().Init(letter);
}

void CloseCard() {
  // The watcher is stopped before the files are closed.
  CardFileSystem().StopWatcher();
  CardFileSystem().CloseAllFiles();
}

int32_t ReloadCardEntries() {
  // Returns whatever LoadFileEntry reports for the shared card file system.
  return CardFileSystem().LoadFileEntry();
}

}  // namespace trackette::kv
