/*
 * Draws each channel's overlays on its surface: it takes a pending snapshot, shows a two-line
 * "file save ok" banner with the saved path, and shows the playback speed. RequestSnapshot arms
 * both channels at once. Each channel's DrawFrameOverlays call then takes its own snapshot through
 * OnSnapShoting and clears that channel's flag. m_mutex guards the snapshot and banner state
 * shared by the channels. The snapshot write and all drawing happen with the lock released.
 */
#include "common/trace.h"
#include "present/presentation_state.h"

namespace trackette {

namespace {
constexpr uint32_t kGreen = 0x0000FF00;  // 0x00BBGGRR
constexpr uint32_t kBlack = 0x00000000;
}  // namespace

// Codes 2 to 9 map in order, for example 2 to "X2" and 6 to "X1/2"; any other code gives an empty
// string.
std::string SpeedText(int speed_code) {
  static constexpr const char* kTexts[] = {"X2", "X3", "X4", "X5", "X1/2", "X1/3", "X1/4", "X1/5"};
  if (speed_code < 2 || speed_code > 9) return "";
  return kTexts[speed_code - 2];
}

// A path of 35 or more characters is cut to its first 34 plus "..", 36 characters in all.
std::string BannerLine(const std::string& path) {
  if (path.size() < 35) return path;
  return path.substr(0, 34) + "..";
}

// Refused only when both channels are still pending or no target is given. If just one channel is
// still pending, the call is accepted: it overwrites the parameters and re-arms both channels.
int PresentationState::RequestSnapshot(int mode, int a, int b, const std::string& target) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if ((m_pending[0] != 0 && m_pending[1] != 0) || target.empty()) return 0;
  m_mode = mode;
  m_param_a = a;
  m_param_b = b;
  m_target = target;
  m_pending[0] = m_pending[1] = 1;
  return 1;
}

bool PresentationState::SnapshotPending(int channel) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return channel >= 0 && channel < 2 && m_pending[channel] != 0;
}

void PresentationState::ResetBanner() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_banner = false;
  m_banner_frames = 0;
}

std::string PresentationState::LastSnapshotPath() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_last_path;
}

bool PresentationState::BannerShown() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_banner;
}

// The outline comes from eight black copies offset by d pixels around the point, with the coloured
// text drawn on top. Mirroring follows flip and the scaled size and is switched off afterwards.
void PresentationState::DrawOutlinedText(SurfaceCanvas& dc, int x, int y, std::string_view text,
                                         const FontSpec& font, uint32_t colour, int d) {
  dc.SetMirror(flip.load(), PixelSize{scaled_width.load(), scaled_height.load()});
  static constexpr int kOffsets[8][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1},
                                         {0, -1},  {0, 1},  {-1, 0}, {1, 0}};
  for (const auto& o : kOffsets)
    dc.DrawText(x + o[0] * d, y + o[1] * d, text, font, kBlack);
  dc.DrawText(x, y, text, font, colour);
  dc.SetMirror(false, {});
}

void PresentationState::DrawFrameOverlays(int channel, SurfaceCanvas& dc, const _frame_t& frame,
                                          int speed, int w, int h) {
  if (channel < 0 || channel > 1) return;
  bool pending = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    pending = m_pending[channel] != 0;
  }
  // The banner is shown only when the file was written and the mode is non-zero, and its frame
  // count restarts. The path is kept whenever OnSnapShoting reports one, even if the write failed.
  if (pending) {
    std::string path;
    const bool written = OnSnapShoting(frame, &path, w, h);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!path.empty()) m_last_path = path;
    m_banner = written && m_mode != 0;
    m_banner_frames = 0;
    m_pending[channel] = 0;
  }
  bool banner = false;
  std::string line;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    banner = m_banner;
    line = BannerLine(m_last_path);
    // Both channels advance the same counter, so with two channels drawing, the banner ends after
    // about 60 calls in total rather than 60 frames per channel.
    if (banner && ++m_banner_frames > 60) {
      m_banner_frames = 0;
      m_banner = false;
    }
  }
  if (banner) {
    // Pictures narrower than 1024 use the smaller font and put the second line at y 48; wider ones
    // use 280 and y 60.
    const FontSpec font{PointFontHeight(w < 1024 ? 196 : 280), 0, 400};
    DrawOutlinedText(dc, 20, 20, line, font, kGreen, 1);
    DrawOutlinedText(dc, 20, w < 1024 ? 48 : 60, "file save ok", font, kGreen, 1);
  }
  if (speed >= 2 && speed <= 9) {
    const FontSpec font{PointFontHeight(speed_text_size.load()), 0, 700};
    const int scaled = scaled_width.load();
    // Example: with a scaled width of 1280, display mode 1 puts the text at x 580, near the right
    // edge of the left half; other modes put it at 1220.
    const int x = display_mode.load() == 1 ? scaled / 2 - 60 : scaled - 60;
    const int y = picture_width.load() < 640 || picture_height.load() < 480 ? 4 : 16;
    DrawOutlinedText(dc, x, y, SpeedText(speed), font, kGreen, 1);
  }
}

}  // namespace trackette
