#include "avi_decoder_harness.h"

#include <array>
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
    if (video->size > 0 && video->capacity >= video->size) {
      volatile uint8_t sink = video->buffer[video->size - 1];
      (void)sink;
    }
  }
  AudioChunkDesc* audio = nullptr;
  while (result.audio_chunks < kMaxReads && reader.ReadAudio(&audio) == 0) {
    ++result.audio_chunks;
    if (audio->user_data_length > 0) {
      volatile uint8_t sink = audio->user_data[audio->user_data_length - 1];
      (void)sink;
    }
  }
  RawChunk* raw = nullptr;
  while (result.raw_chunks < kMaxReads && reader.ReadChunk(&raw) == 0)
    ++result.raw_chunks;

  const int total = static_cast<int>(reader.GetTotalFrames());
  for (int frame : {0, total / 2, total - 1, total + 5}) {
    reader.SeekVideo(frame);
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
