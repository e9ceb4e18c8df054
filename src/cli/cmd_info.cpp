// trackette-cli info: the container and stream facts of recordings, as text or one JSON object
// per file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "cli/json_output.h"
#include "common/date_time.h"
#include "format/avi_dec.h"
#include "format/disk_file_io.h"
#include "format/recording_meta.h"

namespace trackette::cli {
namespace {

// GatherFacts fills these facts, and PrintText or ToJson prints them. A missing stream leaves its
// fields at the defaults shown, "none" and zero, and both outputs print those defaults as they
// are.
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

// Byte 0 (the lowest) becomes the first character, and any byte outside printable ASCII becomes
// '?'. For example, 0x41424344 gives "DCBA".
std::string FourCCText(uint32_t code) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<char>(code >> (8 * i));
    text[static_cast<size_t>(i)] = (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

// Any codec id not listed gives "none", the same text as when there is no video format at all.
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
  // Width and height come from the video format when the reader has one. Otherwise they come from
  // the bitmap header, cast from its signed fields, and the codec stays "none".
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
  // With a frame rate, duration is frames divided by fps: 1800 frames at 30 fps give 60 s. Without
  // one, the frame duration is multiplied by the frame count and divided by 1e9, which treats it
  // as nanoseconds. For example, 33,333,333 × 1800 / 1e9 ≈ 60 s.
  if (facts->fps != 0) {
    facts->duration = static_cast<double>(facts->frames) / facts->fps;
  } else {
    facts->duration = static_cast<double>(reader.GetFrameDuration()) * facts->frames / 1e9;
  }
  // Audio facts are taken only when there is a wave format and the audio stream header has a
  // nonzero type. Format tag 17 is shown as IMA ADPCM and tag 1 as PCM. Any other tag is "none",
  // although the rate and channels are still stored.
  if (const WaveFormat* wave = reader.GetWaveFormat();
      wave != nullptr && reader.AudioStreamHeader()->type != 0) {
    facts->audio_format = wave->format_tag == 17  ? "IMA ADPCM"
                          : wave->format_tag == 1 ? "PCM"
                                                  : "none";
    facts->sample_rate = wave->samples_per_sec;
    facts->channels = wave->channels;
  }
  // The format id is read from its own structure, apart from the wave format, so it can be nonzero
  // even when the audio format reads "none".
  if (const AudioFormat* audio = reader.GetAudioFormat()) facts->audio_format_id = audio->format_id;
  facts->index_entries = reader.Index().size();

  RawChunk* raw = nullptr;
  // Every chunk is read once until ReadChunk returns nonzero. Chunks whose id matches the "01wb"
  // value count as audio, and all others count as video. The one RawChunk pointer is reused and
  // freed once after the loop.
  while (reader.ReadChunk(&raw) == 0) {
    if (raw->id == 0x30317762) {  // "01wb"
      ++facts->audio_chunks;
    } else {
      ++facts->video_chunks;
    }
  }
  reader.FreeChunk(raw);
  AudioChunkDesc* audio = nullptr;
  // This second pass reads the audio blocks. Only blocks longer than 12 bytes of user data count,
  // and the first 12 bytes of each are left out. A block of 40 bytes adds 1 block and 28 bytes.
  while (reader.ReadAudio(&audio) == 0) {
    if (audio->user_data_length > 12) {
      ++facts->user_data_blocks;
      facts->user_data_bytes += audio->user_data_length - 12;
    }
  }
  reader.FreeAudio(audio);
  return true;
}

// The JSON object carries the path and every field of InfoFacts, under keys named as the fields
// are.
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

nlohmann::json HeaderJson(const RecordingHeader& h) {
  // The 4 version bytes are copied and then cut at the first NUL by c_str(). For example, "AB\0\0"
  // becomes "AB".
  return nlohmann::json{{"version", std::string(h.version, h.version + 4).c_str()},
                        {"resolution_code", h.resolution},
                        {"slot", h.slot},
                        {"fps", h.fps},
                        {"start", FormatStamp(h.start)},
                        {"size_mib", h.size_mib},
                        {"lock_flags", h.lock_flags},
                        {"damaged", h.damaged},
                        {"group_key", h.group_key},
                        {"total_frames", h.total_frames}};
}

void AddRecorderJson(const RecordingMeta& meta, nlohmann::json* j) {
  (*j)["header"] = meta.header ? HeaderJson(*meta.header) : nlohmann::json(nullptr);
  (*j)["header_size"] = meta.header_size;
  nlohmann::json gps = nlohmann::json::array();
  for (const _GpsValEntry& e : meta.gps) {
    gps.push_back({{"time_key", e.time_key},
                   {"valid", e.valid},
                   {"lat", e.latitude},
                   {"lon", e.longitude},
                   {"speed", e.speed},
                   {"course", e.course}});
  }
  (*j)["gps"] = std::move(gps);
  const GSensorHeader& g = meta.gsensor_header;
  (*j)["gsensor_levels"] = {g.x_level, g.y_level, g.z_level};
  nlohmann::json gsensor = nlohmann::json::array();
  for (const GSensorSample& s : meta.gsensor) {
    gsensor.push_back({{"key", s.time_key},
                       {"x", ScaleGSensor(s.x, g.x_level)},
                       {"y", ScaleGSensor(s.y, g.y_level)},
                       {"z", ScaleGSensor(s.z, g.z_level)}});
  }
  (*j)["gsensor"] = std::move(gsensor);
  nlohmann::json iq = nlohmann::json::array();
  // Each image-quality record is output with keys that copy the field names of pack_iq_info2.
  for (const pack_iq_info2& r : meta.iq) {
    iq.push_back({{"video_idx", r.video_idx},
                  {"IQEvRank", r.IQEvRank},
                  {"IQGlobeGain", r.IQGlobeGain},
                  {"IQRealRawY", r.IQRealRawY},
                  {"IQNightVisionRealRawY", r.IQNightVisionRealRawY},
                  {"IQgB", r.IQgB},
                  {"IQgG", r.IQgG},
                  {"IQgR", r.IQgR},
                  {"Reserve1", r.Reserve1},
                  {"Reserve2", r.Reserve2}});
  }
  (*j)["iq"] = std::move(iq);
}

// One line per fix: the frame key, valid or not, the coordinates to 6 decimals, the speed in km/h
// and the course. The "last " label is padded so that it lines up with "first".
void PrintFix(const char* label, const _GpsValEntry& e) {
  std::printf("  %s frame %u, %s %.6f %.6f, %.1f km/h, course %.0f\n", label, e.time_key,
              e.valid != 0 ? "valid" : "no fix", e.latitude, e.longitude, e.speed, e.course);
}

void PrintRecorderText(const RecordingMeta& meta) {
  // A header size of zero means no recording header at all. Any other size without a parsed header
  // is printed as an old, short header.
  if (!meta.header) {
    std::printf("  recorder:      %s\n",
                meta.header_size == 0 ? "no recording header" : "old (short) recording header");
  } else {
    const RecordingHeader& h = *meta.header;
    // The recording is reported as locked when either of the bits in the mask 0x0A is set in
    // lock_flags.
    const bool locked = (h.lock_flags & 0x0A) != 0;
    std::printf("  recorder:      start %s, group key %u, %u fps, %u frames, %u MiB%s%s\n",
                FormatStamp(h.start).c_str(), h.group_key, h.fps, h.total_frames, h.size_mib,
                locked ? ", locked" : "", h.damaged != 0 ? ", damaged" : "");
  }
  // Counts the fixes whose valid field is nonzero, printed next to the total number of fixes.
  size_t valid = 0;
  for (const _GpsValEntry& e : meta.gps)
    valid += e.valid != 0 ? 1 : 0;
  std::printf("  gps:           %zu fixes (%zu valid)\n", meta.gps.size(), valid);
  if (!meta.gps.empty()) {
    PrintFix("first", meta.gps.front());
    PrintFix("last ", meta.gps.back());
  }
  const GSensorHeader& g = meta.gsensor_header;
  std::printf("  g-sensor:      %zu samples, levels %u %u %u\n", meta.gsensor.size(), g.x_level,
              g.y_level, g.z_level);
  std::printf("  image quality: %zu records\n", meta.iq.size());
}

void PrintText(const char* path, const InfoFacts& f) {
  std::printf("%s\n", path);
  std::printf("  form:          %s\n", f.form.c_str());
  std::printf("  video:         %s %ux%u, %u fps, %u frames, %.2f s\n", f.codec.c_str(), f.width,
              f.height, f.fps, f.frames, f.duration);
  // Audio with an unrecognised format tag is printed as "none", the same as no audio stream.
  if (f.audio_format == "none") {
    std::printf("  audio:         none\n");
  } else {
    std::printf("  audio:         %s, %u Hz, %u channel%s (format id %u)\n", f.audio_format.c_str(),
                f.sample_rate, f.channels, f.channels == 1 ? "" : "s", f.audio_format_id);
  }
  std::printf("  index entries: %zu\n", f.index_entries);
  // The 64-bit counters are cast to unsigned long long so that they match %llu on every platform.
  std::printf("  chunks:        %llu video, %llu audio\n",
              static_cast<unsigned long long>(f.video_chunks),
              static_cast<unsigned long long>(f.audio_chunks));
  std::printf("  user data:     %llu blocks, %llu bytes\n",
              static_cast<unsigned long long>(f.user_data_blocks),
              static_cast<unsigned long long>(f.user_data_bytes));
}

struct InfoArgs {
  bool json = false;
  std::vector<std::string> files;
};

// Exits with 2 when no file is named. Otherwise every file is tried, and the status becomes 1 if
// any file could not be read as an AVI file.
int Info(const InfoArgs& args) {
  const bool json = args.json;
  if (args.files.empty()) {
    std::fprintf(stderr, "usage: trackette-cli info [--json] FILE...\n");
    return 2;
  }
  // The c_str() pointers stay valid because args.files is not changed during the call.
  std::vector<const char*> files;
  for (const std::string& f : args.files)
    files.push_back(f.c_str());
  int status = 0;
  for (size_t n = 0; n < files.size(); ++n) {
    const char* path = files[n];
    InfoFacts facts;
    if (!GatherFacts(path, &facts)) {
      // The error always goes to stderr. With --json an error object is also printed, so every
      // named file gives one JSON object, in order.
      std::fprintf(stderr, "info: %s: not a readable AVI file\n", path);
      if (json) {
        PrintJson(nlohmann::json{{"path", path}, {"error", "not a readable AVI file"}});
      }
      status = 1;
      continue;
    }
    RecordingMeta meta;
    std::string error;
    // Its return value is not checked. The container facts were already gathered, and the recorder
    // part is printed from whatever meta holds.
    LoadRecordingMeta(path, &meta, &error);
    if (json) {
      nlohmann::json j = ToJson(path, facts);
      AddRecorderJson(meta, &j);
      PrintJson(j);
    } else {
      // In text mode the files are separated by one blank line, with none before the first.
      if (n > 0) std::printf("\n");
      PrintText(path, facts);
      PrintRecorderText(meta);
    }
  }
  return status;
}

}  // namespace

void RegisterInfoCommand(CLI::App& program, CommandAction* action) {
  auto args = std::make_shared<InfoArgs>();
  CLI::App* command = AddCommand(program, "info",
                                 "Container, stream and recorder facts of recordings: GPS, "
                                 "G-sensor and image quality",
                                 "info --json REC0001.avi");
  AddJsonOption(command, &args->json);
  command->add_option("FILE", args->files, "the recordings (AVI files)");
  SetAction(command, action, args, &Info);
}

}  // namespace trackette::cli
