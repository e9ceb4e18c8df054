#include "format/disk_file_io.h"

namespace trackette {

DiskFileIO::~DiskFileIO() {
  Close();
}

void* DiskFileIO::Open(const std::filesystem::path& path, const char* mode) {
  Close();
  m_stream = std::fopen(path.c_str(), mode);
  return m_stream;
}

int32_t DiskFileIO::Read(void* buffer, int32_t count) {
  if (m_stream == nullptr || count <= 0) return 0;
  return std::fread(buffer, static_cast<size_t>(count), 1, m_stream) == 1 ? count : 0;
}

int32_t DiskFileIO::Write(const void* buffer, int32_t count) {
  if (m_stream == nullptr || count <= 0) return 0;
  if (std::fwrite(buffer, static_cast<size_t>(count), 1, m_stream) != 1) return -1;
  if (std::fflush(m_stream) != 0) return -1;
  return count;
}

int32_t DiskFileIO::Seek(int32_t offset, int whence) {
  if (m_stream == nullptr) return -1;
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (whence < 0 || whence > 2) return -1;
  if (std::fseek(m_stream, offset, kWhence[whence]) != 0) return -1;
  return Tell();
}

int32_t DiskFileIO::Position(int which) {
  if (m_stream == nullptr) return -1;
  const long here = std::ftell(m_stream);
  if (which != 2) return static_cast<int32_t>(here);
  if (std::fseek(m_stream, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(m_stream);
  std::fseek(m_stream, here, SEEK_SET);
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

int DiskFileIO::Close() {
  if (m_stream == nullptr) return 0;
  const int result = std::fclose(m_stream);
  m_stream = nullptr;
  return result;
}

int DiskFileIO::IsOpen() {
  return m_stream != nullptr ? 1 : 0;
}

int32_t DiskFileIO::Tell() {
  if (m_stream == nullptr) return -1;
  const long pos = std::ftell(m_stream);
  return pos > INT32_MAX ? -1 : static_cast<int32_t>(pos);
}

int DiskFileIO::Error() {
  return m_stream != nullptr ? std::ferror(m_stream) : 0;
}

int DiskFileIO::Eof() {
  if (m_stream == nullptr) return 0;
  if (std::feof(m_stream)) return 1;
  // Also at the end when the position equals the size, before any read has failed.
  return Tell() == Position(2) ? 1 : 0;
}

}  // namespace trackette
