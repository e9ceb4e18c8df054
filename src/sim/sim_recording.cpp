/*
 * Writes one simulated recording: a seeded drive profile drives both the synthesized sound and the
 * per-frame scene, each second goes out as fps MJPEG frames followed by one IMA ADPCM audio chunk,
 * and after the AVI is finished the GPS, G-sensor and IQ tracks made from the same profile are
 * appended as chunks. The recording header is built late because its size field needs the final
 * file size, and the returned SimRecording holds each block that was written.
 */
#include "sim/sim_recording.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "format/kv_layout.h"
#include "sim/drive_profile.h"
#include "sim/ima_adpcm_encoder.h"
#include "sim/recorder_avi_writer.h"
#include "sim/recorder_jpeg.h"
#include "sim/scene_renderer.h"
#include "sim/sensor_tracks.h"
#include "sim/sound_synth.h"

namespace trackette::sim {
namespace {

// Upper bound on seconds; with fps at most 60 it keeps seconds times fps at or below 216000, so
// the frame-count check cannot overflow 32 bits.
constexpr uint32_t kMaxSeconds = 3600;

// The year is stored as an offset from 2000: the default start {24, 5, 17, 8, 15, 0} prints as
// 2024/05/17 08:15:00.
std::string ClockText(const DateTimeStamp& s) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", 2000 + s[0], s[1], s[2], s[3],
                s[4], s[5]);
  return text;
}

// Fills the block with a text naming its second, then a byte pattern from the second and the
// position; for second 2, byte 20 is (14 + 20) & 0xFF = 34. A length shorter than the text keeps
// only its start.
std::vector<uint8_t> UserDataBytes(const SimUserData& block) {
  std::vector<uint8_t> bytes(block.length);
  char text[32];
  const int n = std::snprintf(text, sizeof text, "SIM USER DATA %u ", block.audio_chunk);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = i < static_cast<size_t>(n)
                   ? static_cast<uint8_t>(text[i])
                   : static_cast<uint8_t>((block.audio_chunk * 7 + i) & 0xFF);
  return bytes;
}

std::array<uint8_t, 136> PrivateHeader(const SimOptions& o) {
  std::array<uint8_t, 136> p{};
  p[2] = 'V';
  p[3] = 'K';
  std::memcpy(&p[kKVPrivateStartStampOffset], o.start.data(), 6);
  std::memcpy(&p[kKVPrivateGSensorLevelsOffset], o.gsensor_levels.data(), 3);
  p[kKVPrivateGroupKeyOffset] = o.group_key;
  return p;
}

// Looks only at the hour: 19:00 through 05:59 counts as night, so the default 08:15 start is day.
bool IsNight(const DateTimeStamp& start) {
  return start[3] >= 19 || start[3] < 6;
}

}  // namespace

bool IsTwoCameraSize(uint32_t width, uint32_t height) {
  return (width == 1280 && height == 480) || (width == 1440 && height == 240);
}

std::string CheckSimOptions(const SimOptions& o) {
  if (o.width < 16 || o.height < 16 || o.width > 4096 || o.height > 4096 || (o.width & 1) ||
      (o.height & 1))
    return "picture size must be even and between 16 and 4096";
  if (IsTwoCameraSize(o.width, o.height) && (o.width / 2) % 2 != 0)
    return "two-camera pictures need an even half width";
  if (o.fps < 1 || o.fps > 60) return "frame rate must be 1..60";
  if (o.seconds < 1 || o.seconds > kMaxSeconds) return "length must be 1..3600 seconds";
  // 3600 s at 30 fps gives 108000 frames and is refused; 1800 s at 30 fps gives 54000 and passes.
  if (o.seconds * o.fps > 65535) return "more than 65535 frames do not fit the 16-bit time keys";
  if (o.sample_rate < 1000 || o.sample_rate > 48000) return "sample rate must be 1000..48000";
  if (o.gps_status != 'A' && o.gps_status != 'B' && o.gps_status != 'C' && o.gps_status != 'V')
    return "GPS status must be A, B, C or V";
  if (o.quantiser < 1 || o.quantiser > 31) return "quantiser must be 1..31";
  if (o.version.size() > 4) return "version text has at most 4 characters";
  if (o.header_chunk_size > 4096) return "header chunk size must be at most 4096";
  if (o.resolution_code < -1 || o.resolution_code > 255) return "resolution code must be 0..255";
  if (o.size_mib < -1 || o.size_mib > 65535) return "size must be 0..65535 MiB";
  // Each block must fall on a second the recording has; with 3 seconds, audio_chunk 3 fails.
  for (const SimUserData& u : o.user_data)
    if (u.audio_chunk >= o.seconds) return "user data after a second the recording does not have";
  return "";
}

std::vector<int16_t> SimSound(const SimOptions& options) {
  const DriveProfile drive(options.seconds, options.seed);
  return SynthesizeSound(drive, options.seconds, options.sample_rate, options.seed);
}

bool WriteSimRecording(const SimOptions& o, const std::filesystem::path& path, SimRecording* result,
                       std::string* error) {
  std::string problem = CheckSimOptions(o);
  bool created = false;
  // The file is removed only once the AVI writer has created it, so a failed check or encoder open
  // leaves any existing file at path untouched.
  auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = what;
    std::error_code ignored;
    if (created) std::filesystem::remove(path, ignored);
    return false;
  };
  if (!problem.empty()) return fail(problem);

  const DriveProfile drive(o.seconds, o.seed);
  const std::vector<int16_t> sound = SynthesizeSound(drive, o.seconds, o.sample_rate, o.seed);
  const bool two_cameras = IsTwoCameraSize(o.width, o.height);
  const bool night = IsNight(o.start);

  SimRecording rec;
  rec.private_header = PrivateHeader(o);

  RecorderStreamInfo info;
  info.width = o.width;
  info.height = o.height;
  info.fps = o.fps;
  info.sample_rate = o.sample_rate;
  info.audio_block_align = kImaBlockAlign;
  info.private_header = rec.private_header;

  RecorderJpegEncoder jpeg;
  if (!jpeg.Open(static_cast<int>(o.width), static_cast<int>(o.height), o.quantiser))
    return fail("cannot open the MJPEG encoder");
  RecorderAviWriter avi;
  if (!avi.Open(path, info)) return fail(avi.error());
  created = true;

  ImaAdpcmEncoder adpcm(kImaBlockAlign);
  YuvPicture picture;
  picture.Allocate(static_cast<int>(o.width), static_cast<int>(o.height));
  std::vector<uint8_t> frame_bytes;
  std::vector<uint8_t> audio;
  const std::vector<uint8_t> no_user_data;

  // Each audio chunk follows exactly the fps video chunks of its own second.
  for (uint32_t second = 0; second < o.seconds; ++second) {
    const std::string clock = ClockText(AddSeconds(o.start, second));
    for (uint32_t f = 0; f < o.fps; ++f) {
      const uint32_t frame = second * o.fps + f;
      const double t = static_cast<double>(frame) / o.fps;
      const DriveSample& s = drive.At(t);
      SceneState state;
      state.frame = frame;
      state.clock_text = clock;
      state.speed_kmh = s.speed_kmh;
      state.distance_m = drive.DistanceAt(t);
      state.yaw_rate_dps = s.yaw_rate_dps;
      state.course_deg = s.course_deg;
      state.night = night;
      state.two_cameras = two_cameras;
      const double luma = RenderScene(state, &picture);
      if (!jpeg.Encode(picture, &frame_bytes)) return fail("MJPEG encoding failed");
      if (!avi.AddVideo(frame_bytes)) return fail(avi.error());
      rec.iq.push_back(MakeIqRecord(frame, luma, night));
    }
    audio.clear();
    // Second n takes samples n×rate up to (n+1)×rate; the sound holds seconds×rate samples, so
    // every slice is in range.
    adpcm.Encode(std::span<const int16_t>(sound).subspan(
                     static_cast<size_t>(second) * o.sample_rate, o.sample_rate),
                 &audio);
    // Overwritten each second, so it ends as the size of the last chunk.
    rec.audio_chunk_size = static_cast<uint32_t>(audio.size());
    // Only the first block naming a second is written; later blocks for the same second are
    // ignored.
    const auto block = std::find_if(o.user_data.begin(), o.user_data.end(),
                                    [&](const SimUserData& u) { return u.audio_chunk == second; });
    if (!avi.AddAudio(audio, block == o.user_data.end() ? no_user_data : UserDataBytes(*block)))
      return fail(avi.error());
  }
  rec.frames = avi.video_frames();
  // With zero_total_frames the headers declare 0 frames and the recording header is marked
  // damaged.
  const uint32_t declared_frames = o.zero_total_frames ? 0 : rec.frames;
  if (!avi.FinishAvi(o.write_index, declared_frames)) return fail(avi.error());
  rec.avi_size = avi.position();

  rec.gps = MakeGpsTrack(drive, o.seconds, o.fps, o.gps_status, o.start);
  // The levels go into the header before the track is made because MakeGSensorTrack receives that
  // header; data_size comes from the resulting track.
  rec.gsensor_header.x_level = o.gsensor_levels[0];
  rec.gsensor_header.y_level = o.gsensor_levels[1];
  rec.gsensor_header.z_level = o.gsensor_levels[2];
  rec.gsensor = MakeGSensorTrack(drive, o.seconds, o.fps, o.seed, rec.gsensor_header);
  rec.gsensor_header.data_size = static_cast<uint32_t>(rec.gsensor.size() * sizeof(GSensorSample));
  std::memcpy(rec.iq_header.tag, "KVIQ", 4);
  rec.iq_header.length = static_cast<uint32_t>(rec.iq.size() * sizeof(IqRecord));

  const uint64_t gps_bytes = rec.gps.size() * sizeof(GpsRecord);
  // Counts each appended chunk as an 8-byte head plus its payload, the header chunk only when it
  // is written.
  const uint64_t appended = (o.write_header_chunk ? 8 + o.header_chunk_size : 0) + 8 + gps_bytes +
                            8 + sizeof(GSensorHeader) + 8 + rec.gsensor_header.data_size + 8 +
                            sizeof(IqHeader) + 8 + rec.iq_header.length;
  rec.file_size = rec.avi_size + appended;

  // Built after file_size because its size field is derived from it, and before the chunks because
  // kvh1 carries it.
  RecordingHeader& h = rec.header;
  std::memset(&h, 0, sizeof h);
  // Version bytes past the text stay zero from the memset.
  std::memcpy(h.version, o.version.data(), o.version.size());
  h.resolution = o.resolution_code >= 0 ? static_cast<uint8_t>(o.resolution_code)
                                        : ResolutionCode(o.width, o.height);
  h.fps = static_cast<uint8_t>(o.fps);
  std::memcpy(h.start, o.start.data(), 6);
  // Rounds up to whole MiB and caps at 65535: 5,000,000 bytes gives 5, 5,242,881 gives 6.
  h.size_mib = static_cast<uint16_t>(
      o.size_mib >= 0 ? o.size_mib : std::min<uint64_t>(65535, (rec.file_size + 0xFFFFF) >> 20));
  h.damaged = declared_frames == 0 ? 1 : 0;
  h.group_key = o.group_key;
  h.total_frames = declared_frames;

  if (o.write_header_chunk) {
    // The payload is exactly header_chunk_size bytes: the header is cut short below its size and
    // zero-padded above it.
    std::vector<uint8_t> payload(o.header_chunk_size, 0);
    std::memcpy(payload.data(), &h, std::min<size_t>(payload.size(), sizeof h));
    if (!avi.AppendChunk("kvh1", payload.data(), o.header_chunk_size)) return fail(avi.error());
  }
  if (!avi.AppendChunk("gps1", rec.gps.data(), static_cast<uint32_t>(gps_bytes)) ||
      !avi.AppendChunk("gsrh", &rec.gsensor_header, sizeof(GSensorHeader)) ||
      !avi.AppendChunk("gsr1", rec.gsensor.data(), rec.gsensor_header.data_size) ||
      !avi.AppendChunk("iqdh", &rec.iq_header, sizeof(IqHeader)) ||
      !avi.AppendChunk("iqd1", rec.iq.data(), rec.iq_header.length) || !avi.Close())
    return fail(avi.error());
  // The result is filled only after every write and Close have succeeded.
  if (result != nullptr) *result = std::move(rec);
  return true;
}

}  // namespace trackette::sim
