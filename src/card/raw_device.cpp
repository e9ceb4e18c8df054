/*
 * Wraps a file descriptor from the drive table or a plain file and keeps its own byte position,
 * which Seek only computes and Read and Write pass to pread and pwrite. Every failure goes through
 * Fail, which stores the errno for LastError. Each open closes any earlier handle first, and Close
 * flushes with fsync only when something was written since the open.
 */
#include "card/raw_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

#include "platform/block_device.h"
#include "platform/drive_table.h"

namespace trackette {

bool RawDevice::Fail(int error) {
  m_error = error;
  return false;
}

bool RawDevice::OpenEntry(const DriveEntry* entry, bool write) {
  // A missing drive-table entry reports ENODEV.
  if (entry == nullptr) return Fail(ENODEV);
  int error = 0;
  m_fd = trackette::OpenDrive(*entry, write, &error);
  if (!m_fd.Valid()) return Fail(error);
  m_position = 0;
  return true;
}

bool RawDevice::OpenDrive(int number, bool write) {
  Close();
  return OpenEntry(CurrentDriveTable()->ByNumber(number), write);
}

bool RawDevice::OpenVolume(char letter, bool write) {
  Close();
  return OpenEntry(CurrentDriveTable()->ByLetter(letter), write);
}

bool RawDevice::OpenPath(const std::filesystem::path& path, bool write) {
  Close();
  int error = 0;
  m_fd = OpenPlainFile(path, write, &error);
  if (!m_fd.Valid()) return Fail(error);
  m_position = 0;
  return true;
}

void RawDevice::Close() {
  if (!m_fd.Valid()) return;
  if (m_written) ::fsync(m_fd.Get());
  m_written = false;
  m_fd.Reset();
  m_position = 0;
}

// Moves only the stored position and never touches the device, so a position past the end is
// accepted and fails later at Read. Method 2 asks for the device size. An overflowing sum or a
// negative target gives EINVAL, for example offset -10 from position 4.
bool RawDevice::Seek(int64_t offset, int method, uint64_t* new_position) {
  if (!m_fd.Valid()) return Fail(EBADF);
  int64_t origin = 0;
  if (method == 1) {
    origin = static_cast<int64_t>(m_position);
  } else if (method == 2) {
    uint64_t size = 0;
    if (!Size(&size)) return false;
    origin = static_cast<int64_t>(size);
  } else if (method != 0) {
    return Fail(EINVAL);
  }
  int64_t target = 0;
  if (__builtin_add_overflow(origin, offset, &target) || target < 0) return Fail(EINVAL);
  m_position = static_cast<uint64_t>(target);
  if (new_position != nullptr) *new_position = m_position;
  return true;
}

// Loops until count bytes are in, retrying on EINTR. A zero-byte return means the device ended and
// is reported as EIO. The position advances only when the whole transfer succeeds.
bool RawDevice::Read(void* buffer, size_t count) {
  if (!m_fd.Valid()) return Fail(EBADF);
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    // Each piece's offset must fit in off_t before the cast.
    if (m_position + done > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
      return Fail(EINVAL);
    const ssize_t n =
        ::pread(m_fd.Get(), out + done, count - done, static_cast<off_t>(m_position + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    if (n == 0) return Fail(EIO);  // the device or image ends before the request
    done += static_cast<size_t>(n);
  }
  m_position += count;
  return true;
}

bool RawDevice::Write(const void* buffer, size_t count) {
  if (!m_fd.Valid()) return Fail(EBADF);
  const auto* in = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    if (m_position + done > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
      return Fail(EINVAL);
    const ssize_t n =
        ::pwrite(m_fd.Get(), in + done, count - done, static_cast<off_t>(m_position + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    if (n == 0) return Fail(EIO);
    done += static_cast<size_t>(n);
  }
  m_written = true;
  m_position += count;
  return true;
}

// A regular image file large enough for the range gets the range punched out, keeping its size. A
// device, a range past the end of the file or a failed fallocate falls back to writing zeros in 1
// MiB chunks.
bool RawDevice::WriteZeros(uint64_t count) {
  if (!m_fd.Valid()) return Fail(EBADF);
  struct stat st {};
  if (::fstat(m_fd.Get(), &st) == 0 && S_ISREG(st.st_mode) &&
      m_position + count <= static_cast<uint64_t>(st.st_size) &&
      ::fallocate(m_fd.Get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                  static_cast<off_t>(m_position), static_cast<off_t>(count)) == 0) {
    m_written = true;
    m_position += count;
    return true;
  }
  static const std::vector<uint8_t> zeros(1 << 20, 0);
  while (count > 0) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(count, zeros.size()));
    if (!Write(zeros.data(), chunk)) return false;
    count -= chunk;
  }
  return true;
}

bool RawDevice::Size(uint64_t* size) {
  if (!m_fd.Valid()) return Fail(EBADF);
  int error = 0;
  if (!QueryDeviceSize(m_fd.Get(), size, &error)) return Fail(error);
  return true;
}

}  // namespace trackette
