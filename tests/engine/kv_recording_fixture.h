// Small recordings as the recorder leaves them on a PC, written with the AVI writer and the KV
// codec: numbered pictures, one second of sound per audio chunk with optional user data, and the
// header, GPS, G-sensor and image-quality chunks after the AVI.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/byte_order.h"
#include "format/appended_chunks.h"
#include "format/kv_avi_codec.h"
#include "format/recording_model.h"

namespace trackette::test {

// By default the spec gives 30 frames of 64 by 48 at 30 fps with a full header and no GPS,
// G-sensor, image-quality or user-data chunks.
struct RecordingSpec {
  // kFull writes the whole header through WriteHeader, kShort writes only its first 20 bytes as a
  // "kvh1" chunk, and kMissing writes no header.
  enum class Header { kFull, kMissing, kShort };
  Header header = Header::kFull;
  uint8_t start[6] = {24, 5, 17, 8, 30, 0};  // 2024-05-17 08:30:00
  uint8_t group_key = 1;
  uint8_t group_key_high = 0;  // header byte 29
  uint8_t resolution = 1;
  uint32_t width = 64;
  uint32_t height = 48;
  uint32_t fps = 30;
  int frames = 30;
  std::vector<GpsRecord> gps;
  // When set, a G-sensor chunk is written even if there are no samples.
  std::optional<GSensorHeader> gsensor_levels;
  std::vector<GSensorSample> gsensor;
  std::vector<IqRecord> iq;
  // Keyed by second index, which is also the index of the audio chunk.
  std::map<int, std::string> user_data;  // text of the block after the audio chunk of a second
};

// 16,160 samples of 2 bytes each make 32,320 bytes.
inline constexpr uint32_t kSecondOfSound = 32320;  // 16-bit mono at 16,160 Hz

// The picture of frame i: its index in the first four bytes, then a fixed pattern.
inline std::vector<uint8_t> FixturePicture(int frame) {
  // Sizes cycle through seven lengths, 400 to 424 bytes; frame 9, for example, gets 400 + 2 * 4 =
  // 408. Each byte is i * 13 + 5 cut to 8 bits before the frame index overwrites the first four
  // bytes, little-endian.
  std::vector<uint8_t> p(400 + static_cast<size_t>(frame % 7) * 4);
  for (size_t i = 0; i < p.size(); ++i)
    p[i] = static_cast<uint8_t>(i * 13 + 5);
  StoreLE32(p.data(), static_cast<uint32_t>(frame));
  return p;
}

// The version is "0400", the size 1 MiB, and the total frame count is the spec's frame count; the
// other fields stay zero.
inline RecordingHeader FixtureHeader(const RecordingSpec& spec) {
  RecordingHeader h{};
  std::memcpy(h.version, "0400", 4);
  h.resolution = spec.resolution;
  h.fps = static_cast<uint8_t>(spec.fps);
  std::memcpy(h.start, spec.start, 6);
  h.size_mib = 1;
  h.group_key = spec.group_key;
  h.group_key_high = spec.group_key_high;
  h.total_frames = static_cast<uint32_t>(spec.frames);
  return h;
}

// For each second, writes that second's pictures and then one audio chunk. After Finish it appends
// the GPS, G-sensor, image-quality and header chunks in that order and closes the file. A failed
// ASSERT returns from this function early, so callers see the failure only through gtest.
inline void WriteKvRecording(const std::filesystem::path& path, const RecordingSpec& spec) {
  const VideoFormat video{kVideoMjpeg, spec.width, spec.height, 0};
  const VideoCodecInfo codec_info{FourCC("MJPG"), FourCC("MJPG"), 3};
  const AudioFormat audio{3, 16160};
  KVAVICodec codec;
  ASSERT_EQ(codec.Writer().Open(path, &video, &codec_info, spec.fps, &audio), 0);
  std::vector<uint8_t> sound(kSecondOfSound, 0);
  // Rounds up: 15 frames at 30 fps make 1 second, and 31 make 2.
  const int seconds = (spec.frames + static_cast<int>(spec.fps) - 1) / static_cast<int>(spec.fps);
  for (int s = 0; s < seconds; ++s) {
    // Frames s * fps up to the lesser of the frame count and (s + 1) * fps, so the last second may
    // hold fewer pictures.
    for (int f = s * static_cast<int>(spec.fps);
         f < std::min(spec.frames, (s + 1) * static_cast<int>(spec.fps)); ++f) {
      std::vector<uint8_t> picture = FixturePicture(f);
      const uint32_t size = static_cast<uint32_t>(picture.size());
      // The buffer is 4 bytes longer than the picture: size stays the picture length, while
      // capacity counts the extra bytes.
      picture.resize(size + 4);
      VideoChunkDesc frame;
      frame.buffer = picture.data();
      frame.size = size;
      frame.capacity = static_cast<uint32_t>(picture.size());
      ASSERT_EQ(codec.Writer().WriteVideo(&frame), 0);
    }
    AudioChunkDesc chunk;
    chunk.payload = sound.data();
    chunk.size = kSecondOfSound;
    std::vector<uint8_t> block;
    if (auto it = spec.user_data.find(s); it != spec.user_data.end()) {
      // The block is "USR1", a little-endian 16-bit text length and then the text, so "hi" makes 8
      // bytes. The block lives until WriteAudio within this second.
      block = {'U', 'S', 'R', '1', 0, 0};
      StoreLE16(block.data() + 4, static_cast<uint16_t>(it->second.size()));
      block.insert(block.end(), it->second.begin(), it->second.end());
      chunk.user_data = block.data();
      chunk.user_data_length = static_cast<uint32_t>(block.size());
    }
    ASSERT_EQ(codec.Writer().WriteAudio(&chunk), 0);
  }
  ASSERT_EQ(codec.Finish(), 0);
  if (!spec.gps.empty()) {
    ASSERT_EQ(
        codec.WriteGps(spec.gps.data(), static_cast<uint32_t>(spec.gps.size() * sizeof(GpsRecord))),
        0);
  }
  if (!spec.gsensor.empty() || spec.gsensor_levels) {
    // The spec's levels, or a zeroed header, have their data size replaced by the byte size of the
    // samples.
    GSensorHeader levels = spec.gsensor_levels.value_or(GSensorHeader{});
    levels.data_size = static_cast<uint32_t>(spec.gsensor.size() * sizeof(GSensorSample));
    ASSERT_EQ(codec.WriteGSensor(spec.gsensor.data(), levels.data_size, &levels), 0);
  }
  if (!spec.iq.empty()) {
    const uint32_t length = static_cast<uint32_t>(spec.iq.size() * sizeof(IqRecord));
    IqHeader iq_header{{'K', 'V', 'I', 'Q'}, length, {}};
    ASSERT_EQ(codec.WriteIq(spec.iq.data(), length, &iq_header), 0);
  }
  const RecordingHeader header = FixtureHeader(spec);
  if (spec.header == RecordingSpec::Header::kFull) {
    // The first 36 bytes of the header go to WriteHeader as nine 32-bit words.
    uint32_t values[9];
    std::memcpy(values, &header, sizeof values);
    ASSERT_EQ(codec.WriteHeader(values), 0);
  } else if (spec.header == RecordingSpec::Header::kShort) {
    ASSERT_EQ(WriteAppendedChunk(codec.Writer().IO(), FourCC("kvh1"), &header, 20), 0);
  }
  ASSERT_EQ(codec.Writer().Close(), 0);
}

// A GPS record with status, ddmm.mmmm-style coordinates (whole part and four fraction digits)
// and a speed with one fraction digit.
inline GpsRecord MakeGps(uint16_t key, char status, uint16_t lat_whole, uint16_t lat_fraction,
                         uint16_t lon_whole, uint16_t lon_fraction, uint16_t speed_whole,
                         uint8_t speed_fraction) {
  // Hemispheres are fixed at N and E and the course at 90. A latitude of 2501 with fraction 5000
  // and four digits stands for 2501.5000.
  GpsRecord r{};
  r.time_key = key;
  r.status = status;
  r.lat_whole = lat_whole;
  r.lat_fraction = lat_fraction;
  r.lat_digits = 4;
  r.lat_hemisphere = 'N';
  r.lon_whole = lon_whole;
  r.lon_fraction = lon_fraction;
  r.lon_digits = 4;
  r.lon_hemisphere = 'E';
  r.speed_whole = speed_whole;
  r.speed_fraction = speed_fraction;
  r.speed_digits = 1;
  r.course = 90;
  return r;
}

}  // namespace trackette::test
