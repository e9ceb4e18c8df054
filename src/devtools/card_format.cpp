/*
 * Lays out a recorder card from the PC: FormatCard writes a small PC FAT16 image at the device
 * start, a FAT32-layout recorder volume from kRecorderVolumeSector, pre-allocated recording files,
 * settings bytes and two 0xFF sectors, while RemoveCardFormat turns the whole device into one PC
 * FAT32 volume. FormatVolume computes the FAT geometry and writes the reserved area, FATs and root
 * cluster; CreateRecordingFiles reads that boot sector back to find the data region. Both entry
 * points query the drive, take a CardWriteGuard and dismount first, and each step gives up on the
 * first failed read or write.
 */
#include "devtools/card_format.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "card/card_layout.h"
#include "card/card_write_guard.h"
#include "common/byte_order.h"
#include "common/trace.h"
#include "platform/block_device.h"
#include "platform/drive_table.h"

namespace trackette {

namespace {

constexpr uint32_t kFilesPerCard = kRootDirEntries;  // one directory entry per recording file
// Cluster 2 holds the root directory, so the first recording file starts at cluster 3.
constexpr uint32_t kClustersPerFile = kRecordingFileSize / kCardClusterSize;  // 4096
constexpr uint32_t kSectorsPerFile = kRecordingFileSize / kSectorSize;        // 262144
constexpr uint32_t kFirstFileCluster = 3;
constexpr uint32_t kMaxFat32Sectors = 0x100000;
constexpr int kFatWriteSectors = 64;
constexpr uint32_t kMinFat32Clusters = 65525;

void Report(const FormatProgress& progress, int percent) {
  if (progress) progress(percent);
}

struct GeometryRow {
  uint64_t up_to;
  VolumeGeometry geometry;
};

constexpr GeometryRow kGeometry[] = {
    {4096, {2, 16}},      {32768, {4, 16}},       {65536, {8, 16}},    {131072, {8, 32}},
    {524288, {16, 32}},   {1048576, {16, 63}},    {2097152, {33, 63}}, {4194304, {66, 63}},
    {8388608, {132, 63}}, {134217728, {128, 32}},
};

// The PC's offset of local time from UTC in whole hours, truncated toward zero.
int LocalUtcOffsetHours() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_gmtoff is in seconds, so +5:30 gives 5 and -3:30 gives -3.
  return static_cast<int>(local.tm_gmtoff / 3600);
}

}  // namespace

bool GeometryForSectors(uint64_t sectors, VolumeGeometry* geometry) {
  // The first row whose bound is at least the count wins: 100000 sectors picks the 131072 row, {8,
  // 32}; counts above 134217728 have no geometry.
  for (const GeometryRow& row : kGeometry) {
    if (sectors <= row.up_to) {
      *geometry = row.geometry;
      return true;
    }
  }
  return false;
}

// Builds a FAT16 boot sector with 4 reserved sectors, two 30-sector FATs at sectors 4 and 34, and
// a 512-entry root directory from sector 64 holding one volume-label entry (attribute 0x08);
// FormatCard overwrites its total sector count with the card's size.
std::vector<uint8_t> BuildPcVolumeImage() {
  std::vector<uint8_t> image(kPcVolumeImageSize, 0);
  uint8_t* b = image.data();
  b[0] = 0xEB;
  b[1] = 0x3C;
  b[2] = 0x90;
  std::memcpy(b + 3, "MSDOS5.0", 8);
  StoreLE16(b + boot::kBytesPerSector, 512);
  b[boot::kSectorsPerCluster] = 32;
  StoreLE16(b + boot::kReservedSectors, 4);
  b[boot::kNumFats] = 2;
  StoreLE16(b + boot::kRootEntries, 512);
  b[boot::kMedia] = 0xF8;
  StoreLE16(b + boot::kFatSize16, 30);
  StoreLE16(b + boot::kSectorsPerTrack, 63);
  StoreLE16(b + boot::kHeads, 255);
  StoreLE32(b + boot::kTotalSectors32, 245760);
  b[38] = 0x29;  // extended boot signature; volume id 0
  std::memcpy(b + boot::kFat16Label, "KVFSFATDISK", 11);
  std::memcpy(b + boot::kFat16Type, "FAT16   ", 8);
  b[510] = 0x55;
  b[511] = 0xAA;
  for (int fat_sector : {4, 34}) {
    uint8_t* fat = b + fat_sector * 512;
    fat[0] = 0xF8;
    // Each FAT begins with the media byte and 0xFF fill for the two reserved cluster entries.
    fat[1] = fat[2] = fat[3] = 0xFF;
  }
  uint8_t* root = b + 64 * 512;
  std::memcpy(root, "DR_DISK    ", 11);
  root[11] = 0x08;
  return image;
}

bool QueryCardDrive(char letter, int* drive, int* partition, uint64_t* total_sectors, bool check,
                    int* error) {
  *error = -1;
  const auto table = CurrentDriveTable();
  CStoReader volume;
  uint64_t size = 0;
  if (!volume.OpenVolume(letter, false) || !VolumeDeviceNumber(*table, letter, drive, partition) ||
      !volume.DiskSize(&size))
    return false;
  *total_sectors = size / kSectorSize;
  // Only this failure sets a specific code; every other false return leaves error at -1.
  if (check && *total_sectors <= kMinCardSectors) {
    *error = kCardTooSmall;
    return false;
  }
  *error = 0;
  return true;
}

bool FormatVolume(CStoReader& device, uint64_t total_sectors, int kind,
                  const FormatProgress& progress) {
  // Kind 2 is the recorder volume at kRecorderVolumeSector with one FAT and 64-sector clusters;
  // kind 1 is a PC volume from sector 0 with two FATs and 8-sector clusters.
  if (kind != 1 && kind != 2) return false;
  const uint64_t c = kind == 2 ? kRecorderVolumeSector : 0;
  if (total_sectors <= c) return false;
  const uint64_t v = total_sectors - c;
  VolumeGeometry geometry;
  if (!GeometryForSectors(v, &geometry)) return false;
  const uint16_t cylinders = static_cast<uint16_t>(v / geometry.heads / geometry.sectors_per_track);
  // t rounds v down to whole cylinders of the chosen geometry.
  const uint32_t t = uint32_t{cylinders} * geometry.heads * geometry.sectors_per_track;
  const uint32_t p = kind == 2 ? 64 : 8;
  const uint32_t n = kind == 2 ? 1 : 2;
  // A 512-byte FAT sector holds 128 four-byte entries, so this covers t/p clusters with one spare
  // sector.
  const uint32_t f = (t / p) / 128 + 1;
  const uint32_t l = 7 + n * f;
  // Makes r + n*f the next multiple of p above l, so the data region is cluster-aligned; e.g. p 8,
  // n 2, f 241: l = 489, r = 14, and 14 + 482 = 496 = 62*8. A total under two clusters gets one
  // more cluster of reserved sectors.
  uint32_t r = 7 + p - (l % p);
  if (l < 2 * p) r += p;

  uint8_t bs[kSectorSize] = {};
  bs[0] = 0xE9;
  StoreLE16(bs + boot::kBytesPerSector, kSectorSize);
  bs[boot::kSectorsPerCluster] = static_cast<uint8_t>(p);
  StoreLE16(bs + boot::kReservedSectors, static_cast<uint16_t>(r));
  bs[boot::kNumFats] = static_cast<uint8_t>(n);
  bs[boot::kMedia] = 0xF8;
  StoreLE16(bs + boot::kSectorsPerTrack, geometry.sectors_per_track);
  StoreLE16(bs + boot::kHeads, geometry.heads);
  StoreLE32(bs + boot::kTotalSectors32, t);
  StoreLE32(bs + boot::kFatSize32, f);
  StoreLE32(bs + boot::kRootCluster, 2);
  StoreLE16(bs + boot::kFsInfoSector, 1);
  StoreLE16(bs + boot::kBackupBootSector, 6);
  bs[66] = 0x29;
  StoreLE32(bs + 67, 0x12345678);
  // The PC's volume gets the label text the FAT standard uses for "no label"; zero bytes there
  // make PC file-system checkers reject the label.
  std::memcpy(bs + boot::kFat32Label, kind == 2 ? "NO NAME\0\0\0\0" : "NO NAME    ", 11);
  std::memcpy(bs + boot::kFat32Type, kind == 2 ? "KVFS    " : "FAT32   ", 8);
  bs[510] = 0x55;
  bs[511] = 0xAA;

  uint8_t info[kSectorSize] = {};
  // FSInfo signatures; by the FAT32 layout, 488 holds the free-cluster count and 492 the next-free
  // hint.
  StoreLE32(info, 0x41615252);
  StoreLE32(info + 484, 0x61417272);
  // A PC decides the FAT type by the cluster count alone: fewer clusters than FAT32's minimum
  // would have the volume read as FAT16, so such a small PC volume is not written.
  if (t <= r + n * f) return false;
  // E.g. t 245760, r 14, n 2, f 241, p 8 gives 30658 clusters, below the FAT32 minimum, so a kind
  // 1 volume of that size is refused.
  const uint32_t clusters = (t - r - n * f) / p;
  if (kind == 1 && clusters < kMinFat32Clusters) return false;
  // Free clusters: unknown on the recorder volume; counted on the PC volume (all but the root
  // directory's cluster), which PC checkers expect to find filled in.
  StoreLE32(info + 488, kind == 2 ? 0xFFFFFFFF : clusters - 1);
  StoreLE32(info + 492, 2);
  info[510] = 0x55;
  info[511] = 0xAA;

  // The reserved area, written with the signature and cluster size cleared so that nothing takes
  // the half-written volume for a valid one.
  std::vector<uint8_t> reserved(uint64_t{r} * kSectorSize, 0);
  std::memcpy(reserved.data(), bs, kSectorSize);
  reserved[510] = reserved[511] = 0;
  reserved[boot::kSectorsPerCluster] = 0;
  std::memcpy(reserved.data() + 1 * kSectorSize, info, kSectorSize);
  std::memcpy(reserved.data() + 6 * kSectorSize, bs, kSectorSize);
  std::memcpy(reserved.data() + 7 * kSectorSize, info, kSectorSize);
  const uint64_t start = c * kSectorSize;
  if (!device.WriteAt(start, reserved.data(), static_cast<uint32_t>(reserved.size()))) return false;

  // Progress spans every sector written here, starting with r already counted, so the FAT loop
  // ends below 100 and the final report completes it; e.g. 14 of 504 at the start.
  const uint64_t all = uint64_t{p} + r + uint64_t{n} * f;
  uint64_t written = r;
  std::vector<uint8_t> chunk(kFatWriteSectors * kSectorSize, 0);
  for (uint32_t fat = 0; fat < n; ++fat) {
    const uint64_t fat_start = start + (uint64_t{r} + uint64_t{fat} * f) * kSectorSize;
    for (uint32_t done = 0; done < f; done += kFatWriteSectors) {
      const uint32_t count = std::min<uint32_t>(kFatWriteSectors, f - done);
      const uint64_t at = fat_start + uint64_t{done} * kSectorSize;
      bool ok;
      // Only the first chunk of each FAT carries data: entries 0 and 1 are reserved and entry 2
      // ends the one-cluster root directory chain; the rest is zeroed as free.
      if (done == 0) {
        std::fill(chunk.begin(), chunk.end(), 0);
        StoreLE32(chunk.data(), 0x0FFFFFF8);
        StoreLE32(chunk.data() + 4, 0xFFFFFFFF);
        StoreLE32(chunk.data() + 8, 0x0FFFFFFF);
        ok = device.WriteAt(at, chunk.data(), count * kSectorSize);
      } else {
        ok = device.ZeroAt(at, uint64_t{count} * kSectorSize);
      }
      if (!ok) return false;
      written += count;
      if (kind == 1) Report(progress, static_cast<int>(written * 100 / all));
    }
  }
  // The root directory cluster.
  const uint64_t data = start + (uint64_t{r} + uint64_t{n} * f) * kSectorSize;
  if (!device.ZeroAt(data, uint64_t{p} * kSectorSize)) return false;

  // The signature and cluster size are restored only after the FATs and root cluster are written,
  // making the volume recognizable last.
  uint8_t check[kSectorSize];
  if (!device.ReadAt(start, check, kSectorSize)) return false;
  check[510] = 0x55;
  check[511] = 0xAA;
  check[boot::kSectorsPerCluster] = static_cast<uint8_t>(p);
  if (!device.WriteAt(start, check, kSectorSize)) return false;
  if (kind == 1) Report(progress, 100);
  return true;
}

// Returns the data region's byte offset from VBR_START_ADDR, or 0 on any failure; with create it
// also writes the file directory, the volume info sector and the files' FAT chains.
uint64_t CreateRecordingFiles(CStoReader& device, uint64_t total_sectors, bool create) {
  uint8_t sector[kSectorSize];
  if (!device.ReadAt(VBR_START_ADDR, sector, kSectorSize) || !HasBootSignature(sector)) return 0;
  uint64_t start = 0;  // sectors from 0x8000000
  if (!CDiskSystem::IsKnownBootSector(sector)) {
    // Not a known boot sector: byte 454 is the start sector of the first partition-table entry,
    // taken relative to VBR_START_ADDR.
    start = LoadLE32(sector + 454);
    if (!device.ReadAt(VBR_START_ADDR + start * kSectorSize, sector, kSectorSize)) return 0;
  }
  const int kind = CDiskSystem::BootSectorKind(sector);
  if (kind == 0 || LoadLE16(sector + boot::kBytesPerSector) != kSectorSize) return 0;

  const uint32_t p = sector[boot::kSectorsPerCluster];
  const uint32_t fats = sector[boot::kNumFats];
  const uint32_t reserved = LoadLE16(sector + boot::kReservedSectors);
  const uint32_t root_sectors = (uint32_t{LoadLE16(sector + boot::kRootEntries)} * 32 + 511) / 512;
  uint32_t f;
  if (kind == 3) {
    f = LoadLE32(sector + boot::kFatSize32);
    if (f >= kMaxFat32Sectors) return 0;
  } else {
    f = LoadLE16(sector + boot::kFatSize16);
  }
  uint32_t t = LoadLE16(sector + boot::kTotalSectors16);
  if (t == 0) t = LoadLE32(sector + boot::kTotalSectors32);
  const uint64_t overhead = uint64_t{root_sectors} + uint64_t{fats} * f + reserved;
  if (p == 0 || t < overhead) return 0;
  // d counts sectors from VBR_START_ADDR to the data region, which begins with cluster 2; k is the
  // number of data clusters.
  const uint64_t d = start + reserved + uint64_t{fats} * f;
  const uint64_t k = (t - overhead) / p;
  if (d + root_sectors < 2 * uint64_t{p}) return 0;
  if (!create) return d * kSectorSize;

  // Whole 128 MiB files, as many as fit and as the directory can list.
  const uint32_t files =
      static_cast<uint32_t>(std::min<uint64_t>(k * p / kSectorsPerFile, kFilesPerCard));
  const uint64_t data_region = VBR_START_ADDR + d * kSectorSize;
  const uint32_t dir_bytes = (files * 32 + kSectorSize - 1) / kSectorSize * kSectorSize;
  if (dir_bytes > 0) {
    std::vector<uint8_t> dir(dir_bytes, 0);
    for (uint32_t j = 1; j <= files; ++j) {
      uint8_t* e = dir.data() + (j - 1) * 32;
      char name[16];
      std::snprintf(name, sizeof name, "PICT%04u", j);
      std::memcpy(e, name, 8);
      std::memcpy(e + 8, "AVI", 3);
      e[11] = 0x20;
      // File j starts 4096 clusters after file j-1: file 1 at cluster 3, file 2 at 4099; the high
      // and low halves go in the entry's two cluster fields, and offset 28 holds the size.
      const uint32_t cluster = kFirstFileCluster + kClustersPerFile * (j - 1);
      StoreLE16(e + 20, static_cast<uint16_t>(cluster >> 16));
      StoreLE16(e + 26, static_cast<uint16_t>(cluster));
      StoreLE32(e + 28, kRecordingFileSize);
    }
    if (!device.WriteAt(data_region, dir.data(), dir_bytes)) return 0;
  }

  uint8_t volume_info[kSectorSize] = {};
  volume_info[0] = 'K';
  volume_info[1] = 'V';
  StoreLE32(volume_info + 2, static_cast<uint32_t>(total_sectors - kRecorderVolumeSector));
  volume_info[6] = 0xAA;
  volume_info[7] = 0x55;
  if (!device.WriteAt(data_region + kVolumeInfoOffset, volume_info, kSectorSize)) return 0;

  // Chain each file's clusters in the FAT.
  const uint64_t fat_bytes = uint64_t{files} * kClustersPerFile * 4 + kSectorSize;
  if (files > 0) {
    if (fat_bytes > uint64_t{f} * kSectorSize) return 0;
    const uint64_t fat_start = VBR_START_ADDR + (start + reserved) * kSectorSize;
    std::vector<uint8_t> fat(fat_bytes);
    // The FAT is read first so entries outside the files, such as the root directory's end mark,
    // keep their values.
    if (!device.ReadAt(fat_start, fat.data(), static_cast<uint32_t>(fat_bytes))) return 0;
    for (uint32_t j = 1; j <= files; ++j) {
      const uint32_t first = kFirstFileCluster + kClustersPerFile * (j - 1);
      for (uint32_t i = 0; i + 1 < kClustersPerFile; ++i)
        StoreLE32(fat.data() + uint64_t{first + i} * 4, first + i + 1);
      StoreLE32(fat.data() + uint64_t{first + kClustersPerFile - 1} * 4, 0x0FFFFFFF);
    }
    if (!device.WriteAt(fat_start, fat.data(), static_cast<uint32_t>(fat_bytes))) return 0;
  }
  return d * kSectorSize;
}

namespace {

// Opens the physical drive for writing and the volume for reading, and dismounts the volume.
bool OpenForFormat(char letter, int drive, CDiskSystem& disk, CStoReader& volume) {
  if (!disk.OpenDevice(drive, true) || !volume.OpenVolume(letter, false)) return false;
  const auto table = CurrentDriveTable();
  const DriveEntry* entry = table->ByLetter(letter);
  if (entry == nullptr) return false;
  int error = 0;
  // Writing under a mounted file system would corrupt both; give up when it stays mounted.
  if (!DismountDrive(*table, *entry, &error)) {
    Trace("CDiskSystem - dismount of %s failed, error=%x\n", entry->path.c_str(), error);
    return false;
  }
  return true;
}

}  // namespace

// Writes the PC image at offset 0, the recorder volume and its files, clears the first sector of
// each recording file, stamps the settings sector and fills both firmware slots with 0xFF. error
// holds the guard's code if it refuses, else -1 until success sets 0.
bool FormatCard(char letter, const std::vector<uint8_t>& pc_volume_image,
                const FormatProgress& progress, int* error, bool force) {
  int drive = -1, partition = 0;
  uint64_t total = 0;
  if (!QueryCardDrive(letter, &drive, &partition, &total, true, error)) return false;
  CardWriteGuard guard;
  *error = guard.ForWrite(letter, force);
  if (*error != 0) return false;
  *error = -1;
  CDiskSystem disk;
  CStoReader volume;
  if (pc_volume_image.size() < kSectorSize || pc_volume_image.size() % kSectorSize != 0 ||
      !OpenForFormat(letter, drive, disk, volume))
    return false;
  Report(progress, 5);

  std::vector<uint8_t> image = pc_volume_image;
  StoreLE32(image.data() + boot::kTotalSectors32, static_cast<uint32_t>(total));
  if (!disk.WriteAt(0, image.data(), static_cast<uint32_t>(image.size()))) return false;

  if (!FormatVolume(disk, total, 2, nullptr)) return false;
  const uint64_t offset = CreateRecordingFiles(disk, total, true);
  if (offset == 0) return false;
  const uint64_t d = VBR_START_ADDR + offset;

  std::vector<uint8_t> dir(kRootDirBytes);
  if (!disk.ReadAt(d, dir.data(), kRootDirBytes)) return false;
  uint32_t files = 0;
  // Counts entries starting with 'P' up to the first never-used entry; this is the divisor for the
  // progress below.
  for (uint32_t i = 0; i < kRootDirEntries && dir[i * 32] != 0; ++i)
    files += dir[i * 32] == 'P' ? 1 : 0;
  const uint8_t zero[kSectorSize] = {};
  uint32_t done = 0;
  for (uint32_t i = 0; i < kRootDirEntries; ++i) {
    const uint8_t* e = dir.data() + i * 32;
    if (e[0] == 0) break;
    // Entries starting with 'D' or the deleted mark 0xE5 are skipped; any other non-'P' entry
    // stops the format.
    if (e[0] == 'D' || e[0] == 0xE5) continue;
    if (e[0] != 'P') {
      disk.CloseDevice();
      return false;
    }
    const uint32_t cluster = (uint32_t{LoadLE16(e + 20)} << 16) | LoadLE16(e + 26);
    if (cluster < 2) return false;
    // Cluster 2 sits at d, so cluster 4099 is written at d plus 4097 clusters.
    if (!disk.WriteAt(d + (uint64_t{cluster} - 2) * kCardClusterSize, zero, kSectorSize))
      return false;
    ++done;
    // Progress runs from 5 to 98 here; with 3 files it reports 36, 67 and 98.
    Report(progress, static_cast<int>(5 + 93 * done / files));
  }

  uint8_t settings[kSectorSize];
  if (!disk.ReadAt(d + kSettingsSectorOffset, settings, kSectorSize)) return false;
  settings[40] = 'U';
  // Stored as a signed byte, so an offset of -5 hours is written as 0xFB.
  settings[41] = static_cast<uint8_t>(static_cast<int8_t>(LocalUtcOffsetHours()));
  if (!disk.WriteAt(d + kSettingsSectorOffset, settings, kSectorSize)) return false;

  uint8_t erased[kSectorSize];
  std::memset(erased, 0xFF, sizeof erased);
  if (!disk.WriteAt(kFirmwareSlot1, erased, kSectorSize) ||
      !disk.WriteAt(kFirmwareSlot2, erased, kSectorSize))
    return false;

  volume.CloseDevice();
  Report(progress, 100);
  disk.CloseDevice();
  *error = 0;
  return true;
}

// Replaces the card layout with one PC FAT32 volume over the whole device from sector 0; the size
// check is skipped, and a null error pointer is allowed.
bool RemoveCardFormat(char letter, const FormatProgress& progress, bool force, int* error) {
  int drive = -1, partition = 0, local_error = 0;
  if (error == nullptr) error = &local_error;
  uint64_t total = 0;
  if (!QueryCardDrive(letter, &drive, &partition, &total, false, error)) return false;
  CardWriteGuard guard;
  *error = guard.ForWrite(letter, force);
  if (*error != 0) return false;
  *error = -1;
  CDiskSystem disk;
  CStoReader volume;
  if (!OpenForFormat(letter, drive, disk, volume)) return false;
  if (!FormatVolume(disk, total, 1, progress)) return false;
  volume.CloseDevice();
  Report(progress, 100);
  disk.CloseDevice();
  *error = 0;
  return true;
}

}  // namespace trackette
