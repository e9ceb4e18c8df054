/*
 * Produces double-height MJPEG frames. Setup must succeed before Transcode, which returns -1 while
 * no doubled picture exists. Transcode takes each frame along one path: the packet is decoded, the
 * date-and-time stamp is burnt into the decoded picture, the picture is scaled to the doubled size
 * in YUVJ422P, and it is encoded into the caller's buffer. The scaler, the font rasterizer and the
 * overlay persist across frames.
 */
#include "jobs/backup_video.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include "common/trace.h"
#include "jobs/backup_internal.h"
#include "platform/font_rasterizer.h"

namespace trackette::backup {

std::string StampText(std::time_t start, uint32_t frame, uint32_t fps) {
  // With fps 0, every frame gets the start time itself.
  const int64_t seconds = fps == 0 ? 0 : frame / fps;
  return FormatFrameTime(static_cast<int64_t>(start) + seconds, "%Y/%m/%d  %H:%M:%S");
}

HalfHeightEncoder::HalfHeightEncoder() = default;

HalfHeightEncoder::~HalfHeightEncoder() {
  sws_freeContext(m_scaler);
}

bool HalfHeightEncoder::Setup(FFCodec& codec, int width, int height) {
  if (codec.decoder.Init(kCodecMjpeg) == nullptr) {
    Trace("CSourceBoxCtx: Init FFDecoder Failed \n");
    return false;
  }
  if (codec.decoder.Open() != 0) {
    Trace("CSourceBoxCtx: Open FFDecoder Failed \n");
    return false;
  }
  AVCodecContext* encoder = codec.encoder.Init(kCodecMjpeg);
  if (encoder == nullptr) {
    Trace("CSourceBoxCtx: Init FFEncoder Failed \n");
    return false;
  }
  // The encoder is configured at double height to match m_doubled.
  ApplyEncoderSettings(encoder, width, 2 * height, kHalfHeightQuantiser);
  if (codec.encoder.Open() != 0) {
    Trace("CSourceBoxCtx: Open FFEncoder Failed \n");
    return false;
  }
  // The doubled picture is allocated again on every Setup. The fonts and the overlay are created
  // only once.
  m_doubled = AllocPicture(AV_PIX_FMT_YUVJ422P, width, 2 * height);
  if (!m_doubled) {
    Trace("CVideoCtx: buffer malloc failed!\n");
    return false;
  }
  if (!m_fonts) {
    m_fonts = FontRasterizer::Create();
    m_overlay = std::make_unique<COverlayController>(m_fonts.get());
  }
  return true;
}

int HalfHeightEncoder::Transcode(FFCodec& codec, const uint8_t* data, uint32_t size,
                                 const std::string& stamp, uint8_t* out, int capacity) {
  if (!m_doubled) return -1;
  AVPacket* packet = codec.decoder.Packet();
  // The packet borrows the caller's buffer. Its fields are cleared right after decoding so that
  // the decoder's packet keeps no pointer to it.
  packet->data = const_cast<uint8_t*>(data);
  packet->size = static_cast<int>(size);
  AVFrame* picture = codec.decoder.DecodeVideo(packet);
  packet->data = nullptr;
  packet->size = 0;
  // The picture must be writable because the stamp is drawn into it.
  if (picture == nullptr || av_frame_make_writable(picture) < 0) {
    Trace("FATSaveByGroup - ffcodec.DecodeVideo failed \n");
    return -1;
  }
  // If the stamp fails, this is only traced, and the frame is still scaled and encoded.
  if (!m_fonts || !BurnInDateTime(picture, *m_overlay, stamp))
    Trace("FATSaveByGroup - the date and time could not be burnt in \n");

  // The cached context is kept while the source size and format match. Otherwise it is freed and
  // replaced.
  m_scaler = sws_getCachedContext(m_scaler, picture->width, picture->height,
                                  static_cast<AVPixelFormat>(picture->format), m_doubled->width,
                                  m_doubled->height, AV_PIX_FMT_YUVJ422P, SWS_BICUBIC, nullptr,
                                  nullptr, nullptr);
  if (m_scaler == nullptr) {
    Trace("FATSaveByGroup - no scaler for the picture \n");
    return -1;
  }
  sws_scale(m_scaler, picture->data, picture->linesize, 0, picture->height, m_doubled->data,
            m_doubled->linesize);
  // Returns the encoder's result: the encoded size, or a negative value on failure.
  return codec.encoder.EncodeVideo(m_doubled.get(), out, capacity);
}

}  // namespace trackette::backup
