// The recorder's card file system, mounted read-only from the raw drive: it checks the boot
// sectors, loads the root directory and the lock map, resolves recording names to extents for
// QDiskFileIO, lists the GPS log and watches for the card being pulled out.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "card/dir_file_entry.h"
#include "card/qdisk_file_io.h"

namespace trackette {

class QDiskSystem : public QDiskFileIO {
 public:
  // Init results.
  static constexpr int kOk = 0;
  static constexpr int kVolumeFailed = -1;
  static constexpr int kPhysicalFailed = -2;
  static constexpr int kNoMbr = -3;
  static constexpr int kNoVbr = -4;
  static constexpr int kNotKvDisk = -5;
  static constexpr int kNoFileEntry = -6;
  static constexpr int kAccessDenied = -8;

  QDiskSystem();
  ~QDiskSystem() override;

  // Called with 1 on the watcher thread when the mounted card disappears. Set before Init.
  void SetRemovalCallback(std::function<void(int)> callback);
  // Whether Init starts the card watcher (it does unless told otherwise). A one-shot reader that
  // is done long before the watcher's first look does without the thread.
  void EnableWatcher(bool enabled) { m_watch = enabled; }
  // Mounts the card behind a drive letter: 0 or one of the negative codes above.
  int Init(char letter);
  bool IsMounted() const { return m_physical.load() != -1; }
  void CloseAllFiles();
  // (Re)loads the root directory and the lock map: 0 or -1.
  int LoadFileEntry();
  // Resolves a card file by the first 8 characters of its name and opens `file` on it.
  int OpenByName(const std::string& name, QDiskFileIO* file, char mode);
  void ForgetFile(QDiskFileIO* file);
  // The GPS log's segments, earliest first; empty without a GPS log.
  std::vector<GPSLOG_LIST> ListGpsLog();

  const std::vector<DirFileEntry>& Entries() const { return m_entries; }
  uint64_t DataRegion() const { return m_data_region; }
  int PhysicalDrive() const { return m_physical.load(); }
  int PartitionNumber() const { return m_partition; }
  uint64_t SectorCount() const { return m_sector_count; }
  char VolumeType(int index) const { return m_type[index]; }
  size_t OpenFileCount();
  int WriteCount();
  // Stops the card watcher (also done by Init and the destructor).
  void StopWatcher();

 private:
  bool LoadMBR();
  bool LoadVBR();
  bool ReadSectorAt(uint64_t address, uint8_t* sector);
  void FailMount();
  int OpenEntry(const DirFileEntry& entry, QDiskFileIO* file, char mode);
  void WatcherBody();

  struct OpenCardFile {
    QDiskFileIO* file;
    char mode;
  };

  char m_letter = 0;
  std::atomic<int> m_physical{-1};
  int m_partition = 0;
  uint64_t m_sector_count = 0;
  uint8_t m_sector0[kSectorSize] = {};
  uint8_t m_boot[2][kSectorSize] = {};
  char m_type[2] = {'0', '0'};
  uint64_t m_data_region = 0;
  std::vector<DirFileEntry> m_entries;

  std::mutex m_files_mutex;
  std::vector<OpenCardFile> m_files;
  int m_write_count = 0;

  std::function<void(int)> m_removal_callback;
  std::thread m_watcher;
  std::mutex m_watch_mutex;
  std::condition_variable m_watch_wake;
  bool m_watch_stop = false;
  bool m_watch = true;
};

}  // namespace trackette
