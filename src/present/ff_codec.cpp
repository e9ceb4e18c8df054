/*
 * Wraps the codec library's send/receive API so that one MJPEG frame becomes one picture and one
 * picture becomes one JPEG packet. FFDecoder runs Init (find the decoder, allocate the context),
 * Open (open it once, allocate m_picture) and then DecodeVideo, which fills m_picture. Crop
 * returns m_view, a window into that picture's planes. FFEncoder runs Init, ApplyEncoderSettings
 * and Open (or Setup for all three); Encode wraps the caller's planes in m_input and leaves the
 * packet in m_output, which the EncodeVideo overloads copy out. Each Init calls Close first, so a
 * second Init discards the earlier context, and Open opens a context only once.
 */
#include "present/ff_codec.h"

#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "common/trace.h"

namespace trackette {

AVCodecID LibraryCodecId(int codec_id) {
  // Our identifiers are those of the recorder's frame records; the library numbers its codecs
  // differently.
  return codec_id == kCodecMjpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_NONE;
}

// Setting AV_CODEC_FLAG_QSCALE with qmin equal to qmax fixes the quantiser, and bit_rate 0 turns
// off rate control. The time base is 33333 microseconds per tick.
void ApplyEncoderSettings(AVCodecContext* context, int width, int height, int quantiser) {
  context->codec_type = AVMEDIA_TYPE_VIDEO;
  context->codec_id = AV_CODEC_ID_MJPEG;
  context->bit_rate = 0;
  context->flags |= AV_CODEC_FLAG_QSCALE;
  context->qmin = quantiser;
  context->qmax = quantiser;
  context->global_quality = 32767;
  context->bits_per_coded_sample = 24;
  context->width = width;
  context->height = height;
  context->pix_fmt = AV_PIX_FMT_YUVJ422P;
  context->gop_size = 12;
  context->time_base = AVRational{33333, 1000000};
}

// ---------------------------------------------------------------------------------------------

FFDecoder::FFDecoder() : m_view(av_frame_alloc()), m_packet(av_packet_alloc()) {}

// Close comes first, so a repeated Init returns a fresh, unopened context. m_codec stays null on
// every failure, so a later Open returns -1.
AVCodecContext* FFDecoder::Init(int codec_id) {
  Close();
  const AVCodecID id = LibraryCodecId(codec_id);
  m_codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
  if (m_codec == nullptr) {
    Trace("FFDecoder::Init - no decoder for codec %d \n", codec_id);
    return nullptr;
  }
  m_context.reset(avcodec_alloc_context3(m_codec));
  if (!m_context) {
    m_codec = nullptr;
    return nullptr;
  }
  // A frame whose picture data is cut or damaged fails instead of giving a concealed picture.
  m_context->err_recognition |= AV_EF_EXPLODE;
  return m_context.get();
}

// Calling Open again after success does not reopen the context; it only allocates m_picture if
// that is still missing.
int FFDecoder::Open() {
  if (m_codec == nullptr || !m_context || !m_view || !m_packet) return -1;
  if (!m_opened) {
#if defined(FF_API_FLAG_TRUNCATED) && FF_API_FLAG_TRUNCATED
    if (m_codec->capabilities & AV_CODEC_CAP_TRUNCATED) m_context->flags |= AV_CODEC_FLAG_TRUNCATED;
#endif
    if (avcodec_open2(m_context.get(), m_codec, nullptr) < 0) {
      Trace("FFDecoder::Open - the decoder refused its settings \n");
      return -1;
    }
    m_opened = true;
  }
  if (!m_picture) m_picture.reset(av_frame_alloc());
  return m_picture ? 0 : -1;
}

AVFrame* FFDecoder::DecodeVideo(AVPacket* packet) {
  if (!m_opened || !m_picture || packet == nullptr) return nullptr;
  if (packet->data == nullptr || packet->size <= 0) {
    Trace("FFDecoder::DecodeVideo - empty frame \n");
    return nullptr;
  }
  // Releases the previous result first, so the pointer returned by the last call no longer holds a
  // picture.
  av_frame_unref(m_picture.get());
  // The library copies a packet without its own buffer into a padded one, so the caller's
  // payload is never read beyond its size.
  int ret = avcodec_send_packet(m_context.get(), packet);
  if (ret == AVERROR(EAGAIN)) {
    // A picture from an earlier call is still waiting: drop it and hand the frame in again.
    while (avcodec_receive_frame(m_context.get(), m_picture.get()) == 0)
      av_frame_unref(m_picture.get());
    ret = avcodec_send_packet(m_context.get(), packet);
  }
  if (ret < 0) {
    Trace("FFDecoder::DecodeVideo - frame of %d bytes not accepted (%d) \n", packet->size, ret);
    return nullptr;
  }
  // Only one receive per packet. An MJPEG packet is one picture, so a decoder that wants more
  // input reports EAGAIN, and that counts as failure here.
  ret = avcodec_receive_frame(m_context.get(), m_picture.get());
  if (ret < 0) {
    Trace("FFDecoder::DecodeVideo - frame of %d bytes does not decode (%d) \n", packet->size, ret);
    return nullptr;
  }
  // Even when the caller has cleared AV_EF_EXPLODE, a frame the library marks as erroneous or
  // corrupt is dropped and not returned.
  if (m_picture->decode_error_flags != 0 || (m_picture->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
    Trace("FFDecoder::DecodeVideo - frame of %d bytes is damaged \n", packet->size);
    av_frame_unref(m_picture.get());
    return nullptr;
  }
  return m_picture.get();
}

// Borrows the caller's bytes through the reusable m_packet and clears them again afterwards, so
// the packet never keeps a pointer into the caller's memory.
AVFrame* FFDecoder::DecodeVideo(const uint8_t* data, int size) {
  if (!m_packet) return nullptr;
  m_packet->data = const_cast<uint8_t*>(data);  // the library only reads it
  m_packet->size = size;
  AVFrame* picture = DecodeVideo(m_packet.get());
  m_packet->data = nullptr;
  m_packet->size = 0;
  return picture;
}

AVFrame* FFDecoder::Crop(const AVFrame* picture, int top, int left) {
  if (picture == nullptr || !m_view) return nullptr;
  int format = picture->format;
  // A frame with no format set (negative) falls back to the context's pixel format.
  if (format < 0 && m_context) format = m_context->pix_fmt;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
  if (desc == nullptr ||
      (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                      AV_PIX_FMT_FLAG_HWACCEL)) ||
      !(desc->flags & AV_PIX_FMT_FLAG_PLANAR) || desc->nb_components < 3) {
    Trace("FFDecoder::Crop - picture format %d cannot be cut \n", format);
    return nullptr;
  }
  // The corner must fall on a chroma sample. In 4:2:0 (both log2 values 1) top and left must be
  // even; in 4:2:2 only left must be even, because log2_chroma_h is 0.
  const int x_step = 1 << desc->log2_chroma_w;
  const int y_step = 1 << desc->log2_chroma_h;
  if (top < 0 || left < 0 || top >= picture->height || left >= picture->width ||
      top % y_step != 0 || left % x_step != 0) {
    Trace("FFDecoder::Crop - corner (%d, %d) does not fit a %dx%d picture \n", left, top,
          picture->width, picture->height);
    return nullptr;
  }
  // m_view is reused, so each Crop replaces the previous view. The view stays usable only while
  // the source picture's planes do.
  AVFrame* view = m_view.get();
  av_frame_unref(view);
  view->format = format;
  view->width = picture->width - left;
  view->height = picture->height - top;
  for (int plane = 0; plane < AV_NUM_DATA_POINTERS; ++plane) {
    view->data[plane] = nullptr;
    view->linesize[plane] = 0;
  }
  // Each component's plane pointer moves down y rows and right x steps. For example, left 16 in
  // 4:2:2 gives x 8 in the chroma planes, so the pointer moves by 8 * comp.step bytes.
  for (int c = 0; c < desc->nb_components; ++c) {
    const int plane = desc->comp[c].plane;
    // When a plane the format needs is missing, the result is null, even though the planes handled
    // before it have already been set.
    if (picture->data[plane] == nullptr) return nullptr;
    const bool chroma = c == 1 || c == 2;
    const int y = chroma ? top >> desc->log2_chroma_h : top;
    const int x = chroma ? left >> desc->log2_chroma_w : left;
    view->data[plane] = picture->data[plane] +
                        static_cast<ptrdiff_t>(y) * picture->linesize[plane] +
                        static_cast<ptrdiff_t>(x) * desc->comp[c].step;
    view->linesize[plane] = picture->linesize[plane];
  }
  view->color_range = picture->color_range;
  return view;
}

// Only the context and the decoded picture are released. m_view and m_packet come from the
// constructor and live as long as the object.
void FFDecoder::Close() {
  if (m_context) {
    m_opened = false;
    m_context.reset();
  }
  m_codec = nullptr;
  m_picture.reset();
}

// ---------------------------------------------------------------------------------------------

AVCodecContext* FFEncoder::Init(int codec_id) {
  // Unlike the decoder's Init, this one sets no strictness flags. It still returns null when the
  // context cannot be allocated.
  Close();
  const AVCodecID id = LibraryCodecId(codec_id);
  m_codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
  if (m_codec == nullptr) {
    Trace("FFEncoder::Init - no encoder for codec %d \n", codec_id);
    return nullptr;
  }
  m_context.reset(avcodec_alloc_context3(m_codec));
  if (!m_context) m_codec = nullptr;
  return m_context.get();
}

// m_next_pts restarts at 0 each time a context is opened, so time stamps rise from zero for every
// Init/Open cycle.
int FFEncoder::Open() {
  if (m_codec == nullptr || !m_context) return -1;
  if (!m_opened) {
    if (avcodec_open2(m_context.get(), m_codec, nullptr) < 0) {
      Trace("FFEncoder::Open - the encoder refused %dx%d, quantiser %d..%d \n", m_context->width,
            m_context->height, m_context->qmin, m_context->qmax);
      return -1;
    }
    m_opened = true;
    m_next_pts = 0;
  }
  if (!m_input) m_input.reset(av_frame_alloc());
  if (!m_output) m_output.reset(av_packet_alloc());
  // The picture is allocated once with the context's format and size, and is kept until Close.
  if (!m_picture) m_picture = AllocPicture(m_context->pix_fmt, m_context->width, m_context->height);
  return m_picture && m_input && m_output ? 0 : -1;
}

// Example: Setup(640, 480, 2) gives an opened 640x480 YUVJ422P encoder with quantiser 2, or -1 if
// any step fails.
int FFEncoder::Setup(int width, int height, int quantiser) {
  AVCodecContext* context = Init(kCodecMjpeg);
  if (context == nullptr) return -1;
  ApplyEncoderSettings(context, width, height, quantiser);
  return Open();
}

// A picture larger than the encoder's size passes the check. Only the context's width and height
// are handed on, together with the caller's line sizes, so the encoder reads the top left part.
int FFEncoder::Encode(const AVFrame* picture) {
  if (!m_opened || picture == nullptr) return -1;
  AVCodecContext* context = m_context.get();
  if (picture->format != context->pix_fmt || picture->width < context->width ||
      picture->height < context->height) {
    Trace("FFEncoder::EncodeVideo - picture %dx%d format %d does not cover %dx%d format %d \n",
          picture->width, picture->height, picture->format, context->width, context->height,
          context->pix_fmt);
    return -1;
  }
  // Requires the three planes of the planar YUV format this encoder is set to.
  for (int plane = 0; plane < 3; ++plane) {
    if (picture->data[plane] == nullptr) return -1;
  }
  // Hand the encoder exactly its own size; the planes stay the caller's. Every picture is a
  // picture of its own, so the time stamps only have to keep rising.
  AVFrame* input = m_input.get();
  av_frame_unref(input);
  input->format = context->pix_fmt;
  input->width = context->width;
  input->height = context->height;
  for (int plane = 0; plane < AV_NUM_DATA_POINTERS; ++plane) {
    input->data[plane] = picture->data[plane];
    input->linesize[plane] = picture->linesize[plane];
  }
  // Every picture is forced to be an intra picture.
  input->pict_type = AV_PICTURE_TYPE_I;
  input->pts = m_next_pts++;
  input->quality = picture->quality;

  // Drops the previous packet, so the bytes from the last call are gone before the new encode
  // starts.
  av_packet_unref(m_output.get());
  int ret = avcodec_send_frame(context, input);
  // Clears the borrowed plane pointers right after sending, so m_input never keeps a pointer to
  // the caller's planes after this call.
  for (int plane = 0; plane < AV_NUM_DATA_POINTERS; ++plane)
    input->data[plane] = nullptr;
  // One send, one receive. m_output holds the packet until the next Encode, and its size is the
  // result.
  if (ret >= 0) ret = avcodec_receive_packet(context, m_output.get());
  if (ret < 0) {
    Trace("FFEncoder::EncodeVideo - encoding failed (%d) \n", ret);
    return -1;
  }
  return m_output->size;
}

// The capacity check happens after encoding. A buffer that is too small still costs a full encode
// and uses up one time stamp.
int FFEncoder::EncodeVideo(const AVFrame* picture, uint8_t* buffer, int capacity) {
  const int size = Encode(picture);
  if (size < 0) return -1;
  if (buffer == nullptr || size > capacity) {
    Trace("FFEncoder::EncodeVideo - picture of %d bytes does not fit %d \n", size, capacity);
    return -1;
  }
  std::memcpy(buffer, m_output->data, static_cast<size_t>(size));
  return size;
}

int FFEncoder::EncodeVideo(const AVFrame* picture, std::vector<uint8_t>& out) {
  const int size = Encode(picture);
  if (size < 0) {
    out.clear();
    return -1;
  }
  out.assign(m_output->data, m_output->data + size);
  return size;
}

// The width and height of the packed input are the encoder's own. The conversion context is cached
// and rebuilt only when the source format changes.
int FFEncoder::EncodePacked(const uint8_t* pixels, int stride, AVPixelFormat format,
                            std::vector<uint8_t>& out) {
  out.clear();
  if (!m_opened || !m_picture || pixels == nullptr) return -1;
  const int width = m_context->width;
  const int height = m_context->height;
  if (!m_converter || m_converter_format != format) {
    m_converter.reset(sws_getContext(width, height, format, width, height, m_context->pix_fmt,
                                     SWS_BICUBIC, nullptr, nullptr, nullptr));
    // On failure the cached format is recorded as AV_PIX_FMT_NONE, so the next call tries to build
    // the converter again.
    m_converter_format = m_converter ? format : AV_PIX_FMT_NONE;
    if (!m_converter) {
      Trace("FFEncoder::EncodePacked - no conversion from format %d \n", format);
      return -1;
    }
  }
  // Packed pixels are a single plane, so only the first pointer and stride are used.
  const uint8_t* const source[4] = {pixels, nullptr, nullptr, nullptr};
  const int source_stride[4] = {stride, 0, 0, 0};
  // If another reference shares m_picture's buffers, they are copied first, so the conversion does
  // not write into a picture still held elsewhere.
  if (av_frame_make_writable(m_picture.get()) < 0) return -1;
  // sws_scale returns the number of output rows written; any count other than the full height
  // counts as failure.
  if (sws_scale(m_converter.get(), source, source_stride, 0, height, m_picture->data,
                m_picture->linesize) != height)
    return -1;
  return EncodeVideo(m_picture.get(), out);
}

// The converter and the encoder's picture are released here, but m_input and m_output are kept for
// the next Init.
void FFEncoder::Close() {
  if (m_context) {
    m_opened = false;
    m_context.reset();
  }
  m_codec = nullptr;
  m_picture.reset();
  m_converter.reset();
  m_converter_format = AV_PIX_FMT_NONE;
}

}  // namespace trackette
