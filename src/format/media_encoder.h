// The encoder interface of the AVI writer.
#pragma once

#include <cstdint>
#include <filesystem>

#include "format/chunk_desc.h"

namespace trackette {

// Handler code for the stream header, compression code for the bitmap header, bytes per pixel.
struct VideoCodecInfo {
  uint32_t handler = 0;
  uint32_t compression = 0;
  uint32_t bytes_per_pixel = 0;
};

class MediaEncoderInstance {
 public:
  virtual ~MediaEncoderInstance() = default;
  // 0 on success, 1 on failure.
  virtual int Open(const std::filesystem::path& path, const VideoFormat* video_format,
                   const VideoCodecInfo* video_codec, uint32_t fps,
                   const AudioFormat* audio_format) = 0;
  virtual int WriteVideo(const VideoChunkDesc* frame) = 0;  // 0 or -1
  virtual int WriteAudio(const AudioChunkDesc* frame) = 0;  // 0 or -1
  virtual int Finish() = 0;
  virtual int Close() = 0;
  virtual int IsOpen() = 0;
};

}  // namespace trackette
