// FileIOInstance over a buffered standard file stream (files on the PC).
#pragma once

#include <cstdio>
#include <memory>

#include "format/file_io.h"

namespace trackette {

// A file opened for writing gets a large user-space buffer: writes go out to the system in pieces
// of at least kWriteBufferBytes and the stream is flushed only when it is closed (or when a seek
// or a size query needs it). A write the system refused is reported by the Write that filled the
// buffer, or at the latest by Close.
class DiskFileIO final : public FileIOInstance {
 public:
  static constexpr size_t kWriteBufferBytes = size_t{1} << 20;

  DiskFileIO() = default;
  ~DiskFileIO() override;
  DiskFileIO(const DiskFileIO&) = delete;
  DiskFileIO& operator=(const DiskFileIO&) = delete;

  void* Open(const std::filesystem::path& path, const char* mode) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, int whence) override;
  int32_t Position(int which) override;
  // Flushes and closes; -1 (EOF) when the flush or the close failed or an earlier write did.
  int Close() override;
  int IsOpen() override;
  int32_t Tell() override;
  int Error() override;
  int Eof() override;

 private:
  std::FILE* m_stream = nullptr;
  std::unique_ptr<char[]> m_buffer;  // the stream's buffer while a written file is open
};

}  // namespace trackette
