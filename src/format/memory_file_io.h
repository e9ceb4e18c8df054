// FileIOInstance over a byte buffer held in memory: the reader's tests and fuzzer feed it
// recordings without touching the disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/file_io.h"

namespace trackette {

class MemoryFileIO final : public FileIOInstance {
 public:
  MemoryFileIO() = default;
  explicit MemoryFileIO(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
  MemoryFileIO(const uint8_t* data, size_t size) : m_bytes(data, data + size) {}

  // Replaces the bytes that the next Open serves.
  void SetBytes(std::vector<uint8_t> bytes) { m_bytes = std::move(bytes); }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }
  // The path given to the last Open (only a label; the bytes never come from it).
  const std::string& Label() const { return m_label; }

  // Opens the buffer at position 0. A mode with 'w' starts from an empty buffer.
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
  std::vector<uint8_t> m_bytes;
  std::string m_label;
  int64_t m_position = 0;
  bool m_open = false;
  bool m_error = false;
};

}  // namespace trackette
