// The engine operations the opening of a source and the grid's jumps use, as one interface: the
// program uses the flat interface of the player facade; tests may put a scripted engine in place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "format/recording_model.h"
#include "platform/drive_table.h"

namespace trackette {

class KVCtrl;
class MediaPlayCtrl;

class SourceEngine {
 public:
  virtual ~SourceEngine() = default;

  // --- Playback ---
  virtual bool IsOpen() = 0;
  virtual bool IsPlaying() = 0;
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  virtual void OpenIndex(int index) = 0;
  virtual void SetSpeed(int step) = 0;
  virtual void SetRange(int start, int end) = 0;
  virtual void SetFlip(int flag) = 0;
  // Stops the facade (this also ends a running card job).
  virtual void CloseJob() = 0;

  // --- Source ---
  virtual void SetSource(const std::string& text) = 0;
  virtual void SetSourceType(int type) = 0;
  virtual int LoadFile(const std::string& path) = 0;
  virtual int LoadFileList(const std::vector<std::string>& paths) = 0;
  // Checks the password and mounts the card: 0 or a negative code.
  virtual int OpenCard(char letter, const std::string& password) = 0;
  // Lists the mounted card's recordings; their number.
  virtual int LoadCardList() = 0;
  // The recording list in playlist order; *status receives the first-entry status.
  virtual std::vector<KVFileInfo> Entries(int* status) = 0;
  virtual void CloseList() = 0;
  virtual void CloseCard() = 0;
  virtual void SetVolumePath(const std::string& path) = 0;
  // Reads the open card's directory again.
  virtual int ReloadCardEntries() { return 0; }

  // --- Card tools ---
  virtual std::vector<DriveEntry> Drives() = 0;
  virtual int DeviceNumber(const DriveEntry& drive) = 0;
  virtual int CheckCardPassword(char letter, const std::string& password) = 0;
  virtual bool IsRecorderCard(char letter, const std::string& password) = 0;
  // The hours byte as stored, or -1.
  virtual int SetTimeZone(char letter, int hours) = 0;
};

// The engine behind the flat interface of this facade and player.
std::unique_ptr<SourceEngine> MakeFacadeSourceEngine(KVCtrl* facade, MediaPlayCtrl* player);

}  // namespace trackette
