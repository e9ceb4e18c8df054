// FileIOInstance over a buffered standard file stream (files on the PC).
#pragma once

#include <cstdio>

#include "format/file_io.h"

namespace trackette {

class DiskFileIO final : public FileIOInstance {
 public:
  DiskFileIO() = default;
  ~DiskFileIO() override;
  DiskFileIO(const DiskFileIO&) = delete;
  DiskFileIO& operator=(const DiskFileIO&) = delete;

  void* Open(const std::filesystem::path& path, const char* mode) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, int whence) override;
  int32_t Position(int which) override;
  int Close() override;
  int IsOpen() override;
  int32_t Tell() override;
  int Error() override;
  int Eof() override;

 private:
  std::FILE* m_stream = nullptr;
};

}  // namespace trackette
