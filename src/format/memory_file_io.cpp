/*
 * Serves a byte vector through the file interface. The vector survives Close, so bytes written in
 * one session can be reopened and read back. m_position, m_open and m_error carry the state
 * between calls, and positions stay within int32_t range so the interface's 32-bit results can
 * hold them.
 */
#include "format/memory_file_io.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace trackette {
namespace {

constexpr int64_t kMaxSize = std::numeric_limits<int32_t>::max();

}  // namespace

void* MemoryFileIO::Open(const std::filesystem::path& path, const char* mode) {
  Close();
  m_label = path.string();
  if (mode != nullptr && std::strchr(mode, 'w') != nullptr) m_bytes.clear();
  if (static_cast<int64_t>(m_bytes.size()) > kMaxSize) return nullptr;
  m_position = 0;
  m_error = false;
  m_open = true;
  return this;
}

int32_t MemoryFileIO::Read(void* buffer, int32_t count) {
  if (!m_open || count <= 0) return 0;
  const auto size = static_cast<int64_t>(m_bytes.size());
  // All or nothing: a read that would run past the end moves to the end and returns 0, so Eof then
  // reports 1. For example, with 10 bytes at position 4, reading 8 leaves the position at 10.
  if (m_position > size || size - m_position < count) {
    m_position = size;
    return 0;
  }
  std::memcpy(buffer, m_bytes.data() + m_position, static_cast<size_t>(count));
  m_position += count;
  return count;
}

int32_t MemoryFileIO::Write(const void* buffer, int32_t count) {
  if (!m_open || count <= 0) return 0;
  const int64_t end = m_position + count;
  if (end > kMaxSize) {
    // The error flag stays set until the next Open.
    m_error = true;
    return -1;
  }
  // A write past the end, after a seek beyond it, grows the vector with zero bytes. With size 10,
  // seeking to 20 and writing 4 gives size 24, with bytes 10 to 19 zero.
  if (end > static_cast<int64_t>(m_bytes.size())) m_bytes.resize(static_cast<size_t>(end));
  std::memcpy(m_bytes.data() + m_position, buffer, static_cast<size_t>(count));
  m_position = end;
  return count;
}

int32_t MemoryFileIO::Seek(int32_t offset, int whence) {
  if (!m_open) return -1;
  int64_t base = 0;
  switch (whence) {
    case 0:
      base = 0;
      break;
    case 1:
      base = m_position;
      break;
    case 2:
      base = static_cast<int64_t>(m_bytes.size());
      break;
    default:
      return -1;
  }
  const int64_t target = base + offset;
  // Seeking past the end is allowed up to kMaxSize; a negative target fails and leaves the
  // position unchanged.
  if (target < 0 || target > kMaxSize) return -1;
  m_position = target;
  return static_cast<int32_t>(m_position);
}

int32_t MemoryFileIO::Position(int which) {
  if (!m_open) return -1;
  if (which == 2) return static_cast<int32_t>(m_bytes.size());
  return static_cast<int32_t>(m_position);
}

int MemoryFileIO::Close() {
  m_open = false;
  m_position = 0;
  return 0;
}

int MemoryFileIO::IsOpen() {
  return m_open ? 1 : 0;
}

int32_t MemoryFileIO::Tell() {
  return m_open ? static_cast<int32_t>(m_position) : -1;
}

int MemoryFileIO::Error() {
  return m_error ? 1 : 0;
}

int MemoryFileIO::Eof() {
  return m_open && m_position >= static_cast<int64_t>(m_bytes.size()) ? 1 : 0;
}

}  // namespace trackette
