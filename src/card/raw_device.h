// One open handle on a drive of the drive table (or a plain file) with a device position, read and
// written in whole transfers: a transfer that moves fewer bytes than asked counts as failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/unique_fd.h"

namespace trackette {
struct DriveEntry;
}

namespace trackette {

class RawDevice {
 public:
  RawDevice() = default;
  ~RawDevice() { Close(); }
  RawDevice(const RawDevice&) = delete;
  RawDevice& operator=(const RawDevice&) = delete;

  // Physical drive n of the current drive table (0..9).
  bool OpenDrive(int number, bool write);
  // The volume of a drive letter (the whole device).
  bool OpenVolume(char letter, bool write);
  // A plain file; with write access a missing file is created.
  bool OpenPath(const std::filesystem::path& path, bool write);

  bool IsOpen() const { return m_fd.Valid(); }
  // Flushes written data and closes; nothing when closed.
  void Close();

  // method 0: from the start, 1: from the current position, 2: from the end.
  bool Seek(int64_t offset, int method, uint64_t* new_position);
  uint64_t Position() const { return m_position; }
  bool Read(void* buffer, size_t count);
  bool Write(const void* buffer, size_t count);
  bool Size(uint64_t* size);
  // Makes count bytes from the current position read as zero and advances. Image files give the
  // space back to the file system instead of storing zeros.
  bool WriteZeros(uint64_t count);

  // errno of the last failure (EIO for a transfer cut short).
  int LastError() const { return m_error; }

 private:
  bool Fail(int error);
  // Opens a drive-table entry (null: no such drive).
  bool OpenEntry(const DriveEntry* entry, bool write);

  UniqueFd m_fd;
  uint64_t m_position = 0;
  bool m_written = false;
  int m_error = 0;
};

}  // namespace trackette
