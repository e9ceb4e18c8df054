// Where a display channel's pictures end up: a window of the GUI, or a headless target that keeps
// the last picture for tests and picture dumps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/pixel_rect.h"

namespace trackette {

class VideoTarget {
 public:
  virtual ~VideoTarget() = default;
  // Shows the source rectangle of a 32-bit BGRA picture (rows `pitch` bytes apart) in the
  // destination rectangle of the client area; mirrored turns the picture by 180 degrees. The rest
  // of the client area is black afterwards. The pixels are only read during the call.
  virtual void Present(const uint8_t* bgra, int pitch, PixelSize picture, const PixelRect& source,
                       const PixelRect& destination, bool mirrored) = 0;
  // Fills the rectangle of the client area with black.
  virtual void FillBlack(const PixelRect& rect) = 0;
  virtual PixelSize ClientSize() const = 0;
  virtual PixelSize ScreenSize() const = 0;
};

// Keeps the client area as it would be shown: every Present stretches its source rectangle into
// the destination rectangle (nearest pixel) over what was there.
class HeadlessVideoTarget : public VideoTarget {
 public:
  explicit HeadlessVideoTarget(PixelSize client = {848, 480}, PixelSize screen = {1920, 1080});

  void Present(const uint8_t* bgra, int pitch, PixelSize picture, const PixelRect& source,
               const PixelRect& destination, bool mirrored) override;
  void FillBlack(const PixelRect& rect) override;
  PixelSize ClientSize() const override;
  PixelSize ScreenSize() const override { return m_screen; }

  // Changes the client size (a resized window); the kept area is cleared.
  void Resize(PixelSize client);

  // The client area as BGRA rows of width * 4 bytes.
  std::vector<uint8_t> Client() const;
  int PresentCount() const;
  PixelRect LastSource() const;
  PixelRect LastDestination() const;
  bool LastMirrored() const;
  // Writes the client area as a PNG file. False on failure.
  bool WritePng(const std::filesystem::path& path) const;

 private:
  mutable std::mutex m_mutex;
  PixelSize m_client;
  PixelSize m_screen;
  std::vector<uint8_t> m_pixels;
  int m_presents = 0;
  PixelRect m_source;
  PixelRect m_destination;
  bool m_mirrored = false;
  std::vector<int> m_columns;  // source column of each covered client column, kept for reuse
};

}  // namespace trackette
