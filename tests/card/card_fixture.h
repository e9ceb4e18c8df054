// Small hand-built card images for the card tests: sparse files holding just the sectors a test
// needs, registered as the drive table's card images.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/byte_order.h"
#include "platform/drive_table.h"

namespace trackette::test {

using Bytes = std::vector<uint8_t>;

inline void CreateSparse(const std::filesystem::path& path, uint64_t size) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    ::close(fd);
    return;
  }
  ::close(fd);
}

inline void PutAt(const std::filesystem::path& path, uint64_t offset, const void* data,
                  size_t size) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
  (void)n;
  ::close(fd);
}

inline void PutAt(const std::filesystem::path& path, uint64_t offset, const Bytes& bytes) {
  PutAt(path, offset, bytes.data(), bytes.size());
}

inline Bytes GetAt(const std::filesystem::path& path, uint64_t offset, size_t size) {
  Bytes out(size);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const ssize_t n = ::pread(fd, out.data(), size, static_cast<off_t>(offset));
  ::close(fd);
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

// Makes the given images the drive table (no devices): numbers 0.., letters D...
inline std::shared_ptr<const DriveTable> UseImages(
    const std::vector<std::filesystem::path>& images) {
  DriveScanOptions options;
  options.scan_devices = false;
  options.named = images;
  auto table = std::make_shared<const DriveTable>(DriveTable::Scan(options));
  SetCurrentDriveTable(table);
  return table;
}

// Boot sector of the PC volume: FAT16-style type at 54 and the label at 43.
inline Bytes PcBootSector(const char* type = "FAT16   ", const char* label = "KVFSFATDISK",
                          uint32_t total32 = 245760) {
  Bytes s(512, 0);
  s[0] = 0xEB;
  s[1] = 0x3C;
  s[2] = 0x90;
  StoreLE16(&s[11], 512);
  StoreLE32(&s[32], total32);
  std::memcpy(&s[43], label, std::strlen(label));
  std::memcpy(&s[54], type, std::strlen(type));
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

// Boot sector of the recorder volume in the FAT32 layout.
struct RecorderBoot {
  const char* type = "KVFS    ";  // at byte 82, or a FAT12/FAT16 text at byte 54 when fat16
  bool fat16_style = false;
  uint16_t bytes_per_sector = 512;
  uint16_t reserved = 32;
  uint8_t fats = 1;
  uint32_t fat_size = 96;  // 32-bit FAT size, or the 16-bit one when fat16_style
  bool signed_sector = true;
};

inline Bytes RecorderBootSector(const RecorderBoot& b) {
  Bytes s(512, 0);
  s[0] = 0xE9;
  StoreLE16(&s[11], b.bytes_per_sector);
  s[13] = 64;
  StoreLE16(&s[14], b.reserved);
  s[16] = b.fats;
  if (b.fat16_style) {
    StoreLE16(&s[22], static_cast<uint16_t>(b.fat_size));
    std::memcpy(&s[54], b.type, std::strlen(b.type));
  } else {
    StoreLE32(&s[36], b.fat_size);
    std::memcpy(&s[82], b.type, std::strlen(b.type));
  }
  if (b.signed_sector) {
    s[510] = 0x55;
    s[511] = 0xAA;
  }
  return s;
}

inline uint64_t DataRegionOf(const RecorderBoot& b) {
  return 0x8000000 + (uint64_t{b.reserved} + uint64_t{b.fats} * b.fat_size) * 512;
}

// A 32-byte directory entry.
inline Bytes DirEntryBytes(const char* name11, uint8_t attr, uint32_t cluster,
                           uint32_t size = 0x8000000) {
  Bytes e(32, 0);
  std::memcpy(&e[0], name11, std::min<size_t>(11, std::strlen(name11)));
  e[11] = attr;
  StoreLE16(&e[20], static_cast<uint16_t>(cluster >> 16));
  StoreLE16(&e[26], static_cast<uint16_t>(cluster));
  StoreLE32(&e[28], size);
  return e;
}

// A card with a valid PC boot sector and recorder boot sector and the given directory entries
// (entry i at directory position i) and lock map. Returns the data region D.
inline uint64_t MakeMiniCard(const std::filesystem::path& path, const std::vector<Bytes>& entries,
                             const Bytes& lock_map = {}, const RecorderBoot& boot = {},
                             uint64_t size = 0x8000000 + 0x2000000) {
  CreateSparse(path, size);
  PutAt(path, 0, PcBootSector());
  PutAt(path, 0x8000000, RecorderBootSector(boot));
  const uint64_t d = DataRegionOf(boot);
  for (size_t i = 0; i < entries.size(); ++i)
    PutAt(path, d + 32 * i, entries[i]);
  if (!lock_map.empty()) PutAt(path, d + 8192, lock_map);
  return d;
}

}  // namespace trackette::test
