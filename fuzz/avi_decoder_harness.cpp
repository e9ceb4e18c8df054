#include "avi_decoder_harness.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "format/avi_dec.h"
#include "format/memory_file_io.h"

namespace trackette {
namespace {

// Far more reads than any input this size could hold chunks for; a reader that keeps
// delivering beyond it is stuck.
constexpr int kMaxReads = 1 << 20;

}  // namespace

AviHarnessResult RunAviDecoderHarness(const uint8_t* data, size_t size) {
  AviHarnessResult result;
  MemoryFileIO io(data, size);
  AVIDec reader(&io);

  // The header-only open never walks, and reads on it deliver nothing.
  if (reader.Open("fuzz-input", false) == 0) {
    VideoChunkDesc* none = nullptr;
    if (reader.ReadVideo(&none, 0) == 0) __builtin_trap();
    reader.FreeVideo(none);
  }
  if (reader.Open("fuzz-input", true) != 0) return result;
  result.opened = true;
  reader.GetVideoFormat();
  reader.GetAudioFormat();
  reader.GetWaveFormat();
  reader.GetFrameRate();
  reader.GetFrameDuration();

  VideoChunkDesc* video = nullptr;
  while (result.video_frames < kMaxReads && reader.ReadVideo(&video, 0) == 0) {
    ++result.video_frames;
    // The record always holds its payload.
    if (video->capacity < video->size) __builtin_trap();
    if (video->size > 0) {
      volatile uint8_t sink = video->buffer[video->size - 1];
      (void)sink;
    }
  }
  AudioChunkDesc* audio = nullptr;
  while (result.audio_chunks < kMaxReads && reader.ReadAudio(&audio) == 0) {
    ++result.audio_chunks;
    if (uint64_t{audio->size} + audio->user_data_length > audio->room) __builtin_trap();
    if (audio->user_data_length > 0) {
      volatile uint8_t sink = audio->user_data[audio->user_data_length - 1];
      (void)sink;
    }
  }
  RawChunk* raw = nullptr;
  while (result.raw_chunks < kMaxReads && reader.ReadChunk(&raw) == 0) {
    ++result.raw_chunks;
    if (raw->capacity < raw->size) __builtin_trap();
  }

  const int64_t total = reader.GetTotalFrames();
  for (int64_t frame : {int64_t{0}, total / 2, total - 1, total + 5}) {
    reader.SeekVideo(static_cast<int>(std::min<int64_t>(frame, INT32_MAX)));
    reader.ReadVideo(&video, 1);
    reader.SkipVideo(2);
    reader.ReadAudio(&audio);
    reader.SkipAudio();
    reader.ReadChunk(&raw);
    reader.GetVideoTime();
  }
  // A caller's record that is too small must be refused, not overrun.
  std::array<uint8_t, 16> small{};
  VideoChunkDesc foreign;
  foreign.buffer = small.data();
  foreign.capacity = small.size();
  reader.SeekVideo(0);
  reader.ReadVideoInto(&foreign, 0);

  std::vector<UserDataIndexEntry> index;
  std::vector<uint8_t> blocks;
  if (reader.ReadUserData(&index, &blocks) == 0)
    result.user_data_blocks = static_cast<int>(index.size());

  reader.FreeVideo(video);
  reader.FreeAudio(audio);
  reader.FreeChunk(raw);
  reader.Close();
  return result;
}

}  // namespace trackette
