// Building blocks of the recording list shared by the player and the background jobs: which files
// count as recordings, how an entry is made from a recording header, and the list's order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "format/recording_model.h"

namespace trackette {

// What a recording's header read tells about the file.
enum class HeaderKind {
  kMissing,  // no header, or an empty one
  kOld,      // shorter than a RecordingHeader: the old header format
  kValid,
};
HeaderKind ClassifyHeader(const uint8_t* header, uint32_t size);

// The 16-bit group key of an entry: its bytes 24 and 25.
uint16_t GroupKey(const KVFileInfoHead& info);

// An entry from a recording header (bytes 4..35), the path and the file size.
KVFileInfo MakeFileInfo(const RecordingHeader& header, const std::string& path, uint32_t file_size);

// Sorts by start time (local time, earliest first; equal times keep their order), then gathers
// the entries by group key: groups come in the order of their earliest recording and keep time
// order inside.
std::vector<KVFileInfo> OrderRecordings(std::vector<KVFileInfo> entries);

// A file found in a folder or among dropped paths.
struct FoundFile {
  std::filesystem::path path;
  uint64_t size = 0;
  uint8_t lock_flags = 0;  // 2 for a read-only file
};

// The files of a folder whose names end in ".avi" (any case), directories left out, in name order.
std::vector<FoundFile> ListAviFiles(const std::filesystem::path& folder);

// The dropped paths that name existing regular files (the archive attribute), a read-only one
// (owner write bit clear) marked with lock flags 2. Order as given.
std::vector<FoundFile> CollectDroppedFiles(const std::vector<std::filesystem::path>& paths);

// Lock flags a dropped file carries.
inline constexpr uint8_t kDroppedReadOnlyFlags = 2;

}  // namespace trackette
