/*
 * Converts a recording written by the simulator's AVI writer into card layout. LayOutCardRecording
 * checks the RIFF header and finds the idx1 chunk from the movi list size. It then walks the index
 * in order, copies each chunk (with any USR1 trailer after an audio chunk) to a sector-aligned
 * position, and builds a new index with the new offsets. Last, it either writes the index header
 * sector and entries or, after a power cut, leaves a blank sector and zeroes the frame counts.
 * MetadataBlock builds the three metadata blocks only for a finished recording.
 */
#include "sim/card_form_recording.h"

#include <cstring>

#include "card/card_layout.h"
#include "card/kv_card_avi_codec.h"
#include "common/byte_order.h"
#include "format/avi_records.h"
#include "format/kv_layout.h"

namespace trackette::sim {
namespace {

// Zeroed together with the main header's total frames when the recording is cut, so neither header
// declares any frames.
constexpr uint32_t kVideoLengthOffset = 140;  // the video stream header's length
constexpr uint32_t kRiffSizeOffset = 4;

// A value already on a sector boundary stays the same, and one byte past a boundary adds a whole
// sector; 0 stays 0.
uint64_t RoundUpToSector(uint64_t n) {
  return (n + kSectorSize - 1) / kSectorSize * kSectorSize;
}

// Stores the message only when the caller gave a place for it, and always returns false so callers
// can write `return Fail(...)`.
bool Fail(std::string* error, const std::string& what) {
  if (error != nullptr) *error = what;
  return false;
}

// A metadata block: tag, data length, the extra header bytes, then as many whole records of the
// data as the 32 KiB block holds; padded to whole sectors.
std::vector<uint8_t> MetadataBlock(const CardMetadataBlock& block, const void* extra,
                                   const void* data, size_t bytes, size_t record_size) {
  // room is the space from the block's header to the end of the 32 KiB block, and length is the
  // data cut to whole records. For example, room 100 with 24-byte records keeps 96 bytes.
  const size_t room = kCardMetadataBlockSize - block.data_offset;
  const size_t length = std::min(bytes, room / record_size * record_size);
  // The vector starts zeroed, so the sector padding and any header bytes not filled below stay
  // zero.
  std::vector<uint8_t> out(RoundUpToSector(block.data_offset + length), 0);
  std::memcpy(out.data(), block.tag, 4);
  StoreLE32(out.data() + 4, static_cast<uint32_t>(length));
  // extra fills the header bytes between the length word (bytes 4..7) and data_offset; a null
  // extra leaves them zero.
  if (extra != nullptr) std::memcpy(out.data() + 8, extra, block.data_offset - 8);
  // The guard keeps memcpy from being called with the data pointer of an empty vector.
  if (length > 0) std::memcpy(out.data() + block.data_offset, data, length);
  return out;
}

}  // namespace

// Resets *out first, so a failure leaves an empty result rather than a partial one.
bool LayOutCardRecording(const std::vector<uint8_t>& pc, const SimRecording& rec,
                         const CardFormEnding& ending, CardFormRecording* out, std::string* error) {
  *out = CardFormRecording{};
  if (pc.size() < kKVHeaderSize || LoadLE32(pc.data()) != FourCC("RIFF"))
    return Fail(error, "not a simulated recording");
  // The movi size counts from the list's type word at kKVMoviTypeOffset, so adding the two gives
  // the position of the chunk header that follows the movie data.
  const uint64_t index_at = uint64_t{kKVMoviTypeOffset} + LoadLE32(pc.data() + kKVMoviSizeOffset);
  if (index_at + 8 > pc.size() || LoadLE32(pc.data() + index_at) != FourCC("idx1"))
    return Fail(error, "the recording has no index to lay out");
  const uint32_t index_bytes = LoadLE32(pc.data() + index_at + 4);
  if (index_at + 8 + index_bytes > pc.size()) return Fail(error, "index past the end of the file");

  std::vector<uint8_t>& avi = out->avi;
  // The fixed header is copied as is; only its size and frame fields are patched further down.
  avi.assign(pc.begin(), pc.begin() + kKVHeaderSize);
  std::vector<AVIINDEX_ENTRY> index;
  // pos is the next sector-aligned write position in avi; the first chunk goes at kKVDataOffset.
  uint64_t pos = kKVDataOffset;
  uint32_t seconds = 0;
  uint32_t extra = 0;
  // Each entry is 16 bytes: id, flags, offset, size. Dividing drops any partial entry at the end.
  for (uint32_t i = 0; i < index_bytes / sizeof(AVIINDEX_ENTRY); ++i) {
    const uint8_t* e = pc.data() + index_at + 8 + i * sizeof(AVIINDEX_ENTRY);
    const uint32_t id = LoadLE32(e);
    const uint32_t size = LoadLE32(e + 12);
    const bool video = id == FourCC("00dc");
    // On a power cut, once full_seconds audio chunks have been copied, only video chunks continue,
    // up to extra_frames more. For example, full_seconds 2 and extra_frames 3 keep three video
    // chunks after the second audio chunk, then stop at the next chunk.
    if (ending.power_cut && seconds == ending.full_seconds) {
      if (!video || extra == ending.extra_frames) break;
      ++extra;
    }
    // Source offsets are relative to the movi type word, the same way the writer stores them.
    const uint64_t src = uint64_t{kKVMoviTypeOffset} + LoadLE32(e + 8);
    if (src + 8 + size > pc.size()) return Fail(error, "chunk past the end of the file");
    uint64_t trailer = 0;
    const uint64_t after = src + 8 + size;
    // The trailer is a 4-byte tag and a 16-bit length followed by that many bytes. It is looked
    // for only after audio chunks, and only when its six header bytes lie inside the file.
    if (!video && after + 6 <= pc.size() && std::memcmp(pc.data() + after, "USR1", 4) == 0)
      trailer = 6 + LoadLE16(pc.data() + after + 4);
    // span is the chunk header plus payload rounded to whole sectors; it is also the step to where
    // the next chunk starts.
    const uint64_t span = RoundUpToSector(8 + size);
    // The user data block lives in the padding of the audio chunk's last sector.
    if (8 + size + trailer > span || after + trailer > pc.size())
      return Fail(error, "a user data block does not fit the padding of its audio chunk");
    avi.resize(pos + span, 0);
    std::memcpy(avi.data() + pos, pc.data() + src, 8 + size + trailer);
    // Every entry gets the key-frame flag and an offset re-based to the chunk's new sector
    // position.
    index.push_back({id, kIndexKeyFrame, static_cast<uint32_t>(pos - kKVMoviTypeOffset), size});
    pos += span;
    if (video) ++out->frames;
    // Each audio chunk counts as one second; this is the count the power-cut check compares.
    if (id == FourCC("01wb")) ++seconds;
  }

  // The index header sector follows the movie data; the movi list reaches 8 bytes into it.
  const uint64_t index_sector = pos;
  StoreLE32(avi.data() + kKVMoviSizeOffset,
            static_cast<uint32_t>(index_sector - kKVMoviListOffset));
  if (ending.power_cut) {
    // The index header sector is added as a zeroed sector, and the RIFF size ends where that
    // sector begins.
    avi.resize(index_sector + kSectorSize, 0);
    StoreLE32(avi.data() + kKVTotalFramesOffset, 0);
    StoreLE32(avi.data() + kVideoLengthOffset, 0);
    StoreLE32(avi.data() + kRiffSizeOffset, static_cast<uint32_t>(index_sector - 8));
  } else {
    // Counts the entries only; the 16-byte header in front of them is laid out just below.
    const uint32_t size = static_cast<uint32_t>(index.size() * sizeof(AVIINDEX_ENTRY));
    avi.resize(index_sector + 16 + size, 0);
    uint8_t* h = avi.data() + index_sector;
    StoreLE32(h, FourCC("00dc"));
    StoreLE32(h + 4, 16);
    StoreLE32(h + 8, FourCC("idx1"));
    StoreLE32(h + 12, size);
    for (size_t i = 0; i < index.size(); ++i) {
      uint8_t* e = h + 16 + i * sizeof(AVIINDEX_ENTRY);
      StoreLE32(e, index[i].chunk_id);
      StoreLE32(e + 4, index[i].flags);
      StoreLE32(e + 8, index[i].offset);
      StoreLE32(e + 12, index[i].size);
    }
    // The RIFF size excludes the 8-byte RIFF header itself.
    StoreLE32(avi.data() + kRiffSizeOffset, static_cast<uint32_t>(avi.size() - 8));
    out->index_entries = static_cast<uint32_t>(index.size());
  }
  // The AVI part must end before the first metadata block's offset.
  if (avi.size() > kCardIqBlock.offset)
    return Fail(error, "the recording is too long for a 128 MiB card file");

  if (!ending.power_cut) {
    // Only the IQ block carries extra header bytes, taken from the header's unread field; the
    // other two blocks pass null and get zeros.
    IqHeader iq = rec.iq_header;
    out->iq_block = MetadataBlock(kCardIqBlock, iq.unread, rec.iq.data(),
                                  rec.iq.size() * sizeof(IqRecord), sizeof(IqRecord));
    out->gsensor_block =
        MetadataBlock(kCardGSensorBlock, nullptr, rec.gsensor.data(),
                      rec.gsensor.size() * sizeof(GSensorSample), sizeof(GSensorSample));
    out->gps_block = MetadataBlock(kCardGpsBlock, nullptr, rec.gps.data(),
                                   rec.gps.size() * sizeof(GpsRecord), sizeof(GpsRecord));
  }
  return true;
}

}  // namespace trackette::sim
