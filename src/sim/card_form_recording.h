// A recording in the form the recorder gives it inside a preallocated 128 MiB card file: the same
// fixed 512-byte header, every chunk starting on a sector boundary and padded to whole sectors
// (the audio chunk's user data block rides in its padding), the index header sector right after
// the movie data ("00dc", 16, "idx1", index size, then the entries), and the GPS, G-sensor and
// image-quality data in three 32 KiB blocks near the end of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim_recording.h"

namespace trackette::sim {

struct CardFormRecording {
  // The file from its first byte up to the end of the index (or of the index header sector of
  // an unfinished recording).
  std::vector<uint8_t> avi;
  // Whole first sectors of the three metadata blocks and their data, each to be written at its
  // block's offset in the file (empty: the block holds no data; its first sector is zeroed).
  std::vector<uint8_t> iq_block;
  std::vector<uint8_t> gsensor_block;
  std::vector<uint8_t> gps_block;
  uint32_t frames = 0;         // video chunks in the file
  uint32_t index_entries = 0;  // 0 for an unfinished recording
};

// How a recording ends.
struct CardFormEnding {
  // Cut by a power loss after `full_seconds` whole seconds and `extra_frames` video chunks of the
  // next one: the headers declare no frames, the index header sector is left blank and no
  // metadata block is written.
  bool power_cut = false;
  uint32_t full_seconds = 0;
  uint32_t extra_frames = 0;
};

// Lays out a recording written by WriteSimRecording (its bytes and what it reported) in card
// form. False with *error when the recording does not fit a card file or its layout is not the
// simulator's (no index, user data too long for the sector padding).
bool LayOutCardRecording(const std::vector<uint8_t>& pc_file, const SimRecording& rec,
                         const CardFormEnding& ending, CardFormRecording* out, std::string* error);

}  // namespace trackette::sim
