/*
 * Sorts a path into the first problem that keeps it from being a recording. The checks run in
 * order: existence, permission to open, size, RIFF form, then the recorder's header and its
 * length. Each step runs only when the earlier ones passed, so the result is the most basic
 * problem.
 */
#include "format/recording_file_check.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "format/kv_avi_codec.h"
#include "format/recording_model.h"

namespace trackette {

RecordingFileProblem CheckRecordingFile(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  // A missing file is recognised by its type before any other error code is considered.
  if (status.type() == std::filesystem::file_type::not_found) return RecordingFileProblem::kMissing;
  if (ec) return RecordingFileProblem::kUnreadable;
  if (std::filesystem::is_directory(status)) return RecordingFileProblem::kNone;
  {
    // errno is cleared so that the value read after a failed fopen comes from fopen. Only EACCES
    // and EPERM count as a permission problem; any other failure counts as unreadable. The probe
    // file closes when the block ends, before the codec opens the path again.
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               &std::fclose);
    if (file == nullptr) {
      return errno == EACCES || errno == EPERM ? RecordingFileProblem::kNoPermission
                                               : RecordingFileProblem::kUnreadable;
    }
  }
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return RecordingFileProblem::kUnreadable;
  if (size == 0) return RecordingFileProblem::kEmpty;
  KVAVICodec codec;
  // Opened without parsing, so only the RIFF form is checked. The header read next may come from a
  // cut recording's fixed AVI header.
  if (codec.Reader().Open(path.string(), false) != 0) return RecordingFileProblem::kNotAvi;
  uint32_t header_size = 0;
  uint8_t* header = codec.ReadHeader(&header_size);
  const bool found = header != nullptr && header_size > 0;
  codec.FreeBuffer(header);
  codec.Reader().Close();
  if (!found) return RecordingFileProblem::kNoRecorderHeader;
  if (header_size < sizeof(RecordingHeader)) return RecordingFileProblem::kOldHeader;
  return RecordingFileProblem::kNone;
}

const char* RecordingFileProblemName(RecordingFileProblem problem) {
  switch (problem) {
    case RecordingFileProblem::kNone:
      return "no problem";
    case RecordingFileProblem::kMissing:
      return "no such file";
    case RecordingFileProblem::kNoPermission:
      return "no permission to read it";
    case RecordingFileProblem::kUnreadable:
      return "it cannot be read";
    case RecordingFileProblem::kEmpty:
      return "it is empty";
    case RecordingFileProblem::kNotAvi:
      return "it is not an AVI file";
    case RecordingFileProblem::kNoRecorderHeader:
      return "it is an AVI file without the recorder's header";
    case RecordingFileProblem::kOldHeader:
      return "its recorder header has the old format";
  }
  return "unknown";
}

}  // namespace trackette
