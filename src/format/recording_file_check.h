// Why a file on a PC cannot be opened as a recording, for the message that tells the user.
#pragma once

#include <filesystem>

namespace trackette {

enum class RecordingFileProblem {
  kNone,              // a recording (or a folder: its recordings are judged one by one)
  kMissing,           // no such file
  kNoPermission,      // it exists but may not be read
  kUnreadable,        // it exists but reading it fails
  kEmpty,             // 0 bytes
  kNotAvi,            // not a RIFF AVI file
  kNoRecorderHeader,  // an AVI file without the recorder's header
  kOldHeader,         // the recorder's header in the old, short format
};

RecordingFileProblem CheckRecordingFile(const std::filesystem::path& path);

// A short English description of the problem, for traces.
const char* RecordingFileProblemName(RecordingFileProblem problem);

}  // namespace trackette
