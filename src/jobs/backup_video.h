// Half-height recordings (720 or 1440 wide, 240 or 288 high) are written at double height: each
// frame is decoded, the date and time are burnt in, the picture is scaled to twice its height
// and encoded again as one JPEG picture.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "present/av_handles.h"
#include "present/ff_codec.h"
#include "present/overlay_controller.h"

namespace trackette {
class FontRasterizer;
}

namespace trackette::backup {

// The stamp text of output frame i: the output's start time plus i / fps whole seconds, local.
std::string StampText(std::time_t start, uint32_t frame, uint32_t fps);

class HalfHeightEncoder {
 public:
  HalfHeightEncoder();
  ~HalfHeightEncoder();
  HalfHeightEncoder(const HalfHeightEncoder&) = delete;
  HalfHeightEncoder& operator=(const HalfHeightEncoder&) = delete;

  // Sets the codec pair up afresh for source pictures of width x height. False (with a trace
  // line) when the decoder, the encoder or the picture memory cannot be had.
  bool Setup(FFCodec& codec, int width, int height);
  // Decodes one frame, stamps it, doubles its height and encodes it into out. The encoded size,
  // or -1 when the frame does not decode or encode.
  int Transcode(FFCodec& codec, const uint8_t* data, uint32_t size, const std::string& stamp,
                uint8_t* out, int capacity);

 private:
  std::unique_ptr<FontRasterizer> m_fonts;
  std::unique_ptr<COverlayController> m_overlay;
  AvFramePtr m_doubled;
  SwsContext* m_scaler = nullptr;  // owned; reused while the source format and size stay
};

}  // namespace trackette::backup
