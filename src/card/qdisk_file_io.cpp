/*
 * Serves one card file lying as a contiguous extent from m_base on the raw device. Read and Write
 * turn base + position into whole-sector device operations, because SetDevicePointer64 lowers
 * every address to a sector boundary. A single cached sector serves reads that fall inside one
 * sector, and each open, close or overlapping write empties it. The same object opens drives,
 * volumes or image files for the card file system. Named opens go through OpenByName, and
 * ForgetFile is called on that system when the file closes or is destroyed.
 */
#include "card/qdisk_file_io.h"

#include <cstring>
#include <vector>

#include "card/qdisk_system.h"
#include "common/trace.h"

namespace trackette {

namespace {
// Marks the cache as empty; Read compares m_cache_address with the sector address s.
constexpr uint64_t kNoSector = ~uint64_t{0};
}

// ForgetFile runs here even when Close already ran, so destroying a closed file still reaches the
// file system.
QDiskFileIO::~QDiskFileIO() {
  // The file system must not keep a pointer to a file that no longer exists.
  if (m_system != nullptr) m_system->ForgetFile(this);
  CloseDevice();
}

bool QDiskFileIO::OpenDevice(int number, bool write) {
  // The cached sector belonged to the previous target, so it must not answer reads from this one.
  m_cache_address = kNoSector;
  if (!m_device.OpenDrive(number, write)) {
    Trace("QDiskFileIO::OpenDevice - CreateFile GetLastError= %x\n", m_device.LastError());
    return false;
  }
  return true;
}

bool QDiskFileIO::OpenVolume(char letter, bool write) {
  m_cache_address = kNoSector;
  if (!m_device.OpenVolume(letter, write)) {
    Trace("QDiskFileIO::OpenVolume - CreateFile GetLastError= %x\n", m_device.LastError());
    return false;
  }
  return true;
}

bool QDiskFileIO::OpenFile(const std::filesystem::path& path, bool write) {
  m_cache_address = kNoSector;
  if (!m_device.OpenPath(path, write)) {
    Trace("QDiskFileIO::OpenFile - CreateFile GetLastError= %x\n", m_device.LastError());
    return false;
  }
  return true;
}

bool QDiskFileIO::ReadDevice(void* buffer, uint32_t count) {
  if (!m_device.Read(buffer, count)) {
    Trace("QDiskFileIO::ReadDevice - ReadFile GetLastError= %x\n", m_device.LastError());
    return false;
  }
  return true;
}

bool QDiskFileIO::WriteDevice(const void* buffer, uint32_t count) {
  if (!m_device.IsOpen()) {
    Trace("QDiskFileIO::WriteDevice - m_hDevice == INVALID_HANDLE_VALUE\n");
    return false;
  }
  if (!m_device.Write(buffer, count)) {
    Trace("QDiskFileIO::WriteDevice - WriteDevice GetLastError= %x\n", m_device.LastError());
    return false;
  }
  return true;
}

bool QDiskFileIO::SetDevicePointer64(int64_t address, int method, uint64_t* new_position) {
  if (address % kSectorSize != 0) {
    // Lower to the sector that holds the address (toward minus infinity for negative offsets).
    address -= ((address % kSectorSize) + kSectorSize) % kSectorSize;
    Trace("QDiskFileIO::WriteDevice - repair address = %llx\n",
          static_cast<unsigned long long>(address));
  }
  if (!m_device.Seek(address, method, new_position)) {
    Trace("QDiskFileIO::WriteDevice - address = %llx error=%x\n",
          static_cast<unsigned long long>(address), m_device.LastError());
    return false;
  }
  return true;
}

void QDiskFileIO::CloseDevice() {
  m_device.Close();
  m_cache_address = kNoSector;
}

void QDiskFileIO::SetExtent(uint64_t base, uint32_t size) {
  // The cache is keyed by absolute device address, so moving the extent leaves it valid.
  m_base = base;
  m_size = size;
  m_position = 0;
}

void* QDiskFileIO::Open(const std::filesystem::path& path, const char* mode) {
  Close();
  // Without a file system there is nothing to resolve the name through.
  if (m_system == nullptr || mode == nullptr) return nullptr;
  char kind = 0;
  if (mode[0] == 'w') {
    kind = 'w';
  } else if (mode[0] == 'r') {
    kind = 'r';
  } else {
    return nullptr;
  }
  if (m_system->OpenByName(path.string(), this, kind) != 0) return nullptr;
  return this;
}

bool QDiskFileIO::ReadSectors(uint64_t address, void* buffer, uint32_t count) {
  return SetDevicePointer64(static_cast<int64_t>(address), 0, nullptr) && ReadDevice(buffer, count);
}

int32_t QDiskFileIO::Read(void* buffer, int32_t count) {
  // Every failure returns 0, never -1, and no partial count is reported.
  if (!m_device.IsOpen() || count <= 0) return 0;
  // Example with 512-byte sectors: base 0x1000, position 0x30, count 0x20 give a 0x1030, r 0x30, s
  // 0x1000 and n 512, so the read takes the single-sector cached path.
  const uint64_t a = m_base + m_position;
  const uint64_t r = a % kSectorSize;
  const uint64_t s = a - r;
  const uint64_t ucount = static_cast<uint64_t>(count);
  const uint64_t n = (ucount + r + kSectorSize - 1) / kSectorSize * kSectorSize;
  auto* out = static_cast<uint8_t*>(buffer);

  // Hit only when the whole request lies inside the cached sector.
  if (m_cache_address == s && s + r + ucount <= m_cache_address + kSectorSize) {
    std::memcpy(out, m_cache + r, ucount);
  } else if (r == 0 && ucount % kSectorSize == 0) {
    if (!ReadSectors(s, out, static_cast<uint32_t>(ucount))) return 0;
  } else if (n == kSectorSize) {
    // Emptied first, so a failed read leaves no address claiming stale bytes.
    m_cache_address = kNoSector;
    if (!ReadSectors(s, m_cache, kSectorSize)) return 0;
    m_cache_address = s;
    std::memcpy(out, m_cache + r, ucount);
  } else {
    // Unaligned spans of several sectors are read into a temporary buffer and cut out from offset
    // r.
    std::vector<uint8_t> sectors(n);
    if (!ReadSectors(s, sectors.data(), static_cast<uint32_t>(n))) return 0;
    std::memcpy(out, sectors.data() + r, ucount);
  }
  m_position += ucount;
  return count;
}

int32_t QDiskFileIO::Write(const void* buffer, int32_t count) {
  if (!m_device.IsOpen() || count == 0) return 0;
  // Unlike Read, Write is bounded by the file's size, so it cannot spill into the bytes after the
  // extent.
  if (count < 0 || m_position + static_cast<uint64_t>(count) > m_size) return -1;
  const uint64_t a = m_base + m_position;
  const uint64_t r = a % kSectorSize;
  const uint64_t s = a - r;
  const uint64_t ucount = static_cast<uint64_t>(count);
  const uint64_t n = (ucount + r + kSectorSize - 1) / kSectorSize * kSectorSize;
  // The cached sector may be among those rewritten.
  if (m_cache_address != kNoSector && m_cache_address >= s && m_cache_address < s + n)
    m_cache_address = kNoSector;
  if (r == 0 && ucount % kSectorSize == 0) {
    if (!SetDevicePointer64(static_cast<int64_t>(s), 0, nullptr) ||
        !WriteDevice(buffer, static_cast<uint32_t>(ucount)))
      return -1;
  } else {
    // Partial sectors: read, merge, write back.
    std::vector<uint8_t> sectors(n);
    // Read-modify-write keeps the neighbouring bytes of the first and last sector.
    if (!ReadSectors(s, sectors.data(), static_cast<uint32_t>(n))) return -1;
    std::memcpy(sectors.data() + r, buffer, ucount);
    if (!SetDevicePointer64(static_cast<int64_t>(s), 0, nullptr) ||
        !WriteDevice(sectors.data(), static_cast<uint32_t>(n)))
      return -1;
  }
  m_position += ucount;
  return count;
}

int32_t QDiskFileIO::Seek(int32_t offset, int whence) {
  // The offset is ignored here, and every other whence is treated as an absolute position.
  if (whence == 2) return static_cast<int32_t>(m_size);
  // A position before the file would address the card ahead of its first byte.
  if (offset < 0) return -1;
  m_position = static_cast<uint64_t>(offset);
  return offset;
}

int32_t QDiskFileIO::Position(int which) {
  if (which == 2) return static_cast<int32_t>(m_size);
  return static_cast<int32_t>(m_position);
}

int QDiskFileIO::Close() {
  // ForgetFile is called only if a device was open, so the Close that Open performs first does not
  // reach the file system for an unopened file.
  const bool was_open = m_device.IsOpen();
  CloseDevice();
  if (was_open && m_system != nullptr) m_system->ForgetFile(this);
  return 0;
}

int QDiskFileIO::IsOpen() {
  return m_device.IsOpen() ? 1 : 0;
}

int32_t QDiskFileIO::Tell() {
  // Positions past 2 GiB wrap into negative values through the 32-bit cast.
  return static_cast<int32_t>(static_cast<uint32_t>(m_position));
}

}  // namespace trackette
