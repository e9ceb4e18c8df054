// The card directory as the job context loads it: the recorder volume's data region, the 256
// directory slots rewritten in memory with what the jobs need of each recording, and the lock
// bytes from the lock map.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "card/sto_reader.h"
#include "jobs/job_types.h"

namespace trackette {

constexpr int kJobDirectorySlots = 256;

struct CardDirectory {
  int64_t area_offset = 0;  // data region: directory, lock map at + 8192, then the clusters
  std::array<JobFileEntry, kJobDirectorySlots> slots{};
  std::array<std::array<char, 11>, kJobDirectorySlots> names{};  // as on the card
  std::vector<uint8_t> recordings;  // ordinals of the slots holding a recording, directory order
  int64_t gps_log_start = -1;       // first file beginning with "GPSL", or -1
};

// Resolution code of a frame size as the job context keeps it.
uint8_t JobResolutionCode(uint32_t width, uint32_t height);

// Fills an in-memory slot from the first 512 bytes of its recording.
void FillJobEntry(const uint8_t* header, uint8_t ordinal, JobFileEntry* entry);

// Reads the card's format, directory and lock map through `device` (scratch: at least 8704 bytes).
// 0; -1 for a read failure or a damaged directory; -7 when the card is not in the recorder's
// format. The caller closes the device on failure.
int ReadCardDirectory(CStoReader& device, uint8_t* scratch, CardDirectory* out);

// Byte address of a recording on the drive, or -1 for a cluster ahead of the data region.
inline int64_t RecordingStart(int64_t area_offset, uint32_t cluster) {
  if (cluster < 2) return -1;
  return area_offset + (static_cast<int64_t>(cluster) - 2) * kJobClusterBytes;
}

}  // namespace trackette
