// Repair of recordings a power cut left unfinished: the index is rebuilt from the chunks on the
// card, and the header's frame counts and sound length are made to match it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/byte_order.h"
#include "common/message_sink.h"
#include "common/trace.h"
#include "jobs/card_directory.h"
#include "jobs/group_jobs.h"
#include "jobs/index_rebuild.h"
#include "jobs/volume_access.h"

namespace trackette {

namespace {

constexpr uint32_t kSector = 512;
constexpr uint32_t kRiffSizeAt = 4;
constexpr uint32_t kMoviListAt = 500;  // "LIST" of the movie list
constexpr uint32_t kMoviSizeAt = 504;
constexpr uint32_t kDataAt = 512;
constexpr uint32_t kTotalFramesAt = 48;
constexpr uint32_t kVideoLengthAt = 140;
constexpr uint32_t kAudioLengthAt = 408;
// The metadata blocks at the end of a recording file; the movie data and the index stay below
// the first of them.
constexpr int64_t kIqBlockAt = 0x7FE8000;
constexpr int64_t kGSensorBlockAt = 0x7FF0000;
constexpr uint32_t kGSensorBlockBytes = 0x8000;

uint32_t SectorSpan(uint32_t size) {
  return static_cast<uint32_t>((uint64_t{size} + 8 + kSector - 1) / kSector * kSector);
}

// Rebuilds one recording starting at S; false on a device failure (the device is closed then).
bool RepairRecording(JobEnv& env, JobFileEntry* entry, int64_t s) {
  CStoReader& dev = env.Device();
  uint8_t* work = env.WorkBuffer();
  auto fail = [&env](const char* what) {
    Trace("CSourceBoxCtx::RepairByGroup - %s failed \n", what);
    env.Close();
    return false;
  };

  // The G-sensor data go: only their own block is cleared, the GPS block after it stays.
  std::memset(work, 0, kGSensorBlockBytes);
  if (!dev.WriteAt(static_cast<uint64_t>(s + kGSensorBlockAt), work, kGSensorBlockBytes))
    return fail("clear G-sensor block");

  uint8_t header[kSector];
  if (!dev.ReadAt(static_cast<uint64_t>(s), header, kSector)) return fail("read header");
  uint32_t movi_size = LoadLE32(header + kMoviSizeAt);

  // Scan the chunks. The scan ends at the first sector that starts no chunk, at the index header
  // of a finished recording, or where a chunk would reach into the metadata blocks.
  IndexRebuilder index(entry->fps);
  int64_t pos = s + kDataAt;
  const int64_t limit = s + kIqBlockAt;
  for (;;) {
    uint8_t chunk[kSector];
    if (pos + kSector > limit) break;
    if (!dev.ReadAt(static_cast<uint64_t>(pos), chunk, kSector)) return fail("read chunk");
    const uint32_t id = LoadLE32(chunk);
    const uint32_t size = LoadLE32(chunk + 4);
    const bool video = id == FourCC("00dc");
    const bool audio = id == FourCC("01wb");
    const bool index_header = video && size == 16 && LoadLE32(chunk + 8) == FourCC("idx1");
    const uint32_t span = SectorSpan(size);
    if ((!video && !audio) || index_header || size > static_cast<uint64_t>(limit - pos) ||
        pos + span > limit) {
      Trace("Not Find AVI_HEADER_VIDEO AND AVI_HEADER_AUDIO\n");
      break;
    }
    if (video) {
      index.Video(size, span);
    } else {
      index.Audio(size, span);
    }
    pos += span;
  }
  index.End();

  // The index follows the movie data. A movie size that would put it over scanned chunks is
  // corrected to the end of the data.
  int64_t index_at = s + kMoviListAt + movi_size;
  if (index_at < pos || index_at % kSector != 0) {
    index_at = pos;
    movi_size = static_cast<uint32_t>(pos - s - kMoviListAt);
  }
  const std::vector<AVIINDEX_ENTRY>& entries = index.Entries();
  const uint64_t index_bytes = 16 + entries.size() * sizeof(AVIINDEX_ENTRY);
  const uint64_t written = (index_bytes + kSector - 1) / kSector * kSector;
  if (index_at + static_cast<int64_t>(written) > limit || written > kJobWorkBufferBytes) {
    Trace("CSourceBoxCtx::RepairByGroup - index does not fit the recording \n");
    env.Close();
    return false;
  }
  std::memset(work, 0, written);
  StoreLE32(work, FourCC("00dc"));
  StoreLE32(work + 4, 16);
  StoreLE32(work + 8, FourCC("idx1"));
  StoreLE32(work + 12, static_cast<uint32_t>(entries.size() * sizeof(AVIINDEX_ENTRY)));
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* e = work + 16 + i * sizeof(AVIINDEX_ENTRY);
    StoreLE32(e, entries[i].chunk_id);
    StoreLE32(e + 4, entries[i].flags);
    StoreLE32(e + 8, entries[i].offset);
    StoreLE32(e + 12, entries[i].size);
  }
  if (!dev.WriteAt(static_cast<uint64_t>(index_at), work, static_cast<uint32_t>(written)))
    return fail("write index");

  // Frame counts, the sound length and the movie size in the header.
  if (!dev.ReadAt(static_cast<uint64_t>(s), header, kSector)) return fail("read header");
  const uint32_t frames = index.VideoEntries();
  StoreLE32(header + kTotalFramesAt, frames);
  StoreLE32(header + kVideoLengthAt, frames);
  StoreLE32(header + kAudioLengthAt, index.AudioBlocks());
  StoreLE32(header + kMoviSizeAt, movi_size);
  // The RIFF form ends after the index, as in a recording the recorder finished; readers look for
  // the index inside it.
  StoreLE32(header + kRiffSizeAt, static_cast<uint32_t>(index_at - s + index_bytes - 8));
  if (!dev.WriteAt(static_cast<uint64_t>(s), header, kSector)) return fail("write header");
  entry->total_frames = frames;
  entry->unfinished = frames == 0 ? 1 : 0;
  return true;
}

}  // namespace

bool RepairByGroup(JobEnv& env, JobRecord* records, int record_count) {
  env.WaitForHandle("FATSaveByGroup Thread is not IsActive\n");
  VolumeHandle volume;
  if (!volume.Dismount(env.VolumePath())) return false;
  env.SendMessage(kMsgJobProgress, 0);
  for (JobFileEntry* entry : env.Recordings()) {
    if (!env.Running()) {
      Trace("CSourceBoxCtx::RepairByGroup - !m_running 1\n");
      break;
    }
    for (int r = 0; r < record_count; ++r) {
      if (entry->ordinal != records[r].ordinal) continue;
      const int64_t s = RecordingStart(env.RecordingAreaOffset(), entry->FirstCluster());
      if (s < 0) continue;
      if (!RepairRecording(env, entry, s)) return false;
      env.SendMessage(kMsgJobProgress, 0);
    }
  }
  const bool finished = env.Running();
  volume.Close();
  env.EndJob();
  if (finished) env.PostMessage(kMsgRepairFinished, 0);
  env.PostMessage(kMsgJobFinished, 0);
  return true;
}

}  // namespace trackette
