/*
 * Mounts the recorder's card from its raw drive. It resolves a drive letter to a physical drive,
 * checks the first sector and the two boot sectors, and loads the root directory and lock map from
 * the second volume's data region. Init drives the whole sequence, and every failing step goes
 * through FailMount, which leaves m_physical at -1 so IsMounted reports false. Once mounted,
 * OpenEntry points a QDiskFileIO at a file's first cluster and records it in m_files under
 * m_files_mutex, the same lock ForgetFile and CloseAllFiles take. Unless disabled, a watcher
 * thread started by Init probes the drive about every 1.6 seconds and reports removal through the
 * callback.
 */
#include "card/qdisk_system.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "card/gps_log.h"
#include "common/byte_order.h"
#include "common/date_time.h"
#include "common/trace.h"
#include "platform/block_device.h"
#include "platform/drive_table.h"

namespace trackette {

namespace {

// Upper bound LoadFileEntry accepts for a FAT32-style FAT size; a larger value makes the directory
// load fail.
constexpr uint32_t kMaxFat32Size = 0xFFFFF;
// Byte offsets inside a GPS log record: the status byte that must be 'A' for a segment to be
// listed, and the start of the stamp copied into GPSLOG_LIST.
constexpr int kGpsRecordStatus = 2;
constexpr int kGpsRecordStamp = 23;

// strncmp(name, entry name, 8) == 0, the entry's name being its bytes up to the first zero byte.
// A listing looks every entry up by name, so this runs entries² times.
bool SameFirstEight(const char* name, const char (&entry)[11]) {
  for (int i = 0; i < 8; ++i) {
    if (name[i] != entry[i]) return false;
    if (name[i] == '\0') return true;
  }
  return true;
}

// Compares exactly five bytes, so the names tested are padded to five characters, as in "KVFS ",
// and no terminator is read from the sector.
bool TypeAt(const uint8_t* sector, int offset, const char* text) {
  return std::memcmp(sector + offset, text, 5) == 0;
}

}  // namespace

QDiskSystem::QDiskSystem() = default;

// Stops the watcher before closing files, so the thread no longer probes or calls back while the
// object is torn down.
QDiskSystem::~QDiskSystem() {
  StopWatcher();
  CloseAllFiles();
}

// The watcher thread reads the callback without a lock, so it should be set while no watcher runs,
// before Init.
void QDiskSystem::SetRemovalCallback(std::function<void(int)> callback) {
  m_removal_callback = std::move(callback);
}

// Seeks to an absolute byte address and reads one sector; SetDevicePointer64 rounds the address
// down to a sector boundary and refuses one beyond the disk.
bool QDiskSystem::ReadSectorAt(uint64_t address, uint8_t* sector) {
  return SetDevicePointer64(static_cast<int64_t>(address), 0, nullptr) &&
         ReadDevice(sector, kSectorSize);
}

// Shared failure exit of Init: closes whichever device is open and marks the system unmounted.
void QDiskSystem::FailMount() {
  CloseDevice();
  m_physical = -1;
}

int QDiskSystem::Init(char letter) {
  StopWatcher();
  // Files are closed only when a card was mounted. m_physical is reset next, so IsMounted stays
  // false until the directory has loaded.
  if (IsMounted()) CloseAllFiles();
  m_physical = -1;
  m_entries.clear();
  m_letter = letter;

  // The volume of the letter tells which physical drive it lies on and how large that is.
  int drive = -1;
  int partition = 0;
  uint64_t size = 0;
  const auto table = CurrentDriveTable();
  if (!OpenVolume(letter, false) || !VolumeDeviceNumber(*table, letter, &drive, &partition) ||
      !DeviceSize(&size)) {
    TRACE_DEBUG("QDiskSystem::Init() - Open drive %c failed \n", letter);
    CloseDevice();
    return kVolumeFailed;
  }
  m_partition = partition;
  m_sector_count = size / kSectorSize;
  TRACE_DEBUG("QDiskSystem::Init() - Open drive %c , Physical ID %d , Partition ID %d \n", letter,
              drive, partition);
  // The same device object then opens the physical drive, and it holds one handle at a time.
  CloseDevice();

  if (!OpenDevice(drive, true)) {
    TRACE_DEBUG("QDiskSystem::Init() - Open Physical ID %d failed \n", drive);
    // Access denied gets its own code, so callers can tell a permissions problem from a drive that
    // failed to open.
    const bool denied = IsAccessDenied(LastError());
    FailMount();
    return denied ? kAccessDenied : kPhysicalFailed;
  }
  if (!LoadMBR()) {
    TRACE_DEBUG("QDiskSystem::Init() - Load MBR failed \n");
    FailMount();
    return kNoMbr;
  }
  if (!LoadVBR()) {
    TRACE_DEBUG("QDiskSystem::Init() - Load VBR failed \n");
    FailMount();
    return kNoVbr;
  }
  // The label sits at a different offset in FAT32-style and FAT12/16 boot sectors, so the first
  // boot sector's type picks the offset. The check reads m_boot[0], not the second volume.
  const int label_at = m_type[0] == '3' ? boot::kFat32Label : boot::kFat16Label;
  if (std::memcmp(m_boot[0] + label_at, "KVFS", 4) != 0) {
    TRACE_DEBUG("QDiskSystem::Init() - Not KV Disk Format \n");
    FailMount();
    return kNotKvDisk;
  }
  // Files resolve against the drive number, so it must be set before the directory loads.
  m_physical = drive;
  if (LoadFileEntry() != 0) {
    TRACE_DEBUG("QDiskSystem::Init() - Load file entry failed \n");
    FailMount();
    return kNoFileEntry;
  }

  // Without the watcher Init ends here. Otherwise the stop flag is cleared under the mutex before
  // the thread starts, so the StopWatcher at the top of Init does not end the new thread at once.
  if (!m_watch) return kOk;
  {
    std::lock_guard lock(m_watch_mutex);
    m_watch_stop = false;
  }
  m_watcher = std::thread(&QDiskSystem::WatcherBody, this);
  return kOk;
}

// Keeps the card's first sector in m_sector0. A read failure closes the device here, while a
// missing signature leaves the closing to Init's FailMount.
bool QDiskSystem::LoadMBR() {
  if (!ReadSectorAt(0, m_sector0)) {
    TRACE_DEBUG("QDiskSystem::LoadMBR() - Read MBR data failed \n");
    CloseDevice();
    return false;
  }
  if (!HasBootSignature(m_sector0)) {
    TRACE_DEBUG("QDiskSystem::LoadMBR() - Signature !=0xAA55 \n");
    return false;
  }
  return true;
}

// Reads the first boot sector into m_boot[0] and the second into m_boot[1]. Each is typed into
// m_type as '1' for FAT12/16, '3' for FAT32-style or '0' for unknown. Only the second accepts the
// "KVFS " and "KVFAT" markers as FAT32-style.
bool QDiskSystem::LoadVBR() {
  uint8_t* first = m_boot[0];
  if (!ReadSectorAt(0, first)) {
    TRACE_DEBUG("QDiskSystem::LoadVBR() - Read first partition failed 1\n");
    CloseDevice();
    return false;
  }
  if (!HasBootSignature(first)) {
    TRACE_DEBUG("QDiskSystem::LoadVBR() - Signature != 0xAA55 \n");
    return false;
  }
  // A zero 32-bit total-sectors field makes the sector at byte kSectorSize the first boot sector
  // instead, and that sector is then typed and checked in place of sector 0.
  if (LoadLE32(first + boot::kTotalSectors32) == 0) {
    if (!ReadSectorAt(kSectorSize, first)) {
      TRACE_DEBUG("QDiskSystem::LoadVBR() - Read First Partition Failed 2\n");
      CloseDevice();
      return false;
    }
  }

  if (TypeAt(first, boot::kFat16Type, "FAT12") || TypeAt(first, boot::kFat16Type, "FAT16")) {
    m_type[0] = '1';
  } else if (TypeAt(first, boot::kFat32Type, "FAT32")) {
    m_type[0] = '3';
  } else {
    TRACE_DEBUG("QDiskSystem::LoadVBR() - Unknown File System Type 1\n");
    m_type[0] = '0';
    return false;
  }
  // This signature test covers a sector reread above; the trace text only tells the FAT12, FAT16
  // and FAT32 cases apart.
  if (!HasBootSignature(first)) {
    if (TypeAt(first, boot::kFat16Type, "FAT12") && m_type[0] == '1') {
      TRACE_DEBUG("QDiskSystem::LoadVBR() - bs_fat_1.bs_fat1.Signature !=0xAA55 1-1\n");
    } else if (m_type[0] == '1') {
      TRACE_DEBUG("QDiskSystem::LoadVBR() - bs_fat_1.bs_fat1.Signature !=0xAA55 1-2\n");
    } else {
      TRACE_DEBUG("QDiskSystem::LoadVBR() - bs_fat_1.bs_fat1.Signature !=0xAA55 1-3\n");
    }
    return false;
  }

  uint8_t* second = m_boot[1];
  if (!ReadSectorAt(VBR_START_ADDR, second)) {
    TRACE_DEBUG("QDiskSystem::LoadVBR() - Read Second Partition Failed \n");
    CloseDevice();
    return false;
  }
  const bool fat12 = TypeAt(second, boot::kFat16Type, "FAT12");
  if (fat12 || TypeAt(second, boot::kFat16Type, "FAT16")) {
    m_type[1] = '1';
  } else if (TypeAt(second, boot::kFat32Type, "FAT32") ||
             TypeAt(second, boot::kFat32Type, "KVFS ") ||
             TypeAt(second, boot::kFat32Type, "KVFAT")) {
    m_type[1] = '3';
  } else {
    TRACE_DEBUG("QDiskSystem::LoadVBR() - Unknown File System Type 2\n");
    m_type[1] = '0';
    return false;
  }
  if (!HasBootSignature(second)) {
    if (fat12) {
      TRACE_DEBUG("QDiskSystem::LoadVBR() - bs_fat_1.bs_fat1.Signature !=0xAA55 2-1\n");
    } else if (m_type[1] == '1') {
      TRACE_DEBUG("QDiskSystem::LoadVBR() - bs_fat_1.bs_fat1.Signature !=0xAA55 2-2\n");
    } else {
      TRACE_DEBUG("QDiskSystem::LoadVBR() - bs_fat_1.bs_fat1.Signature !=0xAA55 2-3\n");
    }
    return false;
  }
  return true;
}

// Finds the second volume's data region from its boot sector, copies the kept root entries into
// m_entries, then overlays each with two lock-map bytes. Returns -1 when the sector size is not
// kSectorSize or a FAT32-style FAT size exceeds kMaxFat32Size.
int QDiskSystem::LoadFileEntry() {
  m_entries.clear();
  const uint8_t* vbr = m_boot[1];
  const uint32_t bytes_per_sector = LoadLE16(vbr + boot::kBytesPerSector);
  const uint32_t reserved = LoadLE16(vbr + boot::kReservedSectors);
  const uint32_t fats = vbr[boot::kNumFats];
  const uint32_t fat_size =
      m_type[1] == '1' ? LoadLE16(vbr + boot::kFatSize16) : LoadLE32(vbr + boot::kFatSize32);
  if (bytes_per_sector != kSectorSize || (m_type[1] != '1' && fat_size > kMaxFat32Size)) {
    TRACE_DEBUG("QDiskSystem::LoadFileEntry() - Get VBR Size 0 \n");
    return -1;
  }
  // Data region = second volume start + (reserved + FAT count × FAT size) sectors. For example, 32
  // reserved sectors and two FATs of 1000 sectors put it 2032 sectors past VBR_START_ADDR.
  m_data_region =
      VBR_START_ADDR + (static_cast<uint64_t>(reserved) + uint64_t{fats} * fat_size) * kSectorSize;

  // The root directory is read as kRootDirBytes from the very start of the data region.
  std::vector<uint8_t> directory(kRootDirBytes);
  if (!SetDevicePointer64(static_cast<int64_t>(m_data_region), 0, nullptr) ||
      !ReadDevice(directory.data(), kRootDirBytes)) {
    TRACE_DEBUG("QDiskSystem::LoadFileEntry() - Read File Entry Failed \n");
    CloseDevice();
    return -1;
  }
  for (uint32_t i = 0; i < kRootDirEntries; ++i) {
    DirFileEntry entry;
    std::memcpy(&entry, directory.data() + i * sizeof(DirFileEntry), sizeof entry);
    // Directories and entries with the kAttrReserved80 bit are dropped, as are entries without the
    // archive bit, so m_entries holds only the surviving files in directory order.
    if ((entry.attr & (kAttrDirectory | kAttrReserved80)) != 0) continue;
    if ((entry.attr & kAttrArchive) == 0) continue;
    m_entries.push_back(entry);
  }

  // The lock map gives two bytes per kept entry, in order: the even byte becomes lock_status and
  // the odd byte replaces attr, so the third kept entry takes bytes 4 and 5. A failed read leaves
  // every byte zero rather than failing the load.
  uint8_t lock_map[kSectorSize] = {};
  if (!SetDevicePointer64(static_cast<int64_t>(m_data_region + kLockMapOffset), 0, nullptr) ||
      !ReadDevice(lock_map, kSectorSize)) {
    TRACE_DEBUG("QDiskSystem::LoadFileEntry() - Read Lock Map Failed \n");
    std::memset(lock_map, 0, sizeof lock_map);
  }
  for (size_t i = 0; i < m_entries.size(); ++i) {
    DirFileEntry& e = m_entries[i];
    e.attr = lock_map[2 * i + 1];
    // slot records the entry's position in m_entries, which is also the index of its lock-map
    // pair.
    e.slot = static_cast<uint8_t>(i);
    e.lock_status = lock_map[2 * i];
  }
  // Rewinds the device to the start after the directory reads.
  SetDevicePointer64(0, 0, nullptr);
  return 0;
}

// Gives `file` its own handle on the mounted physical drive and an extent starting at the entry's
// first cluster, with the byte size taken from the directory entry.
int QDiskSystem::OpenEntry(const DirFileEntry& entry, QDiskFileIO* file, char mode) {
  const uint32_t cluster = FirstCluster(entry);
  // Clusters 0 and 1 do not exist; they would address the card ahead of the data region.
  if (cluster < 2 || !IsMounted()) return -1;
  if (!file->OpenDevice(m_physical.load(), true)) return -1;
  // Cluster 2 is the first data cluster, so cluster 5 starts three kCardClusterSize clusters past
  // m_data_region.
  file->SetExtent(m_data_region + (uint64_t{cluster} - 2) * kCardClusterSize, entry.file_size);
  file->SetDiskSystem(this);
  // Registration takes m_files_mutex, the lock that every reader of m_files and m_write_count
  // takes.
  std::lock_guard lock(m_files_mutex);
  if (mode == 'w') ++m_write_count;
  m_files.push_back({file, mode});
  return 0;
}

// The first entry in directory order whose name matches wins. Returns -1 when no name matches or
// when opening fails.
int QDiskSystem::OpenByName(const std::string& name, QDiskFileIO* file, char mode) {
  for (const DirFileEntry& entry : m_entries) {
    if (SameFirstEight(name.c_str(), entry.name)) return OpenEntry(entry, file, mode);
  }
  return -1;
}

// Drops the first registration of `file` and undoes its write count; an unregistered file changes
// nothing.
void QDiskSystem::ForgetFile(QDiskFileIO* file) {
  std::lock_guard lock(m_files_mutex);
  for (auto it = m_files.begin(); it != m_files.end(); ++it) {
    if (it->file == file) {
      if (it->mode == 'w') --m_write_count;
      m_files.erase(it);
      return;
    }
  }
}

// Takes the whole list out under the lock and closes the files after releasing it. No I/O runs
// under m_files_mutex, and a ForgetFile for those files finds nothing left to remove.
void QDiskSystem::CloseAllFiles() {
  std::vector<OpenCardFile> files;
  {
    std::lock_guard lock(m_files_mutex);
    files.swap(m_files);
    for (const OpenCardFile& f : files) {
      if (f.mode == 'w') --m_write_count;
    }
  }
  for (const OpenCardFile& f : files)
    f.file->Close();
}

size_t QDiskSystem::OpenFileCount() {
  std::lock_guard lock(m_files_mutex);
  return m_files.size();
}

int QDiskSystem::WriteCount() {
  std::lock_guard lock(m_files_mutex);
  return m_write_count;
}

// Scans the entries for the first file that is at least a GPS log header long and starts with
// "GPSL", keeping it open, then reads the first record of each usable segment.
std::vector<GPSLOG_LIST> QDiskSystem::ListGpsLog() {
  std::vector<GPSLOG_LIST> list;
  QDiskFileIO file(this);
  std::vector<uint8_t> header;
  for (const DirFileEntry& entry : m_entries) {
    if (OpenEntry(entry, &file, 'r') != 0) continue;
    uint8_t first[kSectorSize];
    if (file.Size() >= kGpsLogHeaderSize && file.Read(first, kSectorSize) == kSectorSize &&
        std::memcmp(first, "GPSL", 4) == 0) {
      header.resize(kGpsLogHeaderSize);
      file.Seek(0, 0);
      // The break leaves `file` open on the log for the segment reads below. A short header read
      // clears the header and the search goes on.
      if (file.Read(header.data(), kGpsLogHeaderSize) == kGpsLogHeaderSize) break;
      header.clear();
    }
    file.Close();
  }
  if (header.empty()) return list;

  // Segments come from the header and the file's size. A segment whose first record cannot be
  // read, or whose status byte is not 'A', is left out.
  for (const GpsLogSegment& segment : UsableGpsLogSegments(header.data(), file.Size())) {
    uint8_t record[kGpsLogRecordSize];
    if (file.Seek(static_cast<int32_t>(segment.at), 0) < 0 ||
        file.Read(record, kGpsLogRecordSize) != kGpsLogRecordSize)
      continue;
    if (record[kGpsRecordStatus] != 'A') continue;
    GPSLOG_LIST item;
    std::memcpy(item.stamp, record + kGpsRecordStamp, sizeof item.stamp);
    item.offset = static_cast<uint32_t>(segment.at);
    item.count = segment.count;
    list.push_back(item);
  }
  file.Close();
  // The stable sort keeps segments with equal stamps in file order.
  std::stable_sort(list.begin(), list.end(), [](const GPSLOG_LIST& a, const GPSLOG_LIST& b) {
    return CompareStamps(a.stamp, b.stamp) < 0;
  });
  return list;
}

// Sets the stop flag under the mutex and wakes the thread, so a wait in progress ends at once
// instead of after its 100 ms slice.
void QDiskSystem::StopWatcher() {
  {
    std::lock_guard lock(m_watch_mutex);
    m_watch_stop = true;
  }
  m_watch_wake.notify_all();
  if (!m_watcher.joinable()) return;
  if (m_watcher.get_id() == std::this_thread::get_id()) {
    // Asked from the removal callback: the thread ends on its own once the callback returns.
    m_watcher.detach();
  } else {
    m_watcher.join();
  }
}

// Each round waits 16 slices of 100 ms (1.6 seconds) and returns as soon as the stop flag is set,
// then opens the drive afresh and reads one sector. A failed open or read calls the removal
// callback with 1 and ends the thread, so removal is reported once per Init.
void QDiskSystem::WatcherBody() {
  for (;;) {
    {
      std::unique_lock lock(m_watch_mutex);
      for (int i = 0; i < 16; ++i) {
        if (m_watch_wake.wait_for(lock, std::chrono::milliseconds(100),
                                  [this] { return m_watch_stop; }))
          return;
      }
    }
    const int drive = m_physical.load();
    // While unmounted there is nothing to probe, so the loop just waits again.
    if (drive < 0) continue;
    RawDevice probe;
    uint8_t sector[kSectorSize];
    if (!probe.OpenDrive(drive, false) || !probe.Read(sector, kSectorSize)) {
      if (m_removal_callback) m_removal_callback(1);
      return;
    }
  }
}

}  // namespace trackette
