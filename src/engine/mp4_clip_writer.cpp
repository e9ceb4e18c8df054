/*
 * Encodes pictures with libx264 and mono float sound with the AAC encoder, and muxes both into an
 * MP4 file through libavformat. Open checks the settings and builds the muxer, the video encoder
 * and stream, and an optional audio encoder and stream. It then opens the file and writes the
 * header, and WriteVideo and WriteAudio refuse to run before that or after Finish. Both paths end
 * in Encode, which sends one frame, drains every ready packet and interleaves it into the file.
 * Sound is buffered in m_pending and cut into encoder-sized frames; Finish pads or shortens the
 * rest, flushes both encoders and writes the trailer.
 */
#include "engine/mp4_clip_writer.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

namespace trackette {
namespace {

// Kept in descending order so that AacSampleRate's first match is the highest rate not above the
// input.
constexpr int kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                             22050, 16000, 12000, 11025, 8000,  7350};

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

// 44100 gives 44100 and 30000 gives 24000; any input below 7350, zero and negatives included,
// matches nothing and gives 0.
int AacSampleRate(int recording_rate) {
  for (int rate : kAacRates)
    if (rate <= recording_rate) return rate;
  return 0;
}

void Mp4ClipWriter::FormatFree::operator()(AVFormatContext* f) const {
  // The file is closed only when the muxer uses one and it is still open; Finish closes it and
  // nulls pb itself, so after Finish only the context is freed here.
  if (f->pb != nullptr && !(f->oformat->flags & AVFMT_NOFILE)) avio_closep(&f->pb);
  avformat_free_context(f);
}

Mp4ClipWriter::~Mp4ClipWriter() = default;

// Appends the library's message only for negative codes, so callers pass 0 when there is no
// library code; it always returns false, so it can end a failing return.
bool Mp4ClipWriter::Fail(const std::string& what, int code) {
  m_error = what;
  if (code < 0) m_error.append(": ").append(AvError(code));
  return false;
}

bool Mp4ClipWriter::Open(const std::filesystem::path& path, const Mp4ClipSettings& settings) {
  // Odd sizes are refused because the 4:2:0 chroma planes are half size in each direction.
  if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 || settings.height % 2 ||
      settings.fps <= 0)
    return Fail("unusable picture size or frame rate", 0);
  AVFormatContext* raw = nullptr;
  int rc = avformat_alloc_output_context2(&raw, nullptr, "mp4", path.c_str());
  if (rc < 0 || raw == nullptr) return Fail("no MP4 muxer", rc);
  // Owned at once, so every early return below still frees the context.
  m_format.reset(raw);
  m_packet.reset(av_packet_alloc());

  const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
  if (h264 == nullptr) return Fail("no H.264 encoder (libx264)", 0);
  m_video.reset(avcodec_alloc_context3(h264));
  AVCodecContext* v = m_video.get();
  v->width = settings.width;
  v->height = settings.height;
  v->pix_fmt = AV_PIX_FMT_YUV420P;
  // A time base of one tick per frame lets m_video_pts count frames; gop_size allows at most two
  // seconds between key frames (60 frames at 30 fps).
  v->time_base = AVRational{1, settings.fps};
  v->framerate = AVRational{settings.fps, 1};
  v->gop_size = settings.fps * 2;
  v->thread_count = settings.threads;
  // MP4 keeps the codec headers in the container, so the encoder must put them in extradata.
  if (m_format->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(v->priv_data, "preset", settings.preset, 0);
  av_opt_set_int(v->priv_data, "crf", settings.crf, 0);
  if ((rc = avcodec_open2(v, h264, nullptr)) < 0) return Fail("H.264 encoder refused", rc);
  m_video_stream = avformat_new_stream(m_format.get(), nullptr);
  if (m_video_stream == nullptr) return Fail("no video stream", 0);
  m_video_stream->time_base = v->time_base;
  m_video_stream->avg_frame_rate = v->framerate;
  // Copied after avcodec_open2, so the stream gets the extradata made when the encoder opened.
  avcodec_parameters_from_context(m_video_stream->codecpar, v);
  m_picture = AllocPicture(AV_PIX_FMT_YUV420P, settings.width, settings.height);
  if (!m_picture) return Fail("out of memory", 0);

  // With sample_rate 0, m_audio stays null and WriteAudio refuses every call.
  if (settings.sample_rate > 0) {
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (aac == nullptr) return Fail("no AAC encoder", 0);
    m_audio.reset(avcodec_alloc_context3(aac));
    AVCodecContext* a = m_audio.get();
    a->sample_fmt = AV_SAMPLE_FMT_FLTP;
    a->sample_rate = settings.sample_rate;
    a->bit_rate = settings.audio_bitrate;
    av_channel_layout_default(&a->ch_layout, 1);
    // Audio pts counts samples, which is what m_audio_pts advances by.
    a->time_base = AVRational{1, settings.sample_rate};
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((rc = avcodec_open2(a, aac, nullptr)) < 0) return Fail("AAC encoder refused", rc);
    m_audio_stream = avformat_new_stream(m_format.get(), nullptr);
    if (m_audio_stream == nullptr) return Fail("no audio stream", 0);
    m_audio_stream->time_base = a->time_base;
    avcodec_parameters_from_context(m_audio_stream->codecpar, a);
    m_sound.reset(av_frame_alloc());
    m_sound->format = AV_SAMPLE_FMT_FLTP;
    // frame_size is fixed by the encoder when it opens; this one buffer is reused for every audio
    // frame.
    m_sound->nb_samples = a->frame_size;
    m_sound->sample_rate = a->sample_rate;
    av_channel_layout_copy(&m_sound->ch_layout, &a->ch_layout);
    if ((rc = av_frame_get_buffer(m_sound.get(), 0)) < 0) return Fail("out of memory", rc);
  }

  // pb is opened only after the streams exist; if the header then fails, FormatFree closes it.
  if ((rc = avio_open(&m_format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
    return Fail("cannot create " + path.string(), rc);
  if ((rc = avformat_write_header(m_format.get(), nullptr)) < 0)
    return Fail("cannot write the MP4 header", rc);
  m_header_written = true;
  return true;
}

// A null frame puts the encoder into draining, and the loop then runs until AVERROR_EOF. EAGAIN
// means the encoder wants more input. Each packet is rescaled from the codec's time base to the
// stream's time base, which the muxer may have changed while writing the header.
bool Mp4ClipWriter::Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
  int rc = avcodec_send_frame(codec, frame);
  if (rc < 0) return Fail("encoding failed", rc);
  for (;;) {
    rc = avcodec_receive_packet(codec, m_packet.get());
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return Fail("encoding failed", rc);
    av_packet_rescale_ts(m_packet.get(), codec->time_base, stream->time_base);
    m_packet->stream_index = stream->index;
    rc = av_interleaved_write_frame(m_format.get(), m_packet.get());
    if (rc < 0) return Fail("writing the clip failed", rc);
  }
}

bool Mp4ClipWriter::WriteVideo() {
  if (!m_header_written || m_finished) return false;
  m_picture->pts = m_video_pts++;
  const bool ok = Encode(m_video.get(), m_video_stream, m_picture.get());
  // The encoder may keep a reference to the planes: give the next picture planes of its own.
  if (av_frame_make_writable(m_picture.get()) < 0) return Fail("out of memory", 0);
  return ok;
}

bool Mp4ClipWriter::EncodeAudioFrame(int samples) {
  // The encoder may still hold the previous frame's buffer.
  if (av_frame_make_writable(m_sound.get()) < 0) return Fail("out of memory", 0);
  auto* out = reinterpret_cast<float*>(m_sound->data[0]);
  std::copy(m_pending.begin(), m_pending.begin() + samples, out);
  // Zeroes the unused tail when fewer samples than the buffer's size are copied.
  std::fill(out + samples, out + m_sound->nb_samples, 0.0f);
  m_pending.erase(m_pending.begin(), m_pending.begin() + samples);
  m_sound->nb_samples = samples;
  m_sound->pts = m_audio_pts;
  m_audio_pts += samples;
  const bool ok = Encode(m_audio.get(), m_audio_stream, m_sound.get());
  // Restores the full size so that the next call copies into, and zero-fills up to, the whole
  // buffer.
  m_sound->nb_samples = m_audio->frame_size;
  return ok;
}

bool Mp4ClipWriter::WriteAudio(const float* samples, size_t count) {
  if (!m_header_written || m_finished || !m_audio) return false;
  // With frame_size 1024 and 2500 samples pending, two frames are encoded and 452 samples wait for
  // the next call or for Finish.
  m_pending.insert(m_pending.end(), samples, samples + count);
  const size_t frame = static_cast<size_t>(m_audio->frame_size);
  while (m_pending.size() >= frame) {
    if (!EncodeAudioFrame(static_cast<int>(frame))) return false;
  }
  return true;
}

bool Mp4ClipWriter::Finish() {
  if (!m_header_written || m_finished) return false;
  // Set first, so a failing Finish is not repeated and later writes are refused.
  m_finished = true;
  bool ok = true;
  if (m_audio) {
    // The encoder takes a short last frame only when it says so; otherwise pad with silence.
    if (!m_pending.empty()) {
      const bool variable = m_audio->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
      const int n = static_cast<int>(m_pending.size());
      if (!variable) m_pending.resize(static_cast<size_t>(m_audio->frame_size), 0.0f);
      // The call comes before "&& ok", so each later step still runs after an earlier one has
      // failed.
      ok = EncodeAudioFrame(variable ? n : m_audio->frame_size) && ok;
    }
    ok = Encode(m_audio.get(), m_audio_stream, nullptr) && ok;
  }
  ok = Encode(m_video.get(), m_video_stream, nullptr) && ok;
  const int rc = av_write_trailer(m_format.get());
  if (rc < 0) return Fail("cannot finish the clip", rc);
  if (m_format->pb != nullptr) {
    // The file is closed here so that a close error is reported; pb is then null, and FormatFree
    // does not close it again.
    if (avio_closep(&m_format->pb) < 0) return Fail("cannot finish the clip", 0);
  }
  return ok;
}

}  // namespace trackette
