#include "jobs/backup_recording.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "card/card_layout.h"
#include "card/kv_card_avi_codec.h"
#include "common/byte_order.h"
#include "common/message_sink.h"
#include "common/trace.h"
#include "format/kv_layout.h"
#include "jobs/backup_audio.h"
#include "jobs/backup_internal.h"

namespace trackette::backup {
namespace {

struct IndexEntry {
  uint32_t id;
  uint32_t offset;  // from the "movi" code at file offset 508
  uint32_t size;
};

uint64_t SectorBelow(uint64_t address) {
  return address - address % kSectorSize;
}

// Reads the recording's index: the sector with the index header at S + 500 + M, then the
// entries in one request. False on a failed read; *entries empty when there is no usable index.
bool ReadIndex(JobEnv& env, uint64_t file_start, uint32_t movi_size,
               std::vector<IndexEntry>* entries) {
  uint8_t* work = env.WorkBuffer();
  const uint64_t at = file_start + kKVMoviListOffset + movi_size;
  const uint64_t base = SectorBelow(at);
  const uint32_t skew = static_cast<uint32_t>(at - base);
  if (!ReadCard(env, base, work, 2 * kSectorSize, 3)) return false;
  const uint32_t index_bytes = LoadLE32(work + skew + 12);
  Trace("FATSaveByGroup - Index Count %d ... \n", index_bytes / 16);
  // The index lies in the recording's file, before its metadata blocks.
  const uint64_t end = uint64_t{kKVMoviListOffset} + movi_size + 16 + index_bytes;
  if (end > kCardIqBlock.offset) {
    Trace("FATSaveByGroup - index of %u bytes does not fit the recording \n", index_bytes);
    return true;
  }
  std::vector<uint8_t> index(skew + (index_bytes / kSectorSize + 1) * kSectorSize);
  if (!ReadCard(env, base, index.data(), static_cast<uint32_t>(index.size()), 4)) return false;
  const uint32_t wanted = index_bytes / 16;
  for (size_t pos = skew; pos + 16 <= index.size() && entries->size() < wanted; pos += 16) {
    const uint8_t* step = &index[pos];
    if (LoadLE32(step + 8) == FourCC("idx1")) continue;
    const uint32_t offset = LoadLE32(step + 8);
    if (offset == 0) break;
    entries->push_back({LoadLE32(step), offset, LoadLE32(step + 12)});
  }
  return true;
}

}  // namespace

bool ReadCard(JobEnv& env, uint64_t address, void* buffer, uint32_t count, int step) {
  if (env.Device().ReadAt(address, buffer, count)) return true;
  env.Close();
  Trace("FATSaveByGroup - !CStoReader::ReadDevice %d\n", step);
  return false;
}

CopyResult CopyRecording(JobEnv& env, BackupGroup& group, const JobFileEntry& entry) {
  Trace("FATSaveByGroup - Check AVI ... \n");
  const uint64_t s = RecordingStart(env, entry);
  group.AddMetadata(s);

  uint8_t* work = env.WorkBuffer();
  if (!ReadCard(env, s, work, kSectorSize, 2)) return CopyResult::kFailed;
  if (LoadLE32(work) != FourCC("RIFF")) {
    Trace("AVITAG!=AVI_HEADER_TAG");
    return CopyResult::kEndGroup;
  }
  std::vector<IndexEntry> entries;
  if (!ReadIndex(env, s, LoadLE32(work + kKVMoviSizeOffset), &entries)) return CopyResult::kFailed;
  if (!env.Running()) {
    Trace("FATSaveByGroup - !m_running 2\n");
    return CopyResult::kEndGroup;
  }

  KVAVICodec& writer = group.Writer();
  std::vector<int16_t> pcm(kPcmChunkBytes / 2);
  uint64_t last_video = UINT64_MAX;
  int misaligned = 0;
  for (const IndexEntry& e : entries) {
    const uint64_t p = s + kKVMoviTypeOffset + e.offset;
    if (p % kSectorSize != 0) {
      if (misaligned > kMaxMisalignedEntries) {
        Trace("FATSaveByGroup - offset_error > 5\n");
        break;
      }
      ++misaligned;
      Trace("FATSaveByGroup - offset_sectbl%%512!=0 \n");
      continue;
    }
    const uint64_t bytes = (uint64_t{e.size} / kSectorSize + 2) * kSectorSize;
    if (bytes > kJobWorkBufferBytes) {
      Trace("FATSaveByGroup - sectorcount size > m_pSubBlk\n");
      return CopyResult::kFailed;
    }
    if (!ReadCard(env, p, work, static_cast<uint32_t>(bytes), 5)) return CopyResult::kFailed;
    if (!env.Running()) {
      Trace("FATSaveByGroup - !m_running 3\n");
      break;
    }
    const uint32_t id = LoadLE32(work);
    const uint32_t room = static_cast<uint32_t>(bytes) - 8;
    const uint32_t size = std::min(LoadLE32(work + 4), room);
    uint8_t* data = work + 8;

    if (id == FourCC("00dc")) {
      if (p == last_video) {
        if (writer.RepeatLastVideo() != 0) {
          Trace("FATSaveByGroup - no video frame to repeat \n");
          continue;
        }
        group.CountFrame();
        Trace("FATSaveByGroup - WriteDummyVideo at frame index %d\n", group.Frames());
        continue;
      }
      last_video = p;
      VideoChunkDesc frame;
      frame.buffer = data;
      frame.size = size;
      frame.capacity = room;
      if (group.ReEncodes()) {
        const int encoded = group.Encoder().Transcode(group.Codec(), data, size, group.NextStamp(),
                                                      work, kEncodedPictureCapacity);
        if (encoded < 0) {
          Trace("FATSaveByGroup - ffcodec.DecodeVideo failed \n");
          return CopyResult::kFailed;
        }
        frame.buffer = work;
        frame.size = static_cast<uint32_t>(encoded);
        frame.capacity = kEncodedPictureCapacity;
      }
      if (writer.Writer().WriteVideo(&frame) != 0) return CopyResult::kWriteFailed;
      group.CountFrame();
    } else if (id == FourCC("01wb")) {
      const uint32_t decoded = DecodeAudioChunk(data, size, pcm.data());
      if (decoded != kPcmChunkBytes)
        Trace("FATSaveByGroup -audio size != 16160 at frame index %d \n", group.Frames());
      AudioChunkDesc sound;
      sound.format = {3, kPcmSamplesPerSecond};
      sound.size = kPcmChunkBytes;
      sound.payload = reinterpret_cast<uint8_t*>(pcm.data());
      sound.user_data_length = TrailingUserBlock(data + size, room - size);
      sound.user_data = sound.user_data_length > 0 ? data + size : nullptr;
      if (writer.Writer().WriteAudio(&sound) != 0) return CopyResult::kWriteFailed;
      env.PostMessage(kMsgJobProgress, 0);
    } else {
      Trace("FATSaveByGroup -data error index %d \n", group.Frames());
    }
  }
  return CopyResult::kDone;
}

}  // namespace trackette::backup
