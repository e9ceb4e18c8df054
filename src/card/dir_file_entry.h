// The card directory entry and the listed GPS log segment.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trackette {

static_assert(std::endian::native == std::endian::little);

#pragma pack(push, 1)

// One 32-byte entry of the recorder volume's root directory, as the recorder writes it (the FAT
// short entry). Once loaded, three fields carry the lock map instead: `attr` holds the lock flags
// of the entry's slot, `slot` the slot index and `lock_status` the slot's status byte.
struct DirFileEntry {
  char name[11];                   // 8.3 name without the dot, "PICT0001AVI"
  uint8_t attr;                    // on the card: attribute (0x20 recording); in memory: lock flags
  uint8_t slot;                    // in memory: lock-map slot index
  uint8_t creation_and_access[7];  // creation time and date, access date: not read
  uint16_t first_cluster_high;     // high half of the first cluster
  uint8_t write_time[2];           // not read from the card
  uint16_t lock_status;            // in memory: lock-map byte 0
  uint16_t first_cluster_low;      // low half of the first cluster
  uint32_t file_size;              // bytes (0x8000000 for a recording)
};
static_assert(sizeof(DirFileEntry) == 32);
static_assert(offsetof(DirFileEntry, attr) == 11);
static_assert(offsetof(DirFileEntry, slot) == 12);
static_assert(offsetof(DirFileEntry, first_cluster_high) == 20);
static_assert(offsetof(DirFileEntry, lock_status) == 24);
static_assert(offsetof(DirFileEntry, first_cluster_low) == 26);
static_assert(offsetof(DirFileEntry, file_size) == 28);

// The job code's name for the same 32 bytes.
using FileEntry = DirFileEntry;

// A short name as the directory stores it ("PICT0001AVI", padded with spaces or zeros) as people
// read it: "PICT0001.AVI". A name without an extension has no dot.
inline std::string DottedName(std::string_view stored) {
  const auto trim = [](std::string_view s) {
    const auto end = s.find_last_not_of(std::string_view(" \0", 2));
    return s.substr(0, end == std::string_view::npos ? 0 : end + 1);
  };
  const std::string_view base = trim(stored.substr(0, 8));
  const std::string_view ext = trim(stored.size() > 8 ? stored.substr(8, 3) : std::string_view());
  return ext.empty() ? std::string(base) : std::string(base) + "." + std::string(ext);
}

// One listed segment of the card's GPS log.
struct GPSLOG_LIST {
  uint8_t stamp[6];  // date-time of the segment's first record
  uint32_t offset;   // file offset of the segment's first record
  uint32_t count;    // records in the segment
};
static_assert(sizeof(GPSLOG_LIST) == 14);
static_assert(offsetof(GPSLOG_LIST, offset) == 6);
static_assert(offsetof(GPSLOG_LIST, count) == 10);

#pragma pack(pop)

// Attribute bits the directory walk looks at.
constexpr uint8_t kAttrVolumeLabel = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;
constexpr uint8_t kAttrReserved80 = 0x80;

// Lock flags of a lock-map slot.
constexpr uint8_t kLockFlagsMask = 0x02 | 0x08;

inline uint32_t FirstCluster(const DirFileEntry& e) {
  return (static_cast<uint32_t>(e.first_cluster_high) << 16) | e.first_cluster_low;
}

// The entry's name: its bytes up to the first zero byte.
inline std::string EntryName(const DirFileEntry& e) {
  size_t n = 0;
  while (n < sizeof e.name && e.name[n] != 0)
    ++n;
  return std::string(e.name, n);
}

inline bool IsLocked(const DirFileEntry& e) {
  return (e.attr & kLockFlagsMask) != 0;
}

}  // namespace trackette
