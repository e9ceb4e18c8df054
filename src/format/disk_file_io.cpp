/*
 * Implements the file interface over a C stdio stream. Read and Write move whole blocks with
 * all-or-nothing results, and Seek, Position, Tell and Eof all work from the stream's own
 * position. A file opened for writing owns a 1 MiB buffer in m_buffer, which the stream uses until
 * Close flushes and closes it.
 */
#include "format/disk_file_io.h"

#include <cstring>
#include <new>

namespace trackette {
namespace {

// Any of 'w', 'a' or '+' in the mode means the stream can be written, so "r+b" counts as a writer
// just as "wb" does.
bool WritesTo(const char* mode) {
  return mode != nullptr && std::strpbrk(mode, "wa+") != nullptr;
}

}  // namespace

DiskFileIO::~DiskFileIO() {
  Close();
}

void* DiskFileIO::Open(const std::filesystem::path& path, const char* mode) {
  Close();
  m_stream = std::fopen(path.c_str(), mode);
  if (m_stream == nullptr || !WritesTo(mode)) return m_stream;
  // Readers seek from chunk to chunk and keep the stream's small default buffer.
  m_buffer.reset(new (std::nothrow) char[kWriteBufferBytes]);
  // setvbuf must come before any other operation on the stream, which is why it runs right after
  // fopen. When the allocation or setvbuf fails, the stream keeps its default buffer and the file
  // still opens.
  if (m_buffer && std::setvbuf(m_stream, m_buffer.get(), _IOFBF, kWriteBufferBytes) != 0)
    m_buffer.reset();
  return m_stream;
}

int32_t DiskFileIO::Read(void* buffer, int32_t count) {
  if (m_stream == nullptr || count <= 0) return 0;
  return std::fread(buffer, static_cast<size_t>(count), 1, m_stream) == 1 ? count : 0;
}

int32_t DiskFileIO::Write(const void* buffer, int32_t count) {
  if (m_stream == nullptr || count <= 0) return 0;
  return std::fwrite(buffer, static_cast<size_t>(count), 1, m_stream) == 1 ? count : -1;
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
  // Any which other than 2 returns the position. The size query seeks to the end and back, and a
  // size above INT32_MAX reads as INT32_MAX, whereas Tell reports such a position as -1.
  if (which != 2) return static_cast<int32_t>(here);
  if (std::fseek(m_stream, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(m_stream);
  std::fseek(m_stream, here, SEEK_SET);
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

int DiskFileIO::Close() {
  if (m_stream == nullptr) return 0;
  // Read before fclose, which ends the stream, so that a failure recorded by an earlier write
  // still makes Close return EOF even when the final flush succeeds.
  const bool failed_before = std::ferror(m_stream) != 0;
  const int result = std::fclose(m_stream);
  m_stream = nullptr;
  // Released only after fclose, because fclose flushes through this buffer.
  m_buffer.reset();
  return failed_before ? EOF : result;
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
