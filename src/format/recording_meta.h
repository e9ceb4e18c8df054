// Everything the recorder stored beside the pictures of one PC recording, read in one go.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "format/recording_model.h"

namespace trackette {

struct RecordingMeta {
  std::optional<RecordingHeader> header;  // empty without a kvh1 chunk or when it is too short
  uint32_t header_size = 0;               // payload size of kvh1, 0 when absent
  std::vector<_GpsValEntry> gps;
  GSensorHeader gsensor_header{};
  std::vector<GSensorSample> gsensor;
  std::vector<pack_iq_info2> iq;
};

// Reads the metadata of a recording on the PC; false (with a reason) when it is no AVI file.
bool LoadRecordingMeta(const std::filesystem::path& path, RecordingMeta* meta, std::string* error);

}  // namespace trackette
