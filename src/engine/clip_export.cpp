/*
 * Exports a time span of the player's list as an MP4 clip. The span is split into per-recording
 * pieces; each piece's MJPEG frames are decoded, optionally cut to one camera, scaled to the
 * output size, optionally overlaid with the head-up display and handed to the writer, after the
 * piece's sound has been cut out and resampled. ClipJob holds what lasts across pieces: the
 * writer, two decoders used in turn, the scaler, the last clean picture and running frame and
 * sample counts that keep sound aligned with pictures. Run finishes its setup before WritePiece
 * handles each piece in order, and Finish comes last; on any failure or cancel ExportClip removes
 * the output file.
 */
#include "engine/clip_export.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <system_error>
#include <vector>

#include "common/trace.h"
#include "engine/clip_hud.h"
#include "engine/clip_span.h"
#include "engine/media_play_ctrl.h"
#include "engine/mp4_clip_writer.h"
#include "engine/recording_sensors.h"
#include "format/recording_groups.h"
#include "present/display_rects.h"
#include "present/ff_codec.h"
#include "present/ima_adpcm.h"

namespace trackette {
namespace {

// WAVE format tags in the reader's header; only these two are decoded.
constexpr uint16_t kWaveImaAdpcm = 17;
constexpr uint16_t kWavePcm = 1;

// A reader's frames handed back to it when done.
struct VideoChunkRelease {
  MediaDecoderInstance* reader;
  void operator()(VideoChunkDesc* chunk) const { reader->FreeVideo(chunk); }
};

// The whole sound of a recording as 16-bit mono samples.
std::vector<int16_t> ReadSound(MediaDecoderInstance& reader) {
  std::vector<int16_t> pcm;
  const WaveFormat* wave = reader.GetWaveFormat();
  // Only mono sound is read; anything else yields an empty vector, which later becomes silence.
  if (wave == nullptr || wave->channels != 1) return pcm;
  AudioChunkDesc* chunk = nullptr;
  while (reader.ReadAudio(&chunk) == 0 && chunk != nullptr) {
    if (wave->format_tag == kWaveImaAdpcm) {
      const size_t at = pcm.size();
      // Called first without a buffer to get the chunk's sample count, so the vector grows to the
      // exact size before the second call decodes into it.
      const size_t held = DecodeImaAdpcm(chunk->payload, chunk->size, nullptr, 0);
      pcm.resize(at + held);
      DecodeImaAdpcm(chunk->payload, chunk->size, pcm.data() + at, held);
    } else if (wave->format_tag == kWavePcm && wave->bits_per_sample == 16) {
      const size_t at = pcm.size();
      // 16-bit PCM is copied as is; an odd trailing byte is dropped, and chunks of any other
      // format add nothing.
      pcm.resize(at + chunk->size / 2);
      std::memcpy(pcm.data() + at, chunk->payload, chunk->size / 2 * 2);
    }
  }
  if (chunk != nullptr) reader.FreeAudio(chunk);
  return pcm;
}

// Linear resampling of `in` to exactly `count` samples of float.
std::vector<float> Resample(const std::vector<int16_t>& in, size_t count) {
  std::vector<float> out(count, 0.0f);
  if (in.empty()) return out;
  // Maps output index to input position so the first and last outputs land exactly on the first
  // and last inputs, e.g. 5 inputs to 9 outputs gives step 0.5 and output 3 lies halfway between
  // inputs 1 and 2; with count 1 only input 0 is used.
  const double step = count > 1 ? static_cast<double>(in.size() - 1) / (count - 1) : 0;
  for (size_t i = 0; i < count; ++i) {
    const double pos = i * step;
    const size_t a = std::min(static_cast<size_t>(pos), in.size() - 1);
    const size_t b = std::min(a + 1, in.size() - 1);
    const double f = pos - static_cast<double>(a);
    // Dividing by 32768 gives floats in [-1, 1).
    out[i] = static_cast<float>((in[a] * (1 - f) + in[b] * f) / 32768.0);
  }
  return out;
}

// Takes the last GPS fix and the last G-sensor sample whose time_key is at or before the frame;
// each scan stops at the first later entry, so both lists must be in time_key order. Time is the
// recording's start plus frame / fps, e.g. frame 45 at 30 fps gives start + 1.5 s.
HudState HudAt(const RecordingSensors& sensors, double start, double fps, uint32_t frame) {
  HudState s;
  s.time = start + frame / fps;
  const _GpsValEntry* fix = nullptr;
  for (const _GpsValEntry& f : sensors.fixes) {
    if (f.time_key > frame) break;
    fix = &f;
  }
  // A fix flagged invalid leaves the speed unknown, shown as "-- km/h".
  if (fix != nullptr && fix->valid != 0) {
    s.has_speed = true;
    s.speed_kmh = fix->speed;
  }
  const GSensorSample* g = nullptr;
  for (const GSensorSample& sample : sensors.gsensor) {
    if (sample.time_key > frame) break;
    g = &sample;
  }
  if (g != nullptr) {
    // Raw counts become g through kGSensorCountsPerG; x is used as forward and y as sideways.
    s.forward_g = g->x / kGSensorCountsPerG;
    s.sideways_g = g->y / kGSensorCountsPerG;
  }
  return s;
}

class ClipJob {
 public:
  ClipJob(MediaPlayCtrl& player, const ClipRequest& request, const ClipProgress& progress,
          ClipResult* result)
      : m_player(player), m_request(request), m_progress(progress), m_result(result) {}

  bool Run() {
    // Each piece is a range [first_frame, end_frame) of one recording; total is their sum,
    // reported to the progress callback.
    const std::vector<ClipPiece> pieces =
        ClipPieces(m_player.Entries(), m_request.from, m_request.to);
    if (pieces.empty()) return Fail("the span holds no frames of the list");
    uint32_t total = 0;
    for (const ClipPiece& p : pieces)
      total += p.end_frame - p.first_frame;

    // The first recording fixes picture size, frame rate and sound rate for the whole clip; every
    // later piece must match them.
    std::unique_ptr<MediaDecoderInstance> first = m_player.OpenReader(pieces[0].recording);
    if (!first) return Fail("the first recording of the span cannot be read");
    const VideoFormat* format = first->GetVideoFormat();
    if (format == nullptr || format->codec_id != kVideoMjpeg || first->GetFrameRate() == 0)
      return Fail("the recording holds no MJPEG video");
    m_source_width = static_cast<int>(format->width);
    m_source_height = static_cast<int>(format->height);
    m_fps = static_cast<int>(first->GetFrameRate());
    // Two-camera pictures hold both cameras side by side: for one camera half the width is kept,
    // starting at the middle for the second, e.g. 2560 wide gives left 1280 and width 1280, or
    // left 0 and width 1280 for the first.
    const bool two = IsTwoCameraPicture(m_source_width, m_source_height);
    if (!two && m_request.camera == ClipCamera::kSecond)
      return Fail("the recordings have one camera only");
    m_crop_left = two && m_request.camera == ClipCamera::kSecond ? m_source_width / 2 : 0;
    m_crop_width =
        two && m_request.camera != ClipCamera::kBoth ? m_source_width / 2 : m_source_width;
    const WaveFormat* wave = first->GetWaveFormat();
    m_source_rate = wave != nullptr ? static_cast<int>(wave->samples_per_sec) : 0;
    // Closed here; WritePiece opens every recording again, this one included.
    first.reset();

    Mp4ClipSettings settings;
    // Rounded down to even sizes, as 4:2:0 output needs, e.g. 1279 becomes 1278.
    settings.width = m_crop_width & ~1;
    settings.height = m_source_height & ~1;
    settings.fps = m_fps;
    // The output sound rate derives from the source rate; 0 leaves the clip without sound, and
    // WriteSound then writes nothing.
    settings.sample_rate = AacSampleRate(m_source_rate);
    settings.threads = m_request.threads;
    if (!m_writer.Open(m_request.out, settings)) return Fail(m_writer.error());
    m_result->width = settings.width;
    m_result->height = settings.height;
    m_result->fps = m_fps;
    m_result->sample_rate = settings.sample_rate;
    // Fonts and layout are made once per clip, sized to the output picture.
    if (m_request.hud) {
      m_fonts = FontRasterizer::Create();
      if (!m_fonts) return Fail("no font for the display");
      m_layout = LayoutHud(settings.width, settings.height);
    }
    // Two decoders take turns: one decodes the next frame while the other's picture is encoded.
    for (FFDecoder& decoder : m_decoders) {
      if (!decoder.Init(kCodecMjpeg)) return Fail("no MJPEG decoder");
      // A damaged picture still shows what can be decoded of it.
      decoder.context()->err_recognition &= ~AV_EF_EXPLODE;
      if (decoder.Open() != 0) return Fail("no MJPEG decoder");
    }

    for (const ClipPiece& piece : pieces) {
      if (!WritePiece(piece, total)) return false;
    }
    if (!m_writer.Finish()) return Fail(m_writer.error());
    return true;
  }

  // Keeps only the first error, so the message names the step that failed first.
  bool Fail(const std::string& error) {
    if (m_result->error.empty()) m_result->error = error;
    return false;
  }

 private:
  // Writes one piece's sound first, then its pictures with one frame of look-ahead: while frame i
  // is converted and encoded here, frame i + 1 is read on this thread and decoded on another.
  bool WritePiece(const ClipPiece& piece, uint32_t total) {
    std::unique_ptr<MediaDecoderInstance> reader = m_player.OpenReader(piece.recording);
    if (!reader) return Fail("a recording of the span cannot be read");
    const VideoFormat* format = reader->GetVideoFormat();
    if (format == nullptr || static_cast<int>(format->width) != m_source_width ||
        static_cast<int>(format->height) != m_source_height ||
        static_cast<int>(reader->GetFrameRate()) != m_fps)
      return Fail("the span's recordings differ in picture size or frame rate");
    const uint32_t frames = piece.end_frame - piece.first_frame;
    if (!WriteSound(*reader, piece)) return false;

    const RecordingSensors sensors =
        m_request.hud ? ReadRecordingSensors(m_player, piece.recording) : RecordingSensors{};
    const double start = static_cast<double>(
        TimesOf(m_player.Entries()[static_cast<size_t>(piece.recording)]).start);
    // After a failed seek or read, positioned stays false and every later frame of the piece
    // repeats the last picture.
    bool positioned = reader->SeekVideo(static_cast<int>(piece.first_frame)) >= 0;
    VideoChunkDesc* raw = nullptr;
    std::vector<uint8_t> payloads[2];
    // Reads frame `i` of the piece here and decodes it on another thread with decoder i % 2.
    auto start_decode = [&](uint32_t i) {
      const size_t slot = i % 2;
      bool have = false;
      if (positioned && reader->ReadVideo(&raw, 0) == 0 && raw != nullptr) {
        // The frame's bytes are copied into the slot's own buffer, so the decoding thread reads
        // only that buffer and not raw.
        payloads[slot].assign(raw->buffer, raw->buffer + raw->size);
        have = true;
      } else {
        positioned = false;
      }
      // With two slots, frame i + 2 reuses frame i's buffer and decoder only after frame i's
      // picture has been converted.
      return std::async(std::launch::async, [this, &payloads, slot, have]() -> AVFrame* {
        if (!have) return nullptr;
        return m_decoders[slot].DecodeVideo(payloads[slot].data(),
                                            static_cast<int>(payloads[slot].size()));
      });
    };
    std::future<AVFrame*> next = start_decode(0);
    for (uint32_t i = 0; i < frames; ++i) {
      const uint32_t frame = piece.first_frame + i;
      // Waits for frame i, and only then starts frame i + 1, so one decode at most runs beside the
      // conversion and this picture's decoder is idle while it is used.
      AVFrame* picture = next.get();
      if (i + 1 < frames) next = start_decode(i + 1);
      // Convert cuts through the decoder that made this picture, so it must be slot i % 2.
      m_decoder = &m_decoders[i % 2];
      if (picture != nullptr) {
        if (!Convert(picture)) {
          // Each early return first waits for the pending decode, which uses this method's locals
          // and the decoders.
          if (next.valid()) next.wait();
          if (raw != nullptr) reader->FreeVideo(raw);
          return false;
        }
        m_have_picture = true;
      } else {
        ++m_result->repeated;
        Trace("ExportClip - frame %u of %s repeats the one before\n", frame,
              m_player.Entries()[static_cast<size_t>(piece.recording)].path.c_str());
        // A missing picture repeats the previous clean one; before any frame has decoded, a black
        // picture stands in.
        if (!m_have_picture) Blank();
      }
      if (m_request.hud) {
        AvFramePtr& shown = m_hud_picture;
        if (!shown)
          shown = AllocPicture(AV_PIX_FMT_YUV420P, m_writer.Picture()->width,
                               m_writer.Picture()->height);
        // The picture without the display is kept for a frame that repeats it.
        av_frame_copy(shown.get(), m_clean.get());
        // The frame index is counted from the recording's start, matching the sensors' time keys.
        DrawHud(shown.get(), HudAt(sensors, start, m_fps, frame), m_layout, *m_fonts);
        av_frame_copy(m_writer.Picture(), shown.get());
      } else {
        av_frame_copy(m_writer.Picture(), m_clean.get());
      }
      if (!m_writer.WriteVideo()) {
        if (next.valid()) next.wait();
        if (raw != nullptr) reader->FreeVideo(raw);
        return Fail(m_writer.error());
      }
      ++m_result->frames;
      // Progress counts frames across all pieces; false cancels, and ExportClip then removes the
      // partial file.
      if (m_progress && !m_progress(m_result->frames, total)) {
        if (next.valid()) next.wait();
        if (raw != nullptr) reader->FreeVideo(raw);
        return Fail("cancelled");
      }
    }
    if (raw != nullptr) reader->FreeVideo(raw);
    return true;
  }

  // Cuts the piece's source samples from first_frame / fps to end_frame / fps seconds, zero-padded
  // where the recording's sound is shorter, and resamples them to exactly the samples that bring
  // the clip's sound to round(frames so far / fps × output rate).
  bool WriteSound(MediaDecoderInstance& reader, const ClipPiece& piece) {
    const int out_rate = m_result->sample_rate;
    if (out_rate == 0) return true;
    const std::vector<int16_t> pcm = ReadSound(reader);
    const double rate = m_source_rate;
    const size_t from = static_cast<size_t>(std::llround(piece.first_frame / double(m_fps) * rate));
    const size_t to = static_cast<size_t>(std::llround(piece.end_frame / double(m_fps) * rate));
    std::vector<int16_t> span(to - from, 0);
    for (size_t i = from; i < to && i < pcm.size(); ++i)
      span[i - from] = pcm[i];
    // The clip's sound so far matches its pictures so far to the sample.
    m_video_frames += piece.end_frame - piece.first_frame;
    const uint64_t due =
        static_cast<uint64_t>(std::llround(m_video_frames / double(m_fps) * out_rate));
    // Deriving the count from running totals keeps rounding from accumulating, e.g. 45 frames at
    // 30 fps and 48000 Hz make the total 72000 whatever the earlier pieces got.
    const std::vector<float> out = Resample(span, static_cast<size_t>(due - m_sound_samples));
    m_sound_samples = due;
    if (!m_writer.WriteAudio(out.data(), out.size())) return Fail(m_writer.error());
    return true;
  }

  // Scales (or cuts) a decoded picture into the clean picture.
  bool Convert(AVFrame* picture) {
    // Cutting only moves the left edge; the scaler always reads m_crop_width columns, so the first
    // camera's half is taken by scaling the narrower width alone.
    AVFrame* source = picture;
    if (m_crop_left > 0) {
      source = m_decoder->Crop(picture, 0, m_crop_left);
      if (source == nullptr) return Fail("the picture cannot be cut");
    }
    AVFrame* target = m_writer.Picture();
    if (!m_clean) m_clean = AllocPicture(AV_PIX_FMT_YUV420P, target->width, target->height);
    if (!m_clean) return Fail("out of memory");
    const int format = source->format;
    // Rebuilt only when the source pixel format or height changes; the width read is always
    // m_crop_width.
    if (!m_sws || format != m_sws_format || source->height != m_sws_height) {
      m_sws.reset(sws_getContext(m_crop_width, source->height, static_cast<AVPixelFormat>(format),
                                 target->width, target->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                 nullptr, nullptr, nullptr));
      m_sws_format = format;
      m_sws_height = source->height;
    }
    if (!m_sws) return Fail("the picture cannot be converted");
    sws_scale(m_sws.get(), source->data, source->linesize, 0, source->height, m_clean->data,
              m_clean->linesize);
    return true;
  }

  // Fills the clean picture with limited-range black, luma 16 and chroma 128; chroma planes have
  // half the rows rounded up, e.g. 5 for a 9-row picture.
  void Blank() {
    AVFrame* target = m_writer.Picture();
    if (!m_clean) m_clean = AllocPicture(AV_PIX_FMT_YUV420P, target->width, target->height);
    for (int plane = 0; plane < 3; ++plane) {
      const int h = plane == 0 ? m_clean->height : (m_clean->height + 1) / 2;
      std::memset(m_clean->data[plane], plane == 0 ? 16 : 128,
                  static_cast<size_t>(m_clean->linesize[plane]) * h);
    }
    m_have_picture = true;
  }

  MediaPlayCtrl& m_player;
  const ClipRequest& m_request;
  const ClipProgress& m_progress;
  ClipResult* m_result;
  Mp4ClipWriter m_writer;
  FFDecoder m_decoders[2];
  FFDecoder* m_decoder = &m_decoders[0];  // the one whose picture is being converted
  SwsContextPtr m_sws;
  int m_sws_format = -1;
  int m_sws_height = 0;
  AvFramePtr m_clean;
  AvFramePtr m_hud_picture;
  bool m_have_picture = false;
  std::unique_ptr<FontRasterizer> m_fonts;
  HudLayout m_layout;
  int m_source_width = 0, m_source_height = 0, m_fps = 0, m_source_rate = 0;
  int m_crop_left = 0, m_crop_width = 0;
  uint64_t m_video_frames = 0;
  uint64_t m_sound_samples = 0;
};

}  // namespace

bool ExportClip(MediaPlayCtrl& player, const ClipRequest& request, const ClipProgress& progress,
                ClipResult* result) {
  *result = ClipResult{};
  // Written as !(to > from) so an equal, reversed or NaN span is refused before any file is
  // opened.
  if (!(request.to > request.from)) {
    result->error = "the end of the span must come after its start";
    return false;
  }
  bool ok;
  {
    ClipJob job(player, request, progress, result);
    ok = job.Run();
  }
  if (!ok) {
    std::error_code ec;
    std::filesystem::remove(request.out, ec);
  }
  return ok;
}

}  // namespace trackette
