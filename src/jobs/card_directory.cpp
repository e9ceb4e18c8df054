/*
 * Loads the recorder's card directory. The code checks the boot signature, then checks that the PC
 * volume label is "KVFS" at the FAT32 position or the older one. It reads the recorder's boot
 * sector to find the data region, copies the 256 raw directory entries into slots, and rewrites
 * each 'P' slot whose file starts with "RIFF" from that file's header. It then reads the lock
 * bytes. A slot is a JobFileEntry laid over a 32-byte raw entry.
 */
#include "jobs/card_directory.h"

#include <cstring>

#include "card/card_layout.h"
#include "common/byte_order.h"
#include "common/trace.h"

namespace trackette {

namespace {

constexpr int kLoadDevice = -1;
constexpr int kLoadNotRecorder = -7;
constexpr uint32_t kMaxFat32Size = 0xFFFFF;

// Header offsets of a recording's first sector.
constexpr int kTotalFrames = 48;
constexpr int kWidth = 64;
constexpr int kHeight = 68;
constexpr int kFps = 132;
constexpr int kStartStamp = 310;
constexpr int kGroupKey = 321;

// The data region of the recorder volume from its boot sector; 0 when the sector cannot be used.
uint64_t DataRegion(const uint8_t* vbr) {
  const bool fat16_style = std::memcmp(vbr + boot::kFat16Type, "FAT12", 5) == 0 ||
                           std::memcmp(vbr + boot::kFat16Type, "FAT16", 5) == 0;
  const bool fat32_style = std::memcmp(vbr + boot::kFat32Type, "FAT32", 5) == 0 ||
                           std::memcmp(vbr + boot::kFat32Type, "KVFS ", 5) == 0 ||
                           std::memcmp(vbr + boot::kFat32Type, "KVFAT", 5) == 0;
  if (!HasBootSignature(vbr) || (!fat16_style && !fat32_style)) return 0;
  if (LoadLE16(vbr + boot::kBytesPerSector) != kSectorSize) return 0;
  const uint32_t fat_size =
      fat16_style ? LoadLE16(vbr + boot::kFatSize16) : LoadLE32(vbr + boot::kFatSize32);
  if (!fat16_style && fat_size > kMaxFat32Size) return 0;
  const uint64_t reserved = LoadLE16(vbr + boot::kReservedSectors);
  return VBR_START_ADDR + (reserved + uint64_t{vbr[boot::kNumFats]} * fat_size) * kSectorSize;
}

}  // namespace

// The first match wins, and some codes serve several sizes: 720x480 and 720x240 both give 3. An
// unknown size gives 0.
uint8_t JobResolutionCode(uint32_t width, uint32_t height) {
  struct Size {
    uint32_t w, h;
    uint8_t code;
  };
  static constexpr Size kSizes[] = {{1280, 720, 1}, {1280, 480, 5}, {640, 480, 2}, {640, 390, 6},
                                    {640, 360, 6},  {720, 480, 3},  {720, 240, 3}, {720, 576, 4},
                                    {720, 288, 4},  {1440, 240, 5}};
  for (const Size& s : kSizes) {
    if (s.w == width && s.h == height) return s.code;
  }
  return 0;
}

void FillJobEntry(const uint8_t* header, uint8_t ordinal, JobFileEntry* entry) {
  std::memset(entry->zero, 0, sizeof entry->zero);
  entry->resolution = JobResolutionCode(LoadLE32(header + kWidth), LoadLE32(header + kHeight));
  entry->ordinal = ordinal;
  entry->fps = header[kFps];
  std::memcpy(entry->start, header + kStartStamp, sizeof entry->start);
  entry->total_frames = LoadLE32(header + kTotalFrames);
  // A recording with no frame total is marked unfinished.
  entry->unfinished = entry->total_frames == 0 ? 1 : 0;
  entry->group_key = header[kGroupKey];
  entry->group_key_high = 0;
  // The lock byte is cleared here, and ReadCardDirectory later fills it from the lock map.
  entry->lock = 0;
}

// scratch holds one sector first and then the whole root directory, so it must hold kRootDirBytes.
int ReadCardDirectory(CStoReader& device, uint8_t* scratch, CardDirectory* out) {
  uint8_t* sector = scratch;
  if (!device.ReadAt(0, sector, kSectorSize)) return kLoadDevice;
  if (!HasBootSignature(sector)) {
    Trace("CSourceBoxCtx::LoadFileEntry - Signature !=0xAA55 \n");
    return kLoadNotRecorder;
  }
  // When the 32-bit total-sector field is zero, the label is checked in the next sector instead.
  if (LoadLE32(sector + boot::kTotalSectors32) == 0 &&
      !device.ReadAt(kSectorSize, sector, kSectorSize)) {
    return kLoadDevice;
  }
  // The PC volume's label, where a FAT32 boot sector or an older one keeps it.
  const bool pc_fat32 = std::memcmp(sector + boot::kFat32Type, "FAT32", 5) == 0;
  const int label_at = pc_fat32 ? boot::kFat32Label : boot::kFat16Label;
  if (std::memcmp(sector + label_at, "KVFS", 4) != 0) {
    Trace("CSourceBoxCtx::LoadFileEntry - Not KV Disk Format \n");
    return kLoadNotRecorder;
  }
  if (!device.ReadAt(VBR_START_ADDR, sector, kSectorSize)) return kLoadDevice;
  const uint64_t area = DataRegion(sector);
  if (area == 0) {
    Trace("CSourceBoxCtx::LoadFileEntry - Get VBR Size 0 \n");
    return kLoadDevice;
  }
  out->area_offset = static_cast<int64_t>(area);

  uint8_t* directory = scratch;
  if (!device.ReadAt(area, directory, kRootDirBytes)) return kLoadDevice;
  // names are copied from the raw buffer, so they keep the card's bytes after slots are rewritten.
  std::memcpy(out->slots.data(), directory, kRootDirBytes);
  for (int ordinal = 0; ordinal < kJobDirectorySlots; ++ordinal)
    std::memcpy(out->names[static_cast<size_t>(ordinal)].data(), directory + 32 * ordinal, 11);
  out->recordings.clear();
  out->gps_log_start = -1;
  for (int ordinal = 0; ordinal < kJobDirectorySlots; ++ordinal) {
    JobFileEntry& e = out->slots[static_cast<size_t>(ordinal)];
    // A zero tag ends the directory. 'D' and the FAT deleted marker 0xE5 are skipped, and any
    // other tag but 'P' fails the load.
    if (e.tag == 0) break;
    if (e.tag == 'D' || e.tag == 0xE5) continue;
    if (e.tag != 'P') {
      Trace("CSourceBoxCtx::LoadFileEntry - bad file entry tag %02x at %d \n", e.tag, ordinal);
      return kLoadDevice;
    }
    const int64_t start = RecordingStart(out->area_offset, e.FirstCluster());
    // Slots whose cluster lies ahead of the data region are skipped.
    if (start < 0) continue;
    uint8_t header[kSectorSize];
    if (!device.ReadAt(static_cast<uint64_t>(start), header, kSectorSize)) return kLoadDevice;
    // Only the first "GPSL" file is recorded. Any other file keeps its raw slot and is not listed.
    if (std::memcmp(header, "RIFF", 4) == 0) {
      FillJobEntry(header, static_cast<uint8_t>(ordinal), &e);
      out->recordings.push_back(static_cast<uint8_t>(ordinal));
    } else if (out->gps_log_start < 0 && std::memcmp(header, "GPSL", 4) == 0) {
      out->gps_log_start = start;
    }
  }
  // With no recordings, the lock map is not read.
  if (out->recordings.empty()) return 0;

  uint8_t lock_map[kSectorSize];
  if (!device.ReadAt(area + kLockMapOffset, lock_map, kSectorSize)) return kLoadDevice;
  // Lock bytes by directory slot, the numbering the delete and unlock jobs address.
  for (uint8_t ordinal : out->recordings)
    out->slots[ordinal].lock = lock_map[2 * ordinal + 1];
  return 0;
}

}  // namespace trackette
