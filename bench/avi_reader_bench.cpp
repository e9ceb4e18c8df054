// Reading every video and audio chunk of a 60-second 720p MJPEG + IMA ADPCM recording through
// the AVI reader (index mode), against reading the same file with one sequential pass of large
// freads. The input is made once with the ffmpeg program in a temporary folder; its audio
// chunks are 8192-byte IMA ADPCM blocks of 16377 samples, one second each as in a recording.
// The reader is driven as a player drives it: video frames in order, and each second's audio
// chunk when the video reaches that second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "format/avi_dec.h"
#include "format/disk_file_io.h"

namespace trackette {
namespace {

class BenchInput {
 public:
  BenchInput() {
    m_dir =
        std::filesystem::temp_directory_path() / ("trackette-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_dir);
    m_file = m_dir / "drive-720p-60s.avi";
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
        "testsrc2=size=1280x720:rate=30 -f lavfi -i sine=sample_rate=16377 -t 60 -c:v mjpeg "
        "-q:v 4 -c:a adpcm_ima_wav -block_size 8192 '" +
        m_file.string() + "'";
    m_ok = std::system("command -v ffmpeg >/dev/null 2>&1") == 0 &&
           std::system(command.c_str()) == 0 && std::filesystem::exists(m_file);
  }
  ~BenchInput() {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  bool ok() const { return m_ok; }
  const std::filesystem::path& file() const { return m_file; }

 private:
  std::filesystem::path m_dir;
  std::filesystem::path m_file;
  bool m_ok = false;
};

const BenchInput& Input() {
  static BenchInput input;
  return input;
}

void BM_ReaderIndexMode(benchmark::State& state) {
  if (!Input().ok()) {
    state.SkipWithError("ffmpeg is not installed: no input file");
    return;
  }
  int64_t bytes = 0;
  // One reader and one record of each kind for the whole run, as the player keeps them.
  DiskFileIO io;
  AVIDec reader(&io);
  VideoChunkDesc* video = nullptr;
  AudioChunkDesc* audio = nullptr;
  for (auto _ : state) {
    if (reader.Open(Input().file(), true) != 0) {
      state.SkipWithError("cannot open the input");
      return;
    }
    const int fps = static_cast<int>(reader.GetFrameRate());
    bool audio_left = true;
    for (int frame = 0;; ++frame) {
      while (audio_left && reader.AudioCounter() * fps <= frame) {
        audio_left = reader.ReadAudio(&audio) == 0;
        if (audio_left) bytes += audio->size;
      }
      if (reader.ReadVideo(&video, 0) != 0) break;
      bytes += video->size;
    }
    while (reader.ReadAudio(&audio) == 0)
      bytes += audio->size;
    benchmark::DoNotOptimize(bytes);
  }
  reader.FreeVideo(video);
  reader.FreeAudio(audio);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReaderIndexMode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SequentialRead(benchmark::State& state) {
  if (!Input().ok()) {
    state.SkipWithError("ffmpeg is not installed: no input file");
    return;
  }
  std::vector<char> block(1 << 20);
  int64_t bytes = 0;
  for (auto _ : state) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(Input().file().c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
      state.SkipWithError("cannot open the input");
      return;
    }
    size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), file.get())) > 0)
      bytes += static_cast<int64_t>(n);
    benchmark::DoNotOptimize(block.data());
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace trackette
