// What the player facade shares with its two video contexts: the display settings, the snapshot
// request, the banner after a snapshot, the sizes of the last picture and where the engine's
// messages go. The facade owns one and hands it to both contexts.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "common/message_sink.h"
#include "platform/font_rasterizer.h"
#include "present/dd_ctx.h"
#include "present/frame_record.h"

namespace trackette {

// The final file name of a snapshot. Mode 0: the target is the file name (".jpg" appended unless
// it holds ".jpg" after its first character). Other modes: the target is a prefix and the name is
// the frame's time; a second snapshot of the same second is numbered.
class SnapshotNamer {
 public:
  static std::string ModeZeroName(const std::string& target);
  std::string Next(int mode, const std::string& target, int64_t frame_time,
                   const std::string& stamp);

 private:
  int64_t m_last_time = 0;
  int m_counter = 0;
};

// The speed text for a speed code ("X2" .. "X5", "X1/2" .. "X1/5"); empty for normal speed.
std::string SpeedText(int speed_code);

// The banner's first line: the path, cut to 34 characters and ".." when it has 35 or more.
std::string BannerLine(const std::string& path);

class PresentationState {
 public:
  explicit PresentationState(MessageSink* sink = nullptr, const FontRasterizer* fonts = nullptr)
      : m_sink(sink), m_fonts(fonts) {}

  // --- Display settings (user interface thread writes, render threads read) ---
  std::atomic<bool> flip{false};
  std::atomic<int> display_mode{0};
  std::atomic<int> ratio_mode{0};
  std::atomic<int> brightness{0};
  std::atomic<int> contrast{0};
  std::atomic<int> saturation{0};
  std::atomic<bool> render{true};
  std::atomic<int> speed_code{1};
  std::atomic<int> speed_text_size{168};  // tenths of a point

  // The queue of channel 1; a video context with another queue is channel 2.
  std::atomic<const void*> channel1_queue{nullptr};

  // --- Shared with the render threads ---
  std::atomic<int> rebuild_counter{0};
  std::atomic<int> picture_width{0};  // the decoded size recorded for the surface
  std::atomic<int> picture_height{0};
  std::atomic<int> scaled_width{0};
  std::atomic<int> scaled_height{0};

  MessageSink* Sink() const { return m_sink; }
  const FontRasterizer* Fonts() const { return m_fonts; }
  // The sender named with every message (the facade).
  void SetSender(intptr_t sender) { m_sender = sender; }
  void Post(uint32_t message, intptr_t lparam) const {
    if (m_sink != nullptr) m_sink->Post(message, m_sender, lparam);
  }

  // --- Snapshots ---
  // 0 refused (both channels still pending, or an empty target); 1 stored, both channels
  // pending. The caller then has both video contexts repaint.
  int RequestSnapshot(int mode, int a, int b, const std::string& target);
  bool SnapshotPending(int channel) const;
  // A new recording became current or was closed: the banner stops.
  void ResetBanner();
  std::string LastSnapshotPath() const;
  bool BannerShown() const;

  // The per-frame hook of a video context after the picture is in the surface: takes a pending
  // snapshot, draws the save banner and the speed text.
  void DrawFrameOverlays(int channel, SurfaceCanvas& dc, const _frame_t& frame, int speed_code,
                         int w, int h);
  // Takes one snapshot of the frame; path receives the file name. True once the file-writing
  // step was reached.
  bool OnSnapShoting(const _frame_t& frame, std::string* path, int w, int h);
  // Draws black outlines at the eight offsets d around (x, y), then the text in the colour.
  void DrawOutlinedText(SurfaceCanvas& dc, int x, int y, std::string_view text,
                        const FontSpec& font, uint32_t colour, int d);

 private:
  MessageSink* m_sink;
  const FontRasterizer* m_fonts;
  intptr_t m_sender = 0;

  mutable std::mutex m_mutex;  // guards everything below
  int m_pending[2] = {0, 0};
  int m_mode = 0;
  int m_param_a = 0;
  int m_param_b = 0;
  std::string m_target;
  bool m_banner = false;
  int m_banner_frames = 0;
  std::string m_last_path;
  SnapshotNamer m_namer;
};

}  // namespace trackette
