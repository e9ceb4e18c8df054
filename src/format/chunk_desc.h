// What a reader hands out for one chunk: video and audio chunk descriptors and the raw chunk
// record, and the formats they carry.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace trackette {

class MediaDecoderInstance;

// Video codec ids.
enum : uint32_t {
  kVideoRgb15 = 3,
  kVideoRgb24 = 7,
  kVideoMjpeg = 16,
  kVideoH264 = 19,
};

struct VideoFormat {
  uint32_t codec_id = 0;  // 0 = none
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t line_length = 0;  // bytes per line for uncompressed ids, else 0
};
static_assert(sizeof(VideoFormat) == 16);

// Audio format ids: 1 8-bit mono, 2 8-bit stereo, 3 16-bit mono, 4 16-bit stereo.
struct AudioFormat {
  uint32_t format_id = 0;  // 0 = no audio
  uint32_t samples_per_second = 0;
};
static_assert(sizeof(AudioFormat) == 8);

// Room a reader keeps after an audio payload for a decoded user data block (12-byte head + data).
inline constexpr uint32_t kUserDataMaxLength = 498;
inline constexpr uint32_t kDecodedUserDataRoom = 12 + kUserDataMaxLength;

struct VideoChunkDesc {
  VideoFormat format;
  uint32_t size = 0;          // payload size
  uint8_t* buffer = nullptr;  // payload
  uint8_t* user_data = nullptr;
  uint32_t user_data_length = 0;
  int32_t file_index = 0;  // position in the recording list (set by the engine)
  MediaDecoderInstance* reader = nullptr;
  uint64_t pts_ns = 0;  // presentation time
  uint32_t frame_number = 0;
  uint32_t unused1 = 0;
  uint32_t flags = 0;  // 0x10 = key frame
  uint8_t zero = 0;
  std::atomic<int32_t> ref_count{0};
  void (*free_routine)(VideoChunkDesc*) = nullptr;
  uint32_t capacity = 0;  // bytes the payload buffer holds
};

// An audio chunk: this head, then the payload and the decoded user data block in one allocation.
struct AudioChunkDesc {
  AudioFormat format;
  uint32_t size = 0;  // payload size
  uint32_t unused1 = 0;
  uint8_t* payload = nullptr;  // right after the head in a record the reader allocates
  int32_t file_index = 0;
  uint8_t* user_data = nullptr;  // decoded block (u32 audio counter, u32 12, u32 L, L bytes)
  uint32_t user_data_length = 0;
  MediaDecoderInstance* reader = nullptr;
  uint64_t pts_ns = 0;
  uint32_t room = 0;  // bytes available at payload for payload plus user data block
  void (*free_routine)(AudioChunkDesc*) = nullptr;

  // Bytes this chunk occupies from its payload on.
  uint32_t Span() const { return size + user_data_length; }
};

struct RawChunk {
  uint32_t id = 0;  // the four id bytes read as a big-endian number
  uint32_t size = 0;
  uint8_t* buffer = nullptr;
  uint32_t capacity = 0;
};

// Allocation helpers. Records made here carry their own free routine.
VideoChunkDesc* AllocVideoChunk(uint32_t capacity);
// Grows the payload buffer of a record this module allocated; false when it cannot.
bool GrowVideoChunk(VideoChunkDesc* chunk, uint32_t capacity);
AudioChunkDesc* AllocAudioChunk(uint32_t room);
void FreeVideoChunk(VideoChunkDesc* chunk);
void FreeAudioChunk(AudioChunkDesc* chunk);
// Drops one reference; frees the record through its routine when it was the last.
void ReleaseVideoChunk(VideoChunkDesc* chunk);

struct VideoChunkDeleter {
  void operator()(VideoChunkDesc* c) const { ReleaseVideoChunk(c); }
};
struct AudioChunkDeleter {
  void operator()(AudioChunkDesc* c) const {
    if (c != nullptr && c->free_routine != nullptr) c->free_routine(c);
  }
};
using VideoChunkPtr = std::unique_ptr<VideoChunkDesc, VideoChunkDeleter>;
using AudioChunkPtr = std::unique_ptr<AudioChunkDesc, AudioChunkDeleter>;

}  // namespace trackette
