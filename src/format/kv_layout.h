// The fixed places of the recorder's AVI header: every recording starts with a 512-byte header of
// fixed layout, so its facts can be read at fixed file offsets without walking the lists, and the
// 136-byte private stream header (the video stream's strd payload) inside it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common/byte_order.h"
#include "format/avi_records.h"

namespace trackette {

// File offsets in the 512-byte header.
inline constexpr uint32_t kKVHeaderSize = 512;
inline constexpr uint32_t kKVTotalFramesOffset = 48;     // u32, main header total frames
inline constexpr uint32_t kKVWidthOffset = 64;           // u32
inline constexpr uint32_t kKVHeightOffset = 68;          // u32
inline constexpr uint32_t kKVFpsOffset = 132;            // u8, low byte of the video stream's rate
inline constexpr uint32_t kKVPrivateHeaderOffset = 220;  // the strd payload
inline constexpr uint32_t kKVMoviListOffset = 500;       // "LIST" of the movi list
inline constexpr uint32_t kKVMoviSizeOffset = 504;       // u32 movi list size
inline constexpr uint32_t kKVMoviTypeOffset = 508;       // "movi"; index offsets count from here
inline constexpr uint32_t kKVDataOffset = 512;           // first chunk of movie data

// Offsets in the private stream header.
inline constexpr uint32_t kKVPrivateStartStampOffset = 90;     // 6-byte date-time stamp
inline constexpr uint32_t kKVPrivateGSensorLevelsOffset = 97;  // X, Y, Z levels
inline constexpr uint32_t kKVPrivateGroupKeyOffset = 101;      // u8

// File offset of the three G-sensor levels.
inline constexpr uint32_t AVI_GSENSOR_XYZ_ADDR = 317;
static_assert(AVI_GSENSOR_XYZ_ADDR == kKVPrivateHeaderOffset + kKVPrivateGSensorLevelsOffset);
static_assert(kKVPrivateHeaderOffset + kPrivateStreamHeaderSize <= kKVMoviListOffset);

using KVHeaderBlock = std::span<const uint8_t, kKVHeaderSize>;
using KVPrivateHeader = std::span<const uint8_t, kPrivateStreamHeaderSize>;

// Readers over the 512-byte header.
inline bool KVHeaderIsRiff(KVHeaderBlock h) {
  return LoadLE32(h.data()) == FourCC("RIFF");
}
inline uint32_t KVTotalFrames(KVHeaderBlock h) {
  return LoadLE32(h.data() + kKVTotalFramesOffset);
}
inline uint32_t KVWidth(KVHeaderBlock h) {
  return LoadLE32(h.data() + kKVWidthOffset);
}
inline uint32_t KVHeight(KVHeaderBlock h) {
  return LoadLE32(h.data() + kKVHeightOffset);
}
inline uint8_t KVFps(KVHeaderBlock h) {
  return h[kKVFpsOffset];
}
inline uint32_t KVMoviSize(KVHeaderBlock h) {
  return LoadLE32(h.data() + kKVMoviSizeOffset);
}
// File offset of the idx1 chunk header: right after the movi list.
inline uint64_t KVIndexHeaderOffset(KVHeaderBlock h) {
  return uint64_t{kKVMoviTypeOffset} + KVMoviSize(h);
}
inline KVPrivateHeader KVPrivateHeaderOf(KVHeaderBlock h) {
  return h.subspan<kKVPrivateHeaderOffset, kPrivateStreamHeaderSize>();
}

// Readers over the private stream header.
inline std::array<uint8_t, 6> KVStartStamp(KVPrivateHeader p) {
  std::array<uint8_t, 6> stamp;
  for (size_t i = 0; i < stamp.size(); ++i)
    stamp[i] = p[kKVPrivateStartStampOffset + i];
  return stamp;
}
inline std::array<uint8_t, 3> KVGSensorLevels(KVPrivateHeader p) {
  return {p[kKVPrivateGSensorLevelsOffset], p[kKVPrivateGSensorLevelsOffset + 1],
          p[kKVPrivateGSensorLevelsOffset + 2]};
}
inline uint8_t KVGroupKey(KVPrivateHeader p) {
  return p[kKVPrivateGroupKeyOffset];
}

}  // namespace trackette
