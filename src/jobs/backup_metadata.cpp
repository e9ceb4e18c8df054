/*
 * Copies one recording's GPS, G-sensor or image-quality block from the card into a growing buffer.
 * Frame numbers are shifted by a given amount so they continue after recordings already in the
 * output. Each kind selects a card block description (offset, tag, data offset) and a record size.
 * The first sector is read to check the tag and the stated length, then enough whole sectors are
 * read again to cover the data.
 */
#include "jobs/backup_metadata.h"

#include <algorithm>
#include <cstring>

#include "card/card_layout.h"
#include "card/kv_card_avi_codec.h"
#include "common/byte_order.h"
#include "common/trace.h"
#include "format/recording_model.h"
#include "jobs/backup_internal.h"

namespace trackette::backup {
namespace {

// MetadataKind::kIq, and any value outside the enum, falls through to the image-quality block.
const CardMetadataBlock& BlockOf(MetadataKind kind) {
  switch (kind) {
    case MetadataKind::kGps:
      return kCardGpsBlock;
    case MetadataKind::kGSensor:
      return kCardGSensorBlock;
    case MetadataKind::kIq:
      break;
  }
  return kCardIqBlock;
}

size_t RecordSize(MetadataKind kind) {
  switch (kind) {
    case MetadataKind::kGps:
      return sizeof(GpsRecord);
    case MetadataKind::kGSensor:
      return sizeof(GSensorSample);
    case MetadataKind::kIq:
      break;
  }
  return sizeof(IqRecord);
}

bool ReadBlockSectors(JobEnv& env, uint64_t address, uint8_t* buffer, uint32_t count) {
  if (env.Device().ReadAt(address, buffer, count)) return true;
  Trace("FATSaveByGroup - metadata block read failed at 0x%llx \n",
        static_cast<unsigned long long>(address));
  env.Close();
  return false;
}

}  // namespace

// The frame key is the first field of each record: big-endian for image-quality records,
// little-endian for the others. The addition wraps modulo 65536, so key 65530 with shift 10
// becomes 4. A trailing partial record is left as it is.
void RaiseFrameNumbers(MetadataKind kind, uint8_t* data, size_t size, uint32_t shift) {
  if (shift == 0) return;
  const size_t step = RecordSize(kind);
  for (size_t at = 0; at + step <= size; at += step) {
    uint8_t* key = data + at;
    if (kind == MetadataKind::kIq) {
      StoreBE16(key, static_cast<uint16_t>(LoadBE16(key) + shift));
    } else {
      StoreLE16(key, static_cast<uint16_t>(LoadLE16(key) + shift));
    }
  }
}

void AppendMetadataBlock(JobEnv& env, uint64_t file_start, MetadataKind kind, uint32_t shift,
                         std::vector<uint8_t>* out, uint8_t* block_head) {
  const CardMetadataBlock& block = BlockOf(kind);
  const uint64_t address = file_start + block.offset;
  std::vector<uint8_t> bytes(kSectorSize);
  // The function returns nothing, so a failed read shows only as nothing appended and the device
  // closed.
  if (!ReadBlockSectors(env, address, bytes.data(), kSectorSize)) return;
  // The head is copied before the tag check, so the caller receives the first 12 bytes even when
  // the block turns out not to match.
  if (block_head != nullptr) std::memcpy(block_head, bytes.data(), sizeof(IqHeader));
  uint32_t size = LoadLE32(&bytes[4]);
  if (std::memcmp(bytes.data(), block.tag, 4) != 0 || size == 0) return;
  // A block owns 32 KiB of the file; a longer stated length is cut to what the block holds.
  size = std::min<uint32_t>(size, kCardMetadataBlockSize - block.data_offset);
  // The read is rounded up to whole sectors, so it covers the data's last byte counted from the
  // start of the block.
  const uint32_t sectors = (size + block.data_offset + kSectorSize - 1) / kSectorSize;
  bytes.resize(size_t{sectors} * kSectorSize);
  if (!ReadBlockSectors(env, address, bytes.data(), static_cast<uint32_t>(bytes.size()))) return;
  uint8_t* data = bytes.data() + block.data_offset;
  // The frame keys are shifted before the data is appended, so `out` holds keys that continue
  // after earlier recordings.
  RaiseFrameNumbers(kind, data, size, shift);
  out->insert(out->end(), data, data + size);
}

}  // namespace trackette::backup
