// The reader state of AVIDec: one zero-initialised block per open file. Internal to the reader.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "common/byte_order.h"
#include "format/avi_dec.h"

namespace trackette {

// Header payloads are copied straight into the packed records.
static_assert(std::endian::native == std::endian::little,
              "the reader assumes a little-endian host");

inline constexpr uint32_t kIdRiff = FourCC("RIFF");
inline constexpr uint32_t kIdList = FourCC("LIST");
inline constexpr uint32_t kIdMovi = FourCC("movi");
inline constexpr uint32_t kIdAvih = FourCC("avih");
inline constexpr uint32_t kIdStrh = FourCC("strh");
inline constexpr uint32_t kIdStrf = FourCC("strf");
inline constexpr uint32_t kIdStrd = FourCC("strd");
inline constexpr uint32_t kIdDmlh = FourCC("dmlh");
inline constexpr uint32_t kIdIdx1 = FourCC("idx1");
inline constexpr uint32_t kIdVids = FourCC("vids");
inline constexpr uint32_t kIdAuds = FourCC("auds");
inline constexpr uint32_t kIdVideoDb = FourCC("00db");
inline constexpr uint32_t kIdVideoDc = FourCC("00dc");
inline constexpr uint32_t kIdAudio = FourCC("01wb");
inline constexpr uint32_t kIdUserData = FourCC("USR1");
inline constexpr uint32_t kFormAvi = FourCC("AVI ");
inline constexpr uint32_t kFormAvix = FourCC("AVIX");

inline constexpr uint32_t kReadWindowSize = 1 << 20;
inline constexpr uint32_t kMinReadWindowSize = 16 << 10;

inline bool IsVideoId(uint32_t id) {
  return id == kIdVideoDb || id == kIdVideoDc;
}

// Four printable characters, as every chunk id is.
inline bool LooksLikeId(uint32_t id) {
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<uint8_t>(id >> (8 * i));
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// Where playback stands: positions for walking mode, cursors for index mode, and the counters.
struct PlayPosition {
  uint32_t audio_position = 0;
  uint32_t video_position = 0;
  int32_t video_counter = 0;
  int32_t dummy_frames = 0;
  int32_t audio_counter = 0;
  uint32_t audio_bytes = 0;
  uint32_t chunk_position = 0;
  uint32_t audio_cursor = 0;
  uint32_t video_cursor = 0;
  uint32_t chunk_cursor = 0;
};

struct AVIDec::State {
  void* handle = nullptr;
  uint32_t form_type = 0;
  uint32_t current_stream_type = 0;
  AviMainHeader main_header{};
  AviStreamHeader video_header{};
  AviStreamHeader audio_header{};
  BitmapInfoHeader bitmap{};
  WaveFormat wave{};
  uint32_t extended_frames = 0;
  std::vector<MoviEntry> movi;
  VideoFormat video_format{};
  AudioFormat audio_format{};
  PlayPosition play;
  std::vector<AVIINDEX_ENTRY> index;
  uint32_t index_position = 0;
  uint32_t index_size = 0;
  bool index_loaded = false;  // an idx1 chunk was read, possibly with no entries
  bool has_private_header = false;
  std::array<uint8_t, kPrivateStreamHeaderSize> private_header{};

  bool parsed = false;  // false after Open(path, false)
  int64_t file_size = 0;
  int64_t walk_budget = 0;  // chunks the open-time walk may still visit
  // What the read-ahead window holds: window_length bytes of the file from window_position.
  int64_t window_position = 0;
  uint32_t window_length = 0;
};

}  // namespace trackette
