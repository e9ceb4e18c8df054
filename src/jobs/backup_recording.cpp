#include "jobs/backup_recording.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "card/card_index.h"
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

// The recording's index, walked entry by entry. The index header sits at S + 500 + M and states
// the index size; the entries are read in windows of at most kWindowBytes, so that an index size
// taken from the card costs neither memory nor reads beyond the entries actually walked. A
// recorder's index fits one window.
class IndexWalk {
 public:
  static constexpr uint32_t kWindowBytes = 1u << 20;

  // Reads the index header. False on a failed read; an index that does not fit the recording's
  // file gives no entries.
  bool Start(JobEnv& env, uint64_t file_start, uint32_t movi_size) {
    const uint64_t at = file_start + kKVMoviListOffset + movi_size;
    m_base = SectorBelow(at);
    m_pos = at - m_base;
    uint8_t* work = env.WorkBuffer();
    if (!ReadCard(env, m_base, work, 2 * kSectorSize, 3)) return false;
    m_usable = CardIndexUsable(work + m_pos, movi_size);
    const uint32_t index_bytes = LoadLE32(work + m_pos + 12);
    Trace("FATSaveByGroup - Index Count %d ... \n", index_bytes / 16);
    // The index lies in the recording's file, before its metadata blocks.
    const uint64_t end = uint64_t{kKVMoviListOffset} + movi_size + 16 + index_bytes;
    if (end > kCardIqBlock.offset) {
      Trace("FATSaveByGroup - index of %u bytes does not fit the recording \n", index_bytes);
      return true;
    }
    m_end = m_pos + (uint64_t{index_bytes} / kSectorSize + 1) * kSectorSize;
    m_wanted = index_bytes / 16;
    return true;
  }

  // False when the index place holds no usable index: the walk would copy a part of the
  // recording, or another one's chunks.
  bool Usable() const { return m_usable; }

  // The next entry into *entry: true while there is one. At the end *failed tells whether a card
  // read failed.
  bool Next(JobEnv& env, IndexEntry* entry, bool* failed) {
    *failed = false;
    while (m_taken < m_wanted && m_pos + 16 <= m_end) {
      if (m_pos < m_window_at || m_pos + 16 > m_window_at + m_window.size()) {
        m_window_at = SectorBelow(m_pos);
        m_window.resize(static_cast<size_t>(std::min<uint64_t>(kWindowBytes, m_end - m_window_at)));
        if (!ReadCard(env, m_base + m_window_at, m_window.data(),
                      static_cast<uint32_t>(m_window.size()), 4)) {
          *failed = true;
          return false;
        }
      }
      const uint8_t* step = &m_window[static_cast<size_t>(m_pos - m_window_at)];
      m_pos += 16;
      if (LoadLE32(step + 8) == FourCC("idx1")) continue;
      const uint32_t offset = LoadLE32(step + 8);
      if (offset == 0) break;
      *entry = {LoadLE32(step), offset, LoadLE32(step + 12)};
      ++m_taken;
      return true;
    }
    m_wanted = 0;
    return false;
  }

 private:
  uint64_t m_base = 0;  // sector of the index header
  uint64_t m_pos = 0;   // the next step, from m_base
  uint64_t m_end = 0;
  uint32_t m_wanted = 0;
  uint32_t m_taken = 0;
  bool m_usable = false;
  uint64_t m_window_at = 0;  // from m_base
  std::vector<uint8_t> m_window;
};

// The chunks of a recording, read from the card in windows of up to kWindowBytes: the chunks lie
// one after the other before the index, so one large read serves many of them. A chunk that lies
// beyond the recording's movie data, or any chunk after a window read failed, is read on its own,
// so that a bad sector fails the chunk that holds it and no earlier one.
class ChunkReader {
 public:
  static constexpr uint32_t kWindowBytes = 4u << 20;

  // `limit` is the card address where the recording's movie data ends.
  explicit ChunkReader(uint64_t limit) : m_limit(limit) {}

  // count bytes at the card address: in the window, or read into `own` on their own. Null after
  // a failed read (the device is closed and the numbered read line logged, as ReadCard does).
  uint8_t* Read(JobEnv& env, uint64_t address, uint32_t count, uint8_t* own) {
    if (address >= m_at && address + count <= m_at + m_size) return &m_window[address - m_at];
    if (!m_window_failed && address < m_limit && count <= m_limit - address) {
      const auto size = static_cast<uint32_t>(
          std::max<uint64_t>(count, std::min<uint64_t>(kWindowBytes, m_limit - address)));
      m_window.resize(size);
      if (env.Device().ReadAt(address, m_window.data(), size)) {
        m_at = address;
        m_size = size;
        return m_window.data();
      }
      m_window_failed = true;
      m_size = 0;
    }
    return ReadCard(env, address, own, count, 5) ? own : nullptr;
  }

 private:
  uint64_t m_limit;
  uint64_t m_at = 0;
  uint64_t m_size = 0;
  bool m_window_failed = false;
  std::vector<uint8_t> m_window;
};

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

  uint8_t* work = env.WorkBuffer();
  if (!ReadCard(env, s, work, kSectorSize, 2)) return CopyResult::kFailed;
  if (LoadLE32(work) != FourCC("RIFF")) {
    group.AddMetadata(s);
    Trace("AVITAG!=AVI_HEADER_TAG");
    return CopyResult::kEndGroup;
  }
  const uint32_t movi_size = LoadLE32(work + kKVMoviSizeOffset);
  IndexWalk index;
  if (!index.Start(env, s, movi_size)) return CopyResult::kFailed;
  if (!index.Usable()) {
    // A damaged index is repaired on the card first; copying by it would lose pictures.
    Trace("FATSaveByGroup - no usable index: recording of slot %d not copied \n",
          int{entry.ordinal});
    return CopyResult::kNotCopied;
  }
  group.AddMetadata(s);
  if (!env.Running()) {
    Trace("FATSaveByGroup - !m_running 2\n");
    return CopyResult::kEndGroup;
  }

  ChunkReader chunks(s + kKVMoviListOffset + movi_size);
  KVAVICodec& writer = group.Writer();
  std::vector<int16_t> pcm(kPcmChunkBytes / 2);
  uint64_t last_video = UINT64_MAX;
  int misaligned = 0;
  IndexEntry e;
  bool failed = false;
  while (index.Next(env, &e, &failed)) {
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
    uint8_t* chunk = chunks.Read(env, p, static_cast<uint32_t>(bytes), work);
    if (chunk == nullptr) return CopyResult::kFailed;
    if (!env.Running()) {
      Trace("FATSaveByGroup - !m_running 3\n");
      break;
    }
    const uint32_t id = LoadLE32(chunk);
    const uint32_t room = static_cast<uint32_t>(bytes) - 8;
    const uint32_t size = std::min(LoadLE32(chunk + 4), room);
    uint8_t* data = chunk + 8;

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
  return failed ? CopyResult::kFailed : CopyResult::kDone;
}

}  // namespace trackette::backup
