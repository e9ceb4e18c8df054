// The small file interface through which the AVI reader and writer reach their bytes, so that one
// reader serves files on a PC and recordings lying on the raw card alike.
#pragma once

#include <cstdint>
#include <filesystem>

namespace trackette {

class FileIOInstance {
 public:
  virtual ~FileIOInstance() = default;

  // Opens path with a mode text ("rb", "r", "w+b"), closing an open file first. Returns a non-null
  // handle on success, null on failure (errno tells why).
  virtual void* Open(const std::filesystem::path& path, const char* mode) = 0;
  // All or nothing: count when every byte was read, else 0.
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  // count, or -1 on failure; 0 when closed or count is 0.
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  // whence 0 start, 1 current, 2 end; the new position or -1.
  virtual int32_t Seek(int32_t offset, int whence) = 0;
  // which == 2: the file size (position unchanged); otherwise the position; -1 when closed.
  virtual int32_t Position(int which) = 0;
  virtual int Close() = 0;
  virtual int IsOpen() = 0;
  virtual int32_t Tell() = 0;
  virtual int Error() = 0;
  virtual int Eof() = 0;
};

}  // namespace trackette
