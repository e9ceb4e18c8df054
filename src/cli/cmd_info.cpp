// trackette-cli info: the container and stream facts of recordings, as text or one JSON object
// per file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "format/avi_dec.h"
#include "format/disk_file_io.h"

namespace trackette::cli {
namespace {

struct InfoFacts {
  std::string form;
  std::string codec = "none";
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t fps = 0;
  uint32_t frames = 0;
  double duration = 0;
  std::string audio_format = "none";
  uint32_t audio_format_id = 0;
  uint32_t sample_rate = 0;
  uint32_t channels = 0;
  size_t index_entries = 0;
  uint64_t video_chunks = 0;
  uint64_t audio_chunks = 0;
  uint64_t user_data_blocks = 0;
  uint64_t user_data_bytes = 0;
};

std::string FourCCText(uint32_t code) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<char>(code >> (8 * i));
    text[static_cast<size_t>(i)] = (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

const char* CodecName(uint32_t codec_id) {
  switch (codec_id) {
    case kVideoMjpeg:
      return "MJPEG";
    case kVideoH264:
      return "H264";
    case kVideoRgb15:
      return "RGB15";
    case kVideoRgb24:
      return "RGB24";
    default:
      return "none";
  }
}

// Opens the file and gathers its facts; false when it cannot be read as an AVI file.
bool GatherFacts(const char* path, InfoFacts* facts) {
  DiskFileIO io;
  AVIDec reader(&io);
  if (reader.Open(path, true) != 0) return false;
  facts->form = FourCCText(reader.FormType());
  if (const VideoFormat* video = reader.GetVideoFormat()) {
    facts->codec = CodecName(video->codec_id);
    facts->width = video->width;
    facts->height = video->height;
  } else if (const BitmapInfoHeader* bitmap = reader.BitmapHeader()) {
    facts->width = static_cast<uint32_t>(bitmap->width);
    facts->height = static_cast<uint32_t>(bitmap->height);
  }
  facts->fps = reader.GetFrameRate();
  facts->frames = reader.GetTotalFrames();
  if (facts->fps != 0) {
    facts->duration = static_cast<double>(facts->frames) / facts->fps;
  } else {
    facts->duration = static_cast<double>(reader.GetFrameDuration()) * facts->frames / 1e9;
  }
  if (const WaveFormat* wave = reader.GetWaveFormat();
      wave != nullptr && reader.AudioStreamHeader()->type != 0) {
    facts->audio_format = wave->format_tag == 17  ? "IMA ADPCM"
                          : wave->format_tag == 1 ? "PCM"
                                                  : "none";
    facts->sample_rate = wave->samples_per_sec;
    facts->channels = wave->channels;
  }
  if (const AudioFormat* audio = reader.GetAudioFormat()) facts->audio_format_id = audio->format_id;
  facts->index_entries = reader.Index().size();

  RawChunk* raw = nullptr;
  while (reader.ReadChunk(&raw) == 0) {
    if (raw->id == 0x30317762) {  // "01wb"
      ++facts->audio_chunks;
    } else {
      ++facts->video_chunks;
    }
  }
  reader.FreeChunk(raw);
  AudioChunkDesc* audio = nullptr;
  while (reader.ReadAudio(&audio) == 0) {
    if (audio->user_data_length > 12) {
      ++facts->user_data_blocks;
      facts->user_data_bytes += audio->user_data_length - 12;
    }
  }
  reader.FreeAudio(audio);
  return true;
}

nlohmann::json ToJson(const char* path, const InfoFacts& f) {
  return nlohmann::json{{"path", path},
                        {"form", f.form},
                        {"codec", f.codec},
                        {"width", f.width},
                        {"height", f.height},
                        {"fps", f.fps},
                        {"frames", f.frames},
                        {"duration", f.duration},
                        {"audio_format", f.audio_format},
                        {"audio_format_id", f.audio_format_id},
                        {"sample_rate", f.sample_rate},
                        {"channels", f.channels},
                        {"index_entries", f.index_entries},
                        {"video_chunks", f.video_chunks},
                        {"audio_chunks", f.audio_chunks},
                        {"user_data_blocks", f.user_data_blocks},
                        {"user_data_bytes", f.user_data_bytes}};
}

void PrintText(const char* path, const InfoFacts& f) {
  std::printf("%s\n", path);
  std::printf("  form:          %s\n", f.form.c_str());
  std::printf("  video:         %s %ux%u, %u fps, %u frames, %.2f s\n", f.codec.c_str(), f.width,
              f.height, f.fps, f.frames, f.duration);
  if (f.audio_format == "none") {
    std::printf("  audio:         none\n");
  } else {
    std::printf("  audio:         %s, %u Hz, %u channel%s (format id %u)\n", f.audio_format.c_str(),
                f.sample_rate, f.channels, f.channels == 1 ? "" : "s", f.audio_format_id);
  }
  std::printf("  index entries: %zu\n", f.index_entries);
  std::printf("  chunks:        %llu video, %llu audio\n",
              static_cast<unsigned long long>(f.video_chunks),
              static_cast<unsigned long long>(f.audio_chunks));
  std::printf("  user data:     %llu blocks, %llu bytes\n",
              static_cast<unsigned long long>(f.user_data_blocks),
              static_cast<unsigned long long>(f.user_data_bytes));
}

}  // namespace

int RunInfo(int argc, char** argv) {
  bool json = false;
  std::vector<const char*> files;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: trackette-cli info [--json] FILE...\n");
    return 2;
  }
  int status = 0;
  for (size_t n = 0; n < files.size(); ++n) {
    const char* path = files[n];
    InfoFacts facts;
    if (!GatherFacts(path, &facts)) {
      std::fprintf(stderr, "info: %s: not a readable AVI file\n", path);
      if (json) {
        std::printf(
            "%s\n",
            nlohmann::json{{"path", path}, {"error", "not a readable AVI file"}}.dump().c_str());
      }
      status = 1;
      continue;
    }
    if (json) {
      std::printf("%s\n", ToJson(path, facts).dump().c_str());
    } else {
      if (n > 0) std::printf("\n");
      PrintText(path, facts);
    }
  }
  return status;
}

}  // namespace trackette::cli
