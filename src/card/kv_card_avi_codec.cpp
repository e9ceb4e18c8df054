#include "card/kv_card_avi_codec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "card/card_index.h"
#include "card/card_layout.h"
#include "common/byte_order.h"
#include "common/trace.h"
#include "format/kv_layout.h"

namespace trackette {

namespace {

// Within the sector at M + 500 that holds the index header.
constexpr uint32_t kIndexSectorLead = kKVMoviListOffset;  // the sector starts at M + 500
constexpr uint32_t kIndexSizeOffset = 12;                 // u32 index size in bytes
constexpr uint32_t kIndexEntriesOffset = 16;              // first 16-byte entry
// Added to the end of the last indexed chunk to give the recording's size.
constexpr uint64_t kSizeAllowance = 0x10200;

uint8_t* AllocateZeroed(size_t size) {
  return static_cast<uint8_t*>(std::calloc(size, 1));
}

}  // namespace

KVCardAVICodec::KVCardAVICodec(QDiskSystem* system)
    : KVCardAVICodecFiles(system), AVIDec(&m_reader_io), AVIEnc(&m_writer_io) {}

KVCardAVICodec::~KVCardAVICodec() = default;

bool KVCardAVICodec::ReadAt(uint64_t offset, void* buffer, uint32_t count) {
  // The device would serve bytes past the file (another recording's); nothing here reads there.
  if (offset + count > m_reader_io.Size()) return false;
  if (m_reader_io.Seek(static_cast<int32_t>(offset), 0) != static_cast<int32_t>(offset))
    return false;
  return m_reader_io.Read(buffer, static_cast<int32_t>(count)) == static_cast<int32_t>(count);
}

uint8_t* KVCardAVICodec::ReadBlock(const CardMetadataBlock& block, uint32_t* size, uint8_t* head) {
  *size = 0;
  if (AVIDec::IsOpen() == 0) return nullptr;
  uint8_t first[kSectorSize];
  if (!ReadAt(block.offset, first, kSectorSize)) return nullptr;
  if (std::memcmp(first, block.tag, 4) != 0) return nullptr;
  const uint32_t stated = LoadLE32(first + 4);
  const uint32_t length = std::min(stated, kCardMetadataBlockSize - block.data_offset);
  if (length == 0) return nullptr;

  const uint32_t span = (block.data_offset + length + kSectorSize - 1) / kSectorSize * kSectorSize;
  uint8_t* data = static_cast<uint8_t*>(std::malloc(length));
  if (data == nullptr) return nullptr;
  if (span == kSectorSize) {
    std::memcpy(data, first + block.data_offset, length);
  } else {
    uint8_t* sectors = static_cast<uint8_t*>(std::malloc(span));
    if (sectors == nullptr || !ReadAt(block.offset, sectors, span)) {
      std::free(sectors);
      std::free(data);
      return nullptr;
    }
    std::memcpy(data, sectors + block.data_offset, length);
    std::free(sectors);
  }
  if (head != nullptr) std::memcpy(head, first, 12);
  *size = length;
  return data;
}

uint8_t* KVCardAVICodec::ReadGps(uint32_t* size) {
  return ReadBlock(kCardGpsBlock, size, nullptr);
}

uint8_t* KVCardAVICodec::ReadGSensor(uint32_t* size, GSensorHeader* header) {
  uint8_t* data = ReadBlock(kCardGSensorBlock, size, nullptr);
  if (header == nullptr) return data;
  std::memset(header, 0, sizeof(*header));
  if (data == nullptr) return data;
  header->data_size = *size;
  uint8_t levels[3];
  if (ReadAt(AVI_GSENSOR_XYZ_ADDR, levels, sizeof levels)) {
    header->x_level = levels[0];
    header->y_level = levels[1];
    header->z_level = levels[2];
  } else {
    Trace("KVCardAVICodec::ReadGSensorData - Read AVI_GSENSOR_XYZ_ADDR failed \n");
  }
  return data;
}

uint8_t* KVCardAVICodec::ReadIq(uint32_t* size, IqHeader* header) {
  uint8_t head[12];
  uint8_t* data = ReadBlock(kCardIqBlock, size, head);
  if (header == nullptr) return data;
  static_assert(sizeof(IqHeader) == sizeof head);
  std::memset(header, 0, sizeof(*header));
  if (data != nullptr) std::memcpy(header, head, sizeof head);
  return data;
}

bool KVCardAVICodec::SizeFromIndex(uint32_t movi_size, uint32_t total_frames, uint16_t* size_mib,
                                   bool* has_index) {
  *size_mib = 0;
  *has_index = false;
  const uint64_t index_sector = uint64_t{movi_size} + kIndexSectorLead;
  uint8_t sector[kSectorSize];
  // An index header place outside the file cannot hold this recording's index.
  if (index_sector + kSectorSize > m_reader_io.Size()) return true;
  if (!ReadAt(index_sector, sector, kSectorSize)) return false;
  // An index that is not usable (no tag, no whole entry, past the movie area, a first entry at
  // offset 0) is no index: the recording counts as damaged.
  if (!CardIndexUsable(sector, movi_size)) return true;
  *has_index = true;

  const uint64_t entries = LoadLE32(sector + kIndexSizeOffset) / sizeof(AVIINDEX_ENTRY);
  if (entries == 0 || entries >= 3 * uint64_t{total_frames}) return true;
  // Only the last entry counts; read just the bytes that hold it.
  const uint64_t last = index_sector + kIndexEntriesOffset + (entries - 1) * sizeof(AVIINDEX_ENTRY);
  uint8_t entry[sizeof(AVIINDEX_ENTRY)];
  if (last + sizeof entry <= index_sector + kSectorSize) {
    std::memcpy(entry, sector + (last - index_sector), sizeof entry);
  } else {
    if (last + sizeof entry > m_reader_io.Size()) return true;
    if (!ReadAt(last, entry, sizeof entry)) return false;
  }
  const uint64_t end = uint64_t{LoadLE32(entry + 8)} + LoadLE32(entry + 12) + kSizeAllowance;
  *size_mib = static_cast<uint16_t>(std::min<uint64_t>(end >> 20, kCardMaxSizeMiB));
  return true;
}

uint8_t* KVCardAVICodec::ReadHeader(uint32_t* size) {
  *size = 0;
  if (AVIDec::IsOpen() == 0) return nullptr;
  uint8_t sector[kKVHeaderSize];
  if (!ReadAt(0, sector, sizeof sector)) return nullptr;
  const KVHeaderBlock block(sector, kKVHeaderSize);

  RecordingHeader header{};
  std::memcpy(header.version, "0040", 4);
  const auto stamp = KVStartStamp(KVPrivateHeaderOf(block));
  std::memcpy(header.start, stamp.data(), stamp.size());
  header.fps = KVFps(block);
  header.total_frames = KVTotalFrames(block);
  const uint32_t width = KVWidth(block);
  const uint32_t height = KVHeight(block);
  header.group_key = KVGroupKey(KVPrivateHeaderOf(block));

  if (header.total_frames != 0) {
    bool has_index = false;
    if (!SizeFromIndex(KVMoviSize(block), header.total_frames, &header.size_mib, &has_index))
      return nullptr;
    // Without an index the recording was never finished: it counts as damaged.
    if (!has_index) header.total_frames = 0;
  }
  header.slot = 0;
  header.resolution = ResolutionCode(width, height);
  header.damaged = header.total_frames == 0 ? 1 : 0;

  uint8_t* out = AllocateZeroed(sizeof header);
  if (out == nullptr) return nullptr;
  std::memcpy(out, &header, sizeof header);
  m_width = width;
  m_height = height;
  *size = sizeof header;
  return out;
}

void KVCardAVICodec::FreeBuffer(uint8_t* buffer) {
  std::free(buffer);
}

}  // namespace trackette
