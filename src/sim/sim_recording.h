// The recorder simulator for recordings on a PC: writes an AVI file exactly as the recorder lays
// it out (fixed 512-byte header, one-second IMA ADPCM chunks after every fps MJPEG frames,
// optional user data blocks, idx1) followed by the recorder's appended chunks (kvh1, gps1,
// gsrh, gsr1, iqdh, iqd1). The output depends only on the options: the same seed gives the same
// bytes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "format/recording_model.h"

namespace trackette::sim {

// A user data block written after the audio chunk of one second.
struct SimUserData {
  uint32_t audio_chunk = 0;  // 0-based second
  uint16_t length = 32;      // bytes after the 6-byte block head; 1..498 are valid blocks
};

struct SimOptions {
  uint32_t width = 1280;  // 1280x480 and 1440x240 hold two cameras side by side
  uint32_t height = 720;
  uint32_t fps = 30;
  uint32_t seconds = 3;
  uint32_t sample_rate = 16160;
  DateTimeStamp start = {24, 5, 17, 8, 15, 0};
  uint8_t group_key = 1;
  std::array<uint8_t, 3> gsensor_levels = {2, 2, 2};
  char gps_status = 'A';  // 'A', 'B', 'C' or 'V'
  uint64_t seed = 1;
  int quantiser = 4;  // JPEG quantiser, 1 (best) .. 31 (smallest)
  std::string version = "0040";

  bool write_index = true;          // idx1
  bool zero_total_frames = false;   // headers declare 0 frames, as in an unfinished recording
  bool write_header_chunk = true;   // kvh1
  uint32_t header_chunk_size = 36;  // kvh1 payload; below 36 is an old, short header
  int resolution_code = -1;         // -1: derived from the picture size
  int size_mib = -1;                // -1: the file size in MiB, rounded up
  std::vector<SimUserData> user_data;
};

// What was written, for callers that lay the recording out elsewhere or check it.
struct SimRecording {
  uint64_t file_size = 0;
  uint64_t avi_size = 0;  // up to the end of the RIFF chunk
  uint32_t frames = 0;
  uint32_t audio_chunk_size = 0;
  RecordingHeader header{};
  std::array<uint8_t, 136> private_header{};
  std::vector<GpsRecord> gps;
  GSensorHeader gsensor_header{};
  std::vector<GSensorSample> gsensor;
  IqHeader iq_header{};
  std::vector<IqRecord> iq;
};

// Whether the options describe a recording that can be written; an error text, or "".
std::string CheckSimOptions(const SimOptions& options);

// True for the picture sizes that hold two cameras side by side.
bool IsTwoCameraSize(uint32_t width, uint32_t height);

// The 16-bit sound the recording carries before IMA ADPCM encoding (seconds × sample rate).
std::vector<int16_t> SimSound(const SimOptions& options);

// Writes the recording; false with *error set when the options are unusable or writing fails.
bool WriteSimRecording(const SimOptions& options, const std::filesystem::path& path,
                       SimRecording* result, std::string* error);

}  // namespace trackette::sim
