// Fixed numbers of the recorder's card layout.
#pragma once

#include <cstdint>

namespace trackette {

constexpr uint32_t kSectorSize = 512;
// Boot sector of the recorder volume, 128 MiB into the card.
constexpr uint64_t VBR_START_ADDR = 0x8000000;
// Files on the recorder volume are addressed in 32 KiB clusters whatever the boot sector says.
constexpr uint64_t kCardClusterSize = 0x8000;
// The root directory (256 entries), the lock map, the volume information sector and the
// recorder's settings sector, at these offsets from the data region D.
constexpr uint32_t kRootDirEntries = 256;
constexpr uint32_t kRootDirBytes = kRootDirEntries * 32;
constexpr uint64_t kLockMapOffset = 8192;
constexpr uint64_t kVolumeInfoOffset = 8704;
constexpr uint64_t kSettingsSectorOffset = 9216;
// A preallocated recording file.
constexpr uint32_t kRecordingFileSize = 0x8000000;
// The firmware slots inside the PC volume area.
constexpr uint64_t kFirmwareSlot1 = 0x7800000;
constexpr uint64_t kFirmwareSlot2 = 0x7D00000;

// Boot-sector field offsets (FAT layout).
namespace boot {
constexpr int kBytesPerSector = 11;
constexpr int kSectorsPerCluster = 13;
constexpr int kReservedSectors = 14;
constexpr int kNumFats = 16;
constexpr int kRootEntries = 17;
constexpr int kTotalSectors16 = 19;
constexpr int kMedia = 21;
constexpr int kFatSize16 = 22;
constexpr int kSectorsPerTrack = 24;
constexpr int kHeads = 26;
constexpr int kHiddenSectors = 28;
constexpr int kTotalSectors32 = 32;
constexpr int kFat16Label = 43;
constexpr int kFat16Type = 54;
constexpr int kFatSize32 = 36;
constexpr int kRootCluster = 44;
constexpr int kFsInfoSector = 48;
constexpr int kBackupBootSector = 50;
constexpr int kFat32Label = 71;
constexpr int kFat32Type = 82;
constexpr int kSignature = 510;
}  // namespace boot

inline bool HasBootSignature(const uint8_t* sector) {
  return sector[510] == 0x55 && sector[511] == 0xAA;
}

}  // namespace trackette
