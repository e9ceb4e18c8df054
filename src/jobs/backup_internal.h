// Shared pieces of the group backup: the fixed numbers of the output files and the card reads.
#pragma once

#include <cstdint>

#include "jobs/job_env.h"

namespace trackette::backup {

// An output file holds at most this many recordings.
inline constexpr uint32_t kRecordingsPerOutput = 14;
// One second of recorder sound as 16-bit mono PCM.
inline constexpr uint32_t kPcmSamplesPerSecond = 16160;
inline constexpr uint32_t kPcmChunkBytes = kPcmSamplesPerSecond * 2;
// Quantiser of the re-encoded half-height pictures (minimum and maximum).
inline constexpr int kHalfHeightQuantiser = 3;
// Room for one re-encoded picture in the work buffer.
inline constexpr int kEncodedPictureCapacity = 2359288;
// Index entries off the sector grid that a recording may have before its copy stops.
inline constexpr int kMaxMisalignedEntries = 5;

// Reads count bytes at a card address. On failure calls Close and logs the numbered read line.
bool ReadCard(JobEnv& env, uint64_t address, void* buffer, uint32_t count, int step);

// The byte address of a recording's first byte.
inline uint64_t RecordingStart(JobEnv& env, const JobFileEntry& entry) {
  return static_cast<uint64_t>(env.RecordingAreaOffset()) +
         (static_cast<uint64_t>(entry.FirstCluster()) - 2) * kJobClusterBytes;
}

// Half-height pictures are decoded, stamped, doubled in height and encoded again.
inline bool IsHalfHeight(uint32_t width, uint32_t height) {
  return (width == 720 || width == 1440) && (height == 240 || height == 288);
}

}  // namespace trackette::backup
