// Snapshots: the frame being shown saved as a JPEG file, transcoded when it is a half-height
// picture or one camera half of a two-camera picture.
#include <vector>

#include "common/trace.h"
#include "present/display_rects.h"
#include "present/ff_codec.h"
#include "present/jpeg_files.h"
#include "present/overlay_controller.h"
#include "present/presentation_state.h"

namespace trackette {

std::string SnapshotNamer::ModeZeroName(const std::string& target) {
  // Only the first ".jpg" counts. "a.jpg" is kept as it is, "shot" becomes "shot.jpg", and ".jpg"
  // becomes ".jpg.jpg".
  const size_t at = target.find(".jpg");
  if (at != std::string::npos && at >= 1) return target;
  return target + ".jpg";
}

std::string SnapshotNamer::Next(int mode, const std::string& target, int64_t frame_time,
                                const std::string& stamp) {
  if (mode == 0) return ModeZeroName(target);
  // The same frame time as the last call gives a numbered name: target+stamp+".jpg", then
  // "-1.jpg", then "-2.jpg". m_last_time starts at 0, so a frame with time 0 is numbered from the
  // first call.
  if (frame_time == m_last_time) {
    ++m_counter;
    return target + stamp + "-" + std::to_string(m_counter) + ".jpg";
  }
  m_last_time = frame_time;
  m_counter = 0;
  return target + stamp + ".jpg";
}

namespace {

// Opens the snapshot's decoder and an encoder of width x height at quantiser 1.
bool OpenCodec(FFCodec& codec, int width, int height) {
  AVCodecContext* context = codec.decoder.Init(kCodecMjpeg);
  if (context == nullptr) {
    Trace("KVCtrl::OnSnapShoting Init FFDecoder Failed \n");
    return false;
  }
  // A zero size lets the decoder take its size from the stream.
  context->width = 0;
  context->height = 0;
  if (codec.decoder.Open() != 0) {
    Trace("KVCtrl::OnSnapShoting Open FFDecoder Failed \n");
    return false;
  }
  context = codec.encoder.Init(kCodecMjpeg);
  if (context == nullptr) {
    Trace("KVCtrl::OnSnapShoting Init FFEncoder Failed \n");
    return false;
  }
  ApplyEncoderSettings(context, width, height, 1);
  if (codec.encoder.Open() != 0) {
    Trace("KVCtrl::OnSnapShoting Open FFEncoder Failed \n");
    return false;
  }
  return true;
}

AVFrame* DecodeFrame(FFCodec& codec, const _frame_t& frame) {
  AVPacket* packet = codec.decoder.Packet();
  // The packet borrows the frame's bytes. Clearing the pointer afterwards keeps the packet from
  // holding the frame's buffer.
  packet->data = frame.data;
  packet->size = frame.fsize;
  AVFrame* picture = codec.decoder.DecodeVideo(packet);
  packet->data = nullptr;
  packet->size = 0;
  if (picture == nullptr) Trace("KVCtrl::OnSnapShoting - ffcodec.DecodeVideo failed \n");
  return picture;
}

// Scales a picture to twice its height (bicubic) into a new full-range 4:2:2 picture.
AvFramePtr DoubleHeight(const AVFrame* picture) {
  AvFramePtr doubled = AllocPicture(AV_PIX_FMT_YUVJ422P, picture->width, picture->height * 2);
  if (!doubled) {
    Trace("CVideoCtx: buffer malloc failed!\n");
    return nullptr;
  }
  SwsContextPtr scaler(sws_getContext(
      picture->width, picture->height, static_cast<AVPixelFormat>(picture->format), picture->width,
      picture->height * 2, AV_PIX_FMT_YUVJ422P, SWS_BICUBIC, nullptr, nullptr, nullptr));
  // A scaler that cannot be created, or a scale that writes no rows, both give nullptr. The
  // doubled picture is freed by its owner.
  if (!scaler || sws_scale(scaler.get(), picture->data, picture->linesize, 0, picture->height,
                           doubled->data, doubled->linesize) <= 0)
    return nullptr;
  return doubled;
}

// The decoded picture must be writable before the date and time go into it. Without a font the
// picture goes on unstamped.
bool BurnIn(AVFrame* picture, const FontRasterizer* fonts, const std::string& text) {
  // av_frame_make_writable copies the data when the decoder still shares it, so the stamp cannot
  // change the decoder's reference.
  if (av_frame_make_writable(picture) < 0) return false;
  COverlayController overlay(fonts);
  // A failed stamp is only traced, and the snapshot still goes ahead.
  if (!BurnInDateTime(picture, overlay, text))
    Trace("KVCtrl::OnSnapShoting - date and time not stamped \n");
  return true;
}

void WriteEncoded(const _frame_t& frame, uint8_t* data, int size, const std::string& path) {
  // The copy keeps the frame's GPS fields but points at the re-encoded bytes. Neither writer's
  // result is checked.
  if (frame.gps_state == kGpsNotEvaluated || frame.gps_state == kGpsAttached) {
    _frame_t copy = frame;
    copy.data = data;
    copy.fsize = size;
    WriteExifJpeg(copy, path);
  } else {
    SaveJPEG2(data, size, path);
  }
}

}  // namespace

bool PresentationState::OnSnapShoting(const _frame_t& frame, std::string* path, int w, int h) {
  // stamp is used in the file name and burn_text in the picture, in two different formats.
  const std::string stamp = FormatFrameTime(frame.time, "%Y%m%d-%H-%M-%S");
  const std::string burn_text = FormatFrameTime(frame.time, "%Y/%m/%d %H:%M:%S");
  const int mode = display_mode.load();
  std::string final_path;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The namer, mode and target are shared under the mutex. The name reaches the caller even when
    // the snapshot then fails.
    final_path = m_namer.Next(m_mode, m_target, frame.time, stamp);
  }
  *path = final_path;
  if (frame.data == nullptr || frame.fsize <= 0) return false;

  // Modes 1 and 2 save the left or the right camera half.
  if (mode == 1 || mode == 2) {
    // One camera half. A wide half-height picture is first stamped and doubled in height.
    const bool wide = IsWideHalfHeight(w, h);
    // A wide half-height picture is doubled before cropping, so the encoder height is 2h, capped
    // at 480. If w = 1440 and h = 240 and the picture counts as wide, the encoder is 720 x 480.
    const int cut_height = wide ? 2 * h : h;
    FFCodec codec;
    if (!OpenCodec(codec, w / 2, std::min(480, cut_height))) return false;
    AVFrame* picture = DecodeFrame(codec, frame);
    // The decoded size must match the w and h the caller passed.
    if (picture == nullptr || picture->width != w || picture->height != h) return false;
    AvFramePtr doubled;
    const AVFrame* source = picture;
    if (wide) {
      if (!BurnIn(picture, m_fonts, burn_text)) return false;
      doubled = DoubleHeight(picture);
      if (!doubled) return false;
      source = doubled.get();
    }
    // The crop starts at column 0 for mode 1 and at w / 2 for mode 2.
    AVFrame* view = codec.decoder.Crop(source, 0, mode == 1 ? 0 : w / 2);
    if (view == nullptr) return false;
    // The half is encoded as one intra picture with pts 0.
    view->pict_type = AV_PICTURE_TYPE_I;
    view->pts = 0;
    // The buffer holds w / 2 × 1440 bytes: w = 1440 gives 1,036,800.
    std::vector<uint8_t> buffer(static_cast<size_t>(w / 2) * 1440);
    const int size =
        codec.encoder.EncodeVideo(view, buffer.data(), static_cast<int>(buffer.size()));
    if (size < 0) {
      Trace("KVCtrl::OnSnapShoting - ffcodec.EncodeVideo failed \n");
      return false;
    }
    WriteEncoded(frame, buffer.data(), size, final_path);
    return true;
  }

  // Full-height pictures are written from the frame's own bytes, with no transcoding.
  if (!IsHalfHeight(w, h)) {
    if (frame.gps_state == kGpsNotEvaluated || frame.gps_state == kGpsAttached)
      WriteExifJpeg(frame, final_path);
    else
      SaveJPEG(frame.data, frame.fsize, final_path);
    return true;
  }

  // A half-height picture: stamped, doubled in height and encoded again.
  FFCodec codec;
  if (!OpenCodec(codec, w, 2 * h)) return false;
  AVFrame* picture = DecodeFrame(codec, frame);
  if (picture == nullptr || picture->width != w || picture->height != h) return false;
  if (!BurnIn(picture, m_fonts, burn_text)) return false;
  AvFramePtr doubled = DoubleHeight(picture);
  if (!doubled) return false;
  // The output buffer has one of two fixed sizes, chosen by the picture size.
  std::vector<uint8_t> buffer(w == 1440 && h == 240 ? 2073600 : 2488320);
  const int size =
      codec.encoder.EncodeVideo(doubled.get(), buffer.data(), static_cast<int>(buffer.size()) - 8);
  if (size < 0) {
    Trace("KVCtrl::OnSnapShoting - ffcodec.EncodeVideo failed \n");
    return false;
  }
  WriteEncoded(frame, buffer.data(), size, final_path);
  return true;
}

}  // namespace trackette
