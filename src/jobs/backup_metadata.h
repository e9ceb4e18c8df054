// The GPS, G-sensor and image-quality data that a card recording keeps in blocks near the end of
// its file, carried into the backup output with their frame numbers raised to the output's count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "jobs/job_env.h"

namespace trackette::backup {

enum class MetadataKind { kGps, kGSensor, kIq };

// Raises the frame numbers of the data by shift: the little-endian time key of each GPS record
// and G-sensor sample, the big-endian frame number of each image-quality record. A remainder
// shorter than a record is left alone. Keys are 16 bits wide and wrap.
void RaiseFrameNumbers(MetadataKind kind, uint8_t* data, size_t size, uint32_t shift);

// Appends the data of one block of the recording at file_start to out, frame numbers raised by
// shift. A missing tag or an empty block appends nothing; a failed read calls Close and appends
// nothing. With block_head (12 bytes) the block's first 12 bytes are copied there.
void AppendMetadataBlock(JobEnv& env, uint64_t file_start, MetadataKind kind, uint32_t shift,
                         std::vector<uint8_t>* out, uint8_t* block_head = nullptr);

}  // namespace trackette::backup
