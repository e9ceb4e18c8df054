// CVideoCtx: one display channel. Each delivered MJPEG frame is decoded, stamped with its date
// and time when it is a half-height picture, converted and scaled with the user's colour settings
// straight into the off-screen surface, handed to the snapshot and text hook, and the channel's
// part of the surface is shown in the channel's VideoTarget.
#pragma once

#include <cstdint>
#include <vector>

#include "common/crit_secs.h"
#include "common/my_thread.h"
#include "platform/video_target.h"
#include "present/av_handles.h"
#include "present/dd_ctx.h"
#include "present/display_rects.h"
#include "present/ff_codec.h"
#include "present/frame_record.h"
#include "present/overlay_controller.h"
#include "present/presentation_state.h"

namespace trackette {

class CVideoCtx : public CMyThread, public CCritSecs {
 public:
  // state: the facade's shared presentation state (settings, snapshot, messages); outlives this.
  explicit CVideoCtx(PresentationState* state);
  ~CVideoCtx() override;

  bool Start() override;
  void Stop(uint32_t timeout_ms) override;
  int Run() override { return 0; }
  void WaitIdle(uint32_t timeout_ms) override { CMyThread::WaitIdle(timeout_ms); }

  // Binds the window and the channel's queue, creates the device and opens the MJPEG decoder.
  bool Init(VideoTarget* window, const void* queue, int value);
  // Shows one frame: 0 shown, 1 failed (the frame is skipped).
  int Render(const _frame_t& frame);
  // Shows the last frame again; gives up at once while a frame is being rendered.
  void Repaint();
  void ForgetLastFrame();

  // --- For tests and tools ---
  // The surface depth: 32 (BGRA); any other depth gets no scaler and nothing is shown.
  void SetSurfaceDepth(int bits_per_pixel) { m_depth = bits_per_pixel; }
  PixelSize SurfaceSize() const { return m_surface.Size(); }
  PixelSize ScaledSize() const { return m_scaled; }
  PixelSize DecodedSize() const { return m_source_size; }
  int SizeCodeValue() const { return m_size_code; }
  const CDDS7Ctx& Surface() const { return m_surface; }
  // The scaler's colour details as last set (16.16 fixed point).
  ColourDetails AppliedColour() const { return m_applied_colour; }

 private:
  bool InitCodec(int id, const uint8_t* config, int length);
  bool CreateDevice();
  // Decodes and draws the frame into the surface; false on failure.
  bool ProcessFrame(const _frame_t& frame, int* width, int* height);
  bool InitDisplayBuffer(const AVFrame* picture);
  void PostGps(const _frame_t& frame);
  int Channel() const;

  PresentationState* m_state;
  VideoTarget* m_window = nullptr;
  const void* m_queue = nullptr;
  int m_value = 0;

  CDDraw7Ctx m_device;
  CDDS7Ctx m_surface;
  int m_depth = 32;
  PixelSize m_surface_size{1280, 720};

  FFDecoder m_decoder;
  int m_decoder_id = 0;
  std::vector<uint8_t> m_decoder_config;
  SwsContextPtr m_scaler;
  AVPixelFormat m_scaler_source_format = AV_PIX_FMT_NONE;
  bool m_full_range = false;  // the decoded picture uses the full 0..255 range
  bool m_have_display_buffer = false;
  ColourDetails m_applied_colour;
  COverlayController m_overlay;

  // The last frame shown, with its own copy of the payload and configuration.
  _frame_t m_last{};
  std::vector<uint8_t> m_last_payload;
  std::vector<uint8_t> m_last_config;
  bool m_has_last = false;

  PixelRect m_window_rect;
  PixelSize m_source_size;
  PixelSize m_scaled;
  int m_ratio_mode = 0;
  int m_size_code = 0;
};

}  // namespace trackette
