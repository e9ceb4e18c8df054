/*
 * Recognizes an AVI recording that was cut off, whose RIFF size claims more bytes than the file
 * holds. From the KV header block it builds a RecordingHeader with resolution, fps, start stamp
 * and group key, and returns false when any check fails.
 */
#include "format/cut_recording.h"

#include <algorithm>
#include <cstring>

#include "common/byte_order.h"
#include "format/kv_layout.h"

namespace trackette {

bool HeaderOfCutRecording(FileIOInstance* io, RecordingHeader* header) {
  if (io == nullptr || io->IsOpen() == 0) return false;
  const int32_t file_size = io->Seek(0, 2);
  if (file_size < static_cast<int32_t>(kKVHeaderSize)) return false;
  uint8_t bytes[kKVHeaderSize];
  if (io->Seek(0, 0) != 0 || io->Read(bytes, sizeof bytes) != static_cast<int32_t>(sizeof bytes))
    return false;
  const KVHeaderBlock block(bytes, kKVHeaderSize);
  if (!KVHeaderIsRiff(block) || LoadLE32(bytes + 8) != FourCC("AVI ")) return false;
  const uint64_t riff_end = 8 + uint64_t{LoadLE32(bytes + 4)};
  // The RIFF size counts bytes after the first 8: a size of 1000 ends at 1008, so a 1008-byte file
  // is whole and a 900-byte one is cut.
  if (riff_end <= static_cast<uint64_t>(file_size)) return false;  // whole: not cut
  const KVPrivateHeader private_header = KVPrivateHeaderOf(block);
  if (private_header[2] != 'V' || private_header[3] != 'K') return false;
  const uint32_t width = KVWidth(block);
  const uint32_t height = KVHeight(block);
  if (width == 0 || height == 0 || KVFps(block) == 0) return false;

  RecordingHeader h{};
  std::memcpy(h.version, "0040", 4);
  h.resolution = ResolutionCode(width, height);
  h.fps = KVFps(block);
  const auto stamp = KVStartStamp(private_header);
  std::memcpy(h.start, stamp.data(), stamp.size());
  // One plus the whole MiB, capped at 0xFFFF: a 3.5 MiB file gives 4.
  h.size_mib = static_cast<uint16_t>(std::min<uint64_t>(uint64_t{1} + (file_size >> 20), 0xFFFF));
  h.group_key = KVGroupKey(private_header);
  // Without its index the recording counts as unfinished: damaged, frames counted while playing.
  h.total_frames = 0;
  h.damaged = 1;
  *header = h;
  return true;
}

}  // namespace trackette
