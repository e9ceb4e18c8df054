// The MJPEG transcoder: a decoder and an encoder over the codec library, used to decode one
// recorder frame into a picture, change the picture and encode it again as one JPEG picture.
//
// Every operation takes one whole frame or picture and gives back one result; no picture is
// held back between calls. Failures are reported by the return value (null, -1 or a negative
// byte count) and a trace line; the objects stay valid and are closed on destruction.
#pragma once

#include <cstdint>
#include <vector>

#include "present/av_handles.h"

namespace trackette {

// The codec identifier of MJPEG video: also the `ftype` of an MJPEG frame record.
inline constexpr int kCodecMjpeg = 8;

// The codec library's identifier for one of ours; AV_CODEC_ID_NONE for an unknown one.
AVCodecID LibraryCodecId(int codec_id);

// The fixed encoder settings: MJPEG video with a fixed quantiser, full-range planar 4:2:2.
// Set between FFEncoder::Init and FFEncoder::Open; quantiser is both the minimum and the maximum
// (1 gives the best picture, 31 the smallest).
void ApplyEncoderSettings(AVCodecContext* context, int width, int height, int quantiser);

class FFDecoder {
 public:
  FFDecoder();
  ~FFDecoder() { Close(); }
  FFDecoder(const FFDecoder&) = delete;
  FFDecoder& operator=(const FFDecoder&) = delete;

  // Finds the decoder and allocates a context with the library's defaults, so that the caller
  // can set fields before Open. Closes an earlier decoder first. Null when there is no decoder.
  // The context asks for strict decoding (AV_EF_EXPLODE in err_recognition): a frame with cut or
  // damaged picture data does not decode. A caller that prefers the library's concealed picture
  // clears that bit before Open.
  AVCodecContext* Init(int codec_id);
  // Opens the context and allocates the decoded picture. 0, or -1 without a codec or on refusal.
  int Open();
  // The input packet: set its data and size to one frame's payload before DecodeVideo.
  AVPacket* Packet() { return m_packet.get(); }
  // Decodes one whole frame. The decoded picture (valid until the next call or Close), or null
  // when the frame does not decode.
  AVFrame* DecodeVideo(AVPacket* packet);
  AVFrame* DecodeVideo(const uint8_t* data, int size);
  // Points the view at the part of the picture from (left, top) to its bottom right corner. The
  // view shares the picture's planes; nothing is copied. Null when the picture is not planar YUV
  // or the corner lies outside the picture or splits a chroma sample.
  AVFrame* Crop(const AVFrame* picture, int top, int left);
  void Close();

  AVCodecContext* context() const { return m_context.get(); }
  bool opened() const { return m_opened; }

 private:
  const AVCodec* m_codec = nullptr;
  AvCodecContextPtr m_context;
  AvFramePtr m_picture;
  AvFramePtr m_view;
  AvPacketPtr m_packet;
  bool m_opened = false;
};

class FFEncoder {
 public:
  FFEncoder() = default;
  ~FFEncoder() { Close(); }
  FFEncoder(const FFEncoder&) = delete;
  FFEncoder& operator=(const FFEncoder&) = delete;

  // Finds the encoder and allocates a context; the caller then applies the encoder settings.
  AVCodecContext* Init(int codec_id);
  // Opens the context and allocates a picture of the encoder's format and size. 0 or -1.
  int Open();
  // Init(kCodecMjpeg), the encoder settings and Open in one step. 0 or -1.
  int Setup(int width, int height, int quantiser);

  // Encodes one picture as one complete JPEG picture into buffer. The picture must have the
  // encoder's pixel format and at least its size (a larger one gives its top left part). The
  // number of bytes written, or -1 when encoding fails or the buffer is too small.
  int EncodeVideo(const AVFrame* picture, uint8_t* buffer, int capacity);
  // The same into a vector that is resized to the picture's size (emptied on failure).
  int EncodeVideo(const AVFrame* picture, std::vector<uint8_t>& out);
  // Converts packed pixels of the encoder's size (for example AV_PIX_FMT_RGB24, AV_PIX_FMT_BGRA,
  // AV_PIX_FMT_YUYV422) into the encoder's picture and encodes that. stride is the byte distance
  // between rows. The number of bytes written to out, or -1.
  int EncodePacked(const uint8_t* pixels, int stride, AVPixelFormat format,
                   std::vector<uint8_t>& out);

  // A picture of the encoder's format and size, owned by the encoder, which callers may fill and
  // pass to EncodeVideo. Null before Open.
  AVFrame* Picture() const { return m_picture.get(); }
  void Close();

  AVCodecContext* context() const { return m_context.get(); }
  bool opened() const { return m_opened; }

 private:
  int Encode(const AVFrame* picture);

  const AVCodec* m_codec = nullptr;
  AvCodecContextPtr m_context;
  AvFramePtr m_picture;
  AvFramePtr m_input;    // non-owning view of the caller's picture at the encoder's size
  AvPacketPtr m_output;  // the encoded picture of the last call
  SwsContextPtr m_converter;
  AVPixelFormat m_converter_format = AV_PIX_FMT_NONE;
  int64_t m_next_pts = 0;
  bool m_opened = false;
};

// A decoder followed by an encoder. Destruction closes the encoder, then the decoder.
struct FFCodec {
  FFCodec() = default;
  ~FFCodec() {
    encoder.Close();
    decoder.Close();
  }
  FFCodec(const FFCodec&) = delete;
  FFCodec& operator=(const FFCodec&) = delete;

  FFDecoder decoder;
  FFEncoder encoder;
};

}  // namespace trackette
