/*
 * Adapts the flat kv:: function interface and the facade's device tools to SourceEngine, so the
 * opener can run on a real player or on a scripted engine. Playback, list and file-loading calls
 * go to the player. Source text, job closing and the volume path go to the facade. Card opening,
 * closing and reloading are kv:: calls that take neither object. Drives come from the current
 * drive table. Password, card and time-zone checks go through the facade's DeviceTools.
 * MakeFacadeSourceEngine builds one over the two pointers it is given.
 */
#include "ui/source/source_engine.h"

#include <filesystem>

#include "engine/kv.h"
#include "engine/kv_ctrl.h"
#include "engine/media_play_ctrl.h"

namespace trackette {

namespace {

class FacadeSourceEngine : public SourceEngine {
 public:
  // Both pointers are stored as given and dereferenced on later calls, so the facade and player
  // must outlive the engine.
  FacadeSourceEngine(KVCtrl* facade, MediaPlayCtrl* player) : m_facade(facade), m_player(player) {}

  bool IsOpen() override { return kv::IsOpen(m_player); }
  bool IsPlaying() override { return kv::IsPlaying(m_player); }
  void Play() override { kv::Play(m_player); }
  void Pause() override { kv::Pause(m_player); }
  void Stop() override { kv::Stop(m_player); }
  void OpenIndex(int index) override { kv::OpenIndex(m_player, index); }
  void SetSpeed(int step) override { kv::SetSpeed(m_player, step); }
  void SetRange(int start, int end) override { kv::SetRange(m_player, start, end); }
  // Only the flag is passed to kv::SetFlip, without the player or the facade.
  void SetFlip(int flag) override { kv::SetFlip(flag); }
  void CloseJob() override { kv::CloseJob(m_facade); }

  void SetSource(const std::string& text) override { kv::SetSource(m_facade, text); }
  void SetSourceType(int type) override { kv::SetSourceType(m_player, type); }
  int LoadFile(const std::string& path) override { return kv::LoadFile(m_player, path); }
  int LoadFileList(const std::vector<std::string>& paths) override {
    return kv::LoadFileList(m_player, paths);
  }
  int OpenCard(char letter, const std::string& password) override {
    // The drive letter is passed to kv::OpenCard as a one-character string, so 'E' becomes "E".
    return kv::OpenCard(std::string(1, letter), password);
  }
  // The card's list is loaded through the kv::LoadFileList overload that takes one string, called
  // here with an empty string rather than a vector of paths.
  int LoadCardList() override { return kv::LoadFileList(m_player, std::string()); }
  // Walks the player's list from FirstEntry through NextEntry until a null entry and copies each
  // entry. Only the first call's status is reported. It is written even when the list is empty,
  // and a null status pointer skips it.
  std::vector<KVFileInfo> Entries(int* status) override {
    std::vector<KVFileInfo> entries;
    int32_t first_status = 0;
    for (KVFileInfo* e = kv::FirstEntry(m_player, &first_status); e != nullptr;
         e = kv::NextEntry(m_player, e)) {
      entries.push_back(*e);
    }
    if (status != nullptr) *status = first_status;
    return entries;
  }
  void CloseList() override { kv::Close(m_player); }
  void CloseCard() override { kv::CloseCard(); }
  void SetVolumePath(const std::string& path) override { kv::SetVolumePath(m_facade, path); }
  int ReloadCardEntries() override { return kv::ReloadCardEntries(); }

  std::vector<DriveEntry> Drives() override { return CurrentDriveTable()->Entries(); }
  int DeviceNumber(const DriveEntry& drive) override {
    std::error_code ec;
    // Returns -1 when the drive's path does not exist, and also when the check fails: the
    // error_code overload reports the failure in ec and does not throw.
    return std::filesystem::exists(drive.path, ec) ? drive.number : -1;
  }
  int CheckCardPassword(char letter, const std::string& password) override {
    return m_facade->DeviceTools().CheckCardPassword(letter, password);
  }
  bool IsRecorderCard(char letter, const std::string& password) override {
    return m_facade->DeviceTools().IsRecorderCard(letter, password);
  }
  int SetTimeZone(char letter, int hours) override {
    return m_facade->DeviceTools().SetTimeZone(letter, hours);
  }

 private:
  KVCtrl* m_facade;
  MediaPlayCtrl* m_player;
};

}  // namespace

std::unique_ptr<SourceEngine> MakeFacadeSourceEngine(KVCtrl* facade, MediaPlayCtrl* player) {
  return std::make_unique<FacadeSourceEngine>(facade, player);
}

}  // namespace trackette
