// Throughput of the AVI writer for a backup-like stream: 100 KB pictures and one second of PCM
// sound per 30 frames, written to a file in the temp folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "format/avi_enc.h"
#include "format/disk_file_io.h"

namespace trackette {
namespace {

void BM_AviEncWriteSecond(benchmark::State& state) {
  const auto path = std::filesystem::temp_directory_path() / "trackette-avi-enc-bench.avi";
  const auto frame_size = static_cast<uint32_t>(state.range(0));
  std::vector<uint8_t> picture(frame_size + 3, 0x5A);
  std::vector<uint8_t> sound(32320, 0);
  VideoChunkDesc video;
  video.buffer = picture.data();
  video.size = frame_size;
  video.capacity = static_cast<uint32_t>(picture.size());
  AudioChunkDesc audio;
  audio.payload = sound.data();
  audio.size = static_cast<uint32_t>(sound.size());

  const VideoFormat video_format{kVideoMjpeg, 1280, 720, 0};
  const VideoCodecInfo codec{0x47504A4D, 0x47504A4D, 3};  // "MJPG"
  const AudioFormat audio_format{3, 16160};
  DiskFileIO io;
  AVIEnc writer(&io);
  writer.Open(path, &video_format, &codec, 30, &audio_format);
  for (auto _ : state) {
    for (int i = 0; i < 30; ++i)
      writer.WriteVideo(&video);
    writer.WriteAudio(&audio);
  }
  writer.Finish();
  writer.Close();
  state.SetBytesProcessed(state.iterations() * (30 * int64_t{frame_size} + 32320));
  std::filesystem::remove(path);
}
BENCHMARK(BM_AviEncWriteSecond)->Arg(100 * 1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trackette
