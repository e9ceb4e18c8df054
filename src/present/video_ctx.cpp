/*
 * Decodes and shows one channel's frames in a window surface, guarded by the object's own lock.
 * Init binds the window, creates the surface and an MJPEG decoder, then starts the thread. Render
 * keeps a private copy of each frame, reopens the decoder when the codec or its configuration
 * changes, and calls ProcessFrame. ProcessFrame decodes, rebuilds the scaler and surface when the
 * window, picture size, ratio or pixel format changes, stamps half-height pictures, applies the
 * colour settings, scales into the 32-bit surface and draws overlays; Render then blits. Repaint
 * redraws from the kept frame. Shared settings and counters live in PresentationState.
 */
#include "present/video_ctx.h"

#include <cstring>
#include <memory>

extern "C" {
#include <libavutil/mem.h>
}

#include "common/trace.h"
#include "format/recording_model.h"
#include "present/display_rects.h"

namespace trackette {

namespace {

// This format puts two spaces between date and time, unlike the snapshot stamp.
constexpr const char* kBurnInFormat = "%Y/%m/%d  %H:%M:%S";

// The scaler takes JPEG's full-range formats as their plain formats with a full source range.
AVPixelFormat PlainFormat(AVPixelFormat format, bool* full_range) {
  *full_range = true;
  switch (format) {
    case AV_PIX_FMT_YUVJ420P:
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
      return AV_PIX_FMT_YUV440P;
    default:
      *full_range = false;
      return format;
  }
}

}  // namespace

CVideoCtx::CVideoCtx(PresentationState* state)
    : m_state(state), m_overlay(state != nullptr ? state->Fonts() : nullptr) {}

CVideoCtx::~CVideoCtx() {
  // Stop runs first, waiting up to 1000, before the scaler, decoder and surface are released.
  Stop(1000);
  m_scaler.reset();
  m_decoder.Close();
  m_surface.Release();
}

bool CVideoCtx::Start() {
  return CMyThread::Start();
}

void CVideoCtx::Stop(uint32_t timeout_ms) {
  {
    CritSecLock lock(*this);
    // With this flag cleared, the next ProcessFrame has to rebuild the display buffer.
    m_have_display_buffer = false;
  }
  CMyThread::Stop(timeout_ms);
}

int CVideoCtx::Channel() const {
  // Both contexts compare against the same shared pointer: the channel-1 queue gives 0, any other
  // queue gives 1.
  return m_queue != m_state->channel1_queue.load() ? 1 : 0;
}

bool CVideoCtx::Init(VideoTarget* window, const void* queue, int value) {
  {
    CritSecLock lock(*this);
    m_window = window;
    m_queue = queue;
    m_value = value;
    m_device.Bind(window);
    // The surface is created only when it is not ready yet. The decoder opens as MJPEG with no
    // configuration, and Start runs after the lock is released.
    if (!m_surface.Ready() && !CreateDevice()) return false;
    if (!InitCodec(kCodecMjpeg, nullptr, 0)) return false;
  }
  return Start();
}

bool CVideoCtx::CreateDevice() {
  m_surface.Release();
  if (!m_surface.Create(m_surface_size, m_depth)) {
    Trace("DirectDraw: not enough system memory\n");
    return false;
  }
  Trace("DirectDraw: create surface ok\n");
  m_device.ResetDisplayState();
  return true;
}

bool CVideoCtx::InitCodec(int id, const uint8_t* config, int length) {
  m_decoder.Close();
  m_decoder_id = id;
  // A null config or a length of zero or less leaves the stored configuration empty.
  m_decoder_config.assign(config, config + (config != nullptr && length > 0 ? length : 0));
  AVCodecContext* context = m_decoder.Init(id);
  if (context == nullptr) {
    Trace("CVideoCtx::Init_FFM_Codec avcodec_find_decoder() Failed...\n");
    return false;
  }
  context->width = 0;
  context->height = 0;
  if (!m_decoder_config.empty()) {
    const size_t n = m_decoder_config.size();
    // The extradata is zero-padded as FFmpeg requires. If allocation fails, the decoder opens
    // without extradata.
    context->extradata = static_cast<uint8_t*>(av_mallocz(n + AV_INPUT_BUFFER_PADDING_SIZE));
    if (context->extradata != nullptr) {
      std::memcpy(context->extradata, m_decoder_config.data(), n);
      context->extradata_size = static_cast<int>(n);
    }
  }
  if (m_decoder.Open() != 0) {
    Trace("CVideoCtx::Init_FFM_Codec avcodec_open() Failed...\n");
    return false;
  }
  // Clearing the size makes the next decoded picture count as a new size, which forces a
  // display-buffer rebuild.
  m_source_size = {};
  return true;
}

void CVideoCtx::ForgetLastFrame() {
  CritSecLock lock(*this);
  m_has_last = false;
}

int CVideoCtx::Render(const _frame_t& frame_in) {
  CritSecLock lock(*this);
  const int channel = Channel();
  // Keep the frame and its bytes: the payload lives in a staging arena that moves on.
  if (&frame_in != &m_last) {
    m_last = frame_in;
    if (frame_in.data != nullptr && frame_in.fsize > 0)
      m_last_payload.assign(frame_in.data, frame_in.data + frame_in.fsize);
    else
      m_last_payload.clear();
    if (frame_in.config != nullptr && frame_in.config_size > 0)
      m_last_config.assign(frame_in.config, frame_in.config + frame_in.config_size);
    else
      m_last_config.clear();
    // The kept frame points at its own copies; empty copies give null pointers.
    m_last.data = m_last_payload.empty() ? nullptr : m_last_payload.data();
    m_last.fsize = static_cast<int32_t>(m_last_payload.size());
    m_last.config = m_last_config.empty() ? nullptr : m_last_config.data();
    m_last.config_size = static_cast<int32_t>(m_last_config.size());
  }
  const _frame_t& frame = m_last;
  // The decoder is reopened for a first frame (index 0) with a new configuration, for a different
  // frame type, or when it is not open.
  if ((frame.index == 0 && m_last_config != m_decoder_config) || frame.ftype != m_decoder_id ||
      !m_decoder.opened())
    InitCodec(frame.ftype, m_last_config.data(), static_cast<int>(m_last_config.size()));
  m_has_last = true;
  m_state->Post(kMsgPosition, frame.index);
  // ProcessFrame rebuilds while the shared counter is above zero, and each successful frame takes
  // one off. Setting 2 makes the next two successful renders, from either context, rebuild.
  if (m_state->SnapshotPending(channel)) m_state->rebuild_counter.store(2);

  int width = 0;
  int height = 0;
  const bool ok = ProcessFrame(frame, &width, &height);
  if (!ok) return 1;
  int counter = m_state->rebuild_counter.load();
  // This compare-and-swap loop decrements without going below zero even when the other context
  // decrements at the same time.
  while (counter > 0 && !m_state->rebuild_counter.compare_exchange_weak(counter, counter - 1)) {
  }

  m_size_code = SizeCode(width, height);
  // With rendering off, the frame is still processed (GPS, snapshot, overlays) but not blitted.
  if (m_state->render.load())
    m_device.Blit(m_surface, m_scaled, m_size_code, m_state->display_mode.load(),
                  m_state->ratio_mode.load());
  return 0;
}

void CVideoCtx::PostGps(const _frame_t& frame) {
  if (m_state->Sink() == nullptr) return;
  // The entry's ownership travels with the message, keyed by the frame index. An unusable fix
  // posts an invalid entry, and any other state posts nothing.
  if (frame.gps_state == kGpsAttached) {
    auto entry = std::make_unique<_GpsValEntry>();
    entry->time_key = static_cast<uint32_t>(frame.index);
    entry->valid = 1;
    entry->latitude = frame.latitude;
    entry->longitude = frame.longitude;
    entry->speed = frame.speed_kmh;
    entry->course = frame.course;
    m_state->Post(kMsgGps, reinterpret_cast<intptr_t>(entry.release()));
  } else if (frame.gps_state == kGpsUnusable) {
    auto entry = std::make_unique<_GpsValEntry>();
    entry->valid = 0;
    m_state->Post(kMsgGps, reinterpret_cast<intptr_t>(entry.release()));
  }
}

bool CVideoCtx::ProcessFrame(const _frame_t& frame, int* width, int* height) {
  // GPS is posted before decoding, so frames that fail to decode still report it.
  PostGps(frame);
  AVFrame* picture = nullptr;
  if (frame.data != nullptr && frame.fsize > 0)
    picture = m_decoder.DecodeVideo(frame.data, frame.fsize);
  // The flip and ratio settings are read before the decode check, so a ratio change is recorded
  // even on a failed frame.
  m_device.flip = m_state->flip.load();
  const int ratio = m_state->ratio_mode.load();
  const bool ratio_changed = ratio != m_ratio_mode;
  m_ratio_mode = ratio;
  if (picture == nullptr) return false;
  const int w = picture->width;
  const int h = picture->height;
  // A picture of one camera has no channel to choose: the choice goes back to both, so that it
  // shows whole and the menu marks what is in force.
  if (!IsTwoCameraPicture(w, h)) m_state->display_mode.store(0);

  // The display state is reset only when both the width and the height differ from the last
  // picture.
  if (w != m_source_size.width && h != m_source_size.height) m_device.ResetDisplayState();

  const PixelSize client = m_window != nullptr ? m_window->ClientSize() : m_surface_size;
  const PixelRect client_rect{0, 0, client.width, client.height};

  // A rebuild is needed when the display buffer is gone, the client area or picture size changed,
  // the rebuild counter is set, the ratio changed, or the pixel format differs from the scaler's.
  if (!m_have_display_buffer || client_rect != m_window_rect || PixelSize{w, h} != m_source_size ||
      m_state->rebuild_counter.load() != 0 || ratio_changed ||
      picture->format != m_scaler_source_format) {
    m_surface.Clear();
    m_window_rect = client_rect;
    m_source_size = {w, h};
    if (!InitDisplayBuffer(picture)) {
      Trace("if (!Init_FFM_Buf())\n");
      return false;
    }
  }

  m_state->picture_width.store(w);
  m_state->picture_height.store(h);
  const PixelSize needed = SurfaceSizeFor(w, h);
  // The surface is recreated whenever the size SurfaceSizeFor wants differs, or the surface is not
  // ready.
  if (needed != m_surface.Size() || !m_surface.Ready()) {
    m_surface_size = needed;
    if (!CreateDevice()) return false;
  }

  // Only a 32-bit surface with a scaler can take the picture; otherwise the frame counts as
  // failed.
  if (m_surface.BitsPerPixel() != 32 || !m_scaler) return false;
  // If the picture cannot be made writable, the stamp is skipped and the picture is shown
  // unstamped.
  if (IsHalfHeight(w, h) && av_frame_make_writable(picture) >= 0)
    BurnInDateTime(picture, m_overlay, FormatFrameTime(frame.time, kBurnInFormat));

  // The colour settings apply to this very picture.
  int* inv_table = nullptr;
  int* table = nullptr;
  int src_range = 0;
  int dst_range = 0;
  int b = 0;
  int c = 0;
  int s = 0;
  if (sws_getColorspaceDetails(m_scaler.get(), &inv_table, &src_range, &table, &dst_range, &b, &c,
                               &s) >= 0) {
    const ColourDetails details = ColourToDetails(
        m_state->brightness.load(), m_state->contrast.load(), m_state->saturation.load());
    // A full-range JPEG source forces source range 1; otherwise the scaler's own range stays.
    const int want_range = m_full_range ? 1 : src_range;
    // The scaler is reconfigured only when the colour values or the range actually differ.
    if (details != ColourDetails{b, c, s} || want_range != src_range) {
      sws_setColorspaceDetails(m_scaler.get(), inv_table, want_range, table, dst_range,
                               details.brightness, details.contrast, details.saturation);
    }
    m_applied_colour = details;
  }
  // The surface is one packed plane, so only the first pointer and stride are set.
  uint8_t* const dst[4] = {m_surface.Pixels(), nullptr, nullptr, nullptr};
  const int dst_stride[4] = {m_surface.Pitch(), 0, 0, 0};
  if (sws_scale(m_scaler.get(), picture->data, picture->linesize, 0, h, dst, dst_stride) <= 0)
    return false;

  SurfaceCanvas dc(&m_surface, m_state->Fonts());
  m_state->DrawFrameOverlays(Channel(), dc, frame, m_state->speed_code.load(), w, h);
  *width = w;
  *height = h;
  return true;
}

bool CVideoCtx::InitDisplayBuffer(const AVFrame* picture) {
  const int w = picture->width;
  const int h = picture->height;
  const PixelSize screen = m_window != nullptr ? m_window->ScreenSize() : PixelSize{w, h};
  const PixelSize client{m_window_rect.width(), m_window_rect.height()};
  PixelSize scaled;
  // In full screen the picture keeps its own size; half-height pictures are never reduced.
  if (m_window != nullptr && IsFullScreen(client, screen)) {
    // Full screen: the picture at its own size, reduced to the screen when larger.
    scaled = {w, h};
    if (!IsHalfHeight(w, h) && (w > screen.width || h > screen.height)) {
      // A nonzero ratio mode clamps each dimension on its own, which can change the aspect. Ratio
      // 0 fits the picture through FullScreenDestination.
      if (m_ratio_mode != 0) {
        scaled = {std::min(w, screen.width), std::min(h, screen.height)};
      } else {
        const PixelRect fit = FullScreenDestination(PixelRect{0, 0, screen.width, screen.height},
                                                    SizeCode(w, h), 0, {w, h}, 0);
        scaled = {fit.width(), fit.height()};
      }
    }
  } else {
    scaled = ScaledSizeFor(FitBufferToPicture(m_window_rect, w, h), w, h);
  }
  m_scaled = scaled;
  m_state->scaled_width.store(scaled.width);
  m_state->scaled_height.store(scaled.height);
  // Clearing this before the rebuild means a failure leaves no display buffer, and the next frame
  // tries again.
  m_have_display_buffer = false;
  m_scaler.reset();
  m_scaler_source_format = AV_PIX_FMT_NONE;
  // Only a depth of 32 gets a scaler format.
  const AVPixelFormat format = m_depth == 32 ? ScalerFormatForDepth(m_depth) : AV_PIX_FMT_NONE;
  if (format == AV_PIX_FMT_NONE) {
    Trace("CVideoCtx: Cannot init context!\n");
    return false;
  }
  const AVPixelFormat source =
      PlainFormat(static_cast<AVPixelFormat>(picture->format), &m_full_range);
  m_scaler.reset(sws_getContext(w, h, source, scaled.width, scaled.height, format, SWS_AREA,
                                nullptr, nullptr, nullptr));
  if (!m_scaler) {
    Trace("CVideoCtx: Cannot init context!\n");
    return false;
  }
  // The original format is recorded, not the plain one, because ProcessFrame compares it with
  // picture->format.
  m_scaler_source_format = static_cast<AVPixelFormat>(picture->format);
  m_have_display_buffer = true;
  return true;
}

void CVideoCtx::Repaint() {
  // When the lock is busy, for example during a render, the repaint is skipped.
  if (!TryEnter()) return;
  if (m_has_last) {
    // The lock is left first, because Render takes it on its own.
    Leave();
    Render(m_last);
    return;
  }
  const PixelSize client = m_window != nullptr ? m_window->ClientSize() : PixelSize{};
  const PixelRect client_rect{0, 0, client.width, client.height};
  if (m_window != nullptr) {
    // With a window, a missing surface or a failed blit fills the client area black; without a
    // window nothing is drawn.
    if (!m_surface.Ready() ||
        !m_device.Blit(m_surface, m_scaled, m_size_code, m_state->display_mode.load(),
                       m_state->ratio_mode.load()))
      m_window->FillBlack(client_rect);
  }
  Leave();
}

}  // namespace trackette
