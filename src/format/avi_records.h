// The stored records of the AVI container (RIFF lists and their header payloads).
#pragma once

#include <cstddef>
#include <cstdint>

namespace trackette {

#pragma pack(push, 1)

// avih payload.
struct AviMainHeader {
  uint32_t micro_sec_per_frame;
  uint32_t max_bytes_per_sec;
  uint32_t padding_granularity;
  uint32_t flags;  // 0x10 = has index
  uint32_t total_frames;
  uint32_t initial_frames;
  uint32_t streams;
  uint32_t suggested_buffer_size;
  uint32_t width;
  uint32_t height;
  uint32_t reserved[4];
};
static_assert(sizeof(AviMainHeader) == 56);
static_assert(offsetof(AviMainHeader, total_frames) == 16);
static_assert(offsetof(AviMainHeader, width) == 32);

// strh payload.
struct AviStreamHeader {
  uint32_t type;  // "vids", "auds"
  uint32_t handler;
  uint32_t flags;
  uint32_t priority_language;
  uint32_t initial_frames;
  uint32_t scale;
  uint32_t rate;
  uint32_t start;
  uint32_t length;
  uint32_t suggested_buffer_size;
  uint32_t quality;
  uint32_t sample_size;
};
static_assert(sizeof(AviStreamHeader) == 48);
static_assert(offsetof(AviStreamHeader, scale) == 20);
static_assert(offsetof(AviStreamHeader, rate) == 24);

// Video strf payload.
struct BitmapInfoHeader {
  uint32_t size;
  int32_t width;
  int32_t height;
  uint16_t planes;
  uint16_t bit_count;
  uint32_t compression;
  uint32_t image_size;
  int32_t x_pels_per_meter;
  int32_t y_pels_per_meter;
  uint32_t colors_used;
  uint32_t colors_important;
};
static_assert(sizeof(BitmapInfoHeader) == 40);
static_assert(offsetof(BitmapInfoHeader, bit_count) == 14);
static_assert(offsetof(BitmapInfoHeader, compression) == 16);

// Audio strf payload (the first 16 bytes of a wave format).
struct WaveFormat {
  uint16_t format_tag;  // 1 PCM, 17 IMA ADPCM
  uint16_t channels;
  uint32_t samples_per_sec;
  uint32_t avg_bytes_per_sec;
  uint16_t block_align;
  uint16_t bits_per_sample;
};
static_assert(sizeof(WaveFormat) == 16);
static_assert(offsetof(WaveFormat, avg_bytes_per_sec) == 8);

#pragma pack(pop)

inline constexpr uint32_t kAviHasIndex = 0x10;
inline constexpr uint32_t kIndexKeyFrame = 0x10;
inline constexpr uint32_t kPrivateStreamHeaderSize = 136;

}  // namespace trackette
