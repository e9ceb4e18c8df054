#include <algorithm>
#include <cstring>

#include "platform/png_writer.h"
#include "platform/video_target.h"

namespace trackette {

HeadlessVideoTarget::HeadlessVideoTarget(PixelSize client, PixelSize screen)
    : m_client(client), m_screen(screen) {
  Resize(client);
}

void HeadlessVideoTarget::Resize(PixelSize client) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_client = {std::max(client.width, 0), std::max(client.height, 0)};
  m_pixels.assign(static_cast<size_t>(m_client.width) * m_client.height * 4, 0);
  for (size_t i = 3; i < m_pixels.size(); i += 4)
    m_pixels[i] = 0xFF;
}

PixelSize HeadlessVideoTarget::ClientSize() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_client;
}

void HeadlessVideoTarget::Present(const uint8_t* bgra, int pitch, PixelSize picture,
                                  const PixelRect& source, const PixelRect& destination,
                                  bool mirrored) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_presents;
  m_source = source;
  m_destination = destination;
  m_mirrored = mirrored;
  // Only the part of the source inside the picture is read.
  const PixelRect src{std::max(source.left, 0), std::max(source.top, 0),
                      std::min(source.right, picture.width),
                      std::min(source.bottom, picture.height)};
  // The window's background is black around the picture.
  for (size_t i = 0; i < m_pixels.size(); i += 4) {
    m_pixels[i] = m_pixels[i + 1] = m_pixels[i + 2] = 0;
    m_pixels[i + 3] = 0xFF;
  }
  if (bgra == nullptr || src.empty() || destination.empty()) return;
  const int dw = destination.width();
  const int dh = destination.height();
  const int x0 = std::max(destination.left, 0);
  const int x1 = std::min(destination.right, m_client.width);
  const int y0 = std::max(destination.top, 0);
  const int y1 = std::min(destination.bottom, m_client.height);
  for (int y = y0; y < y1; ++y) {
    int v = y - destination.top;
    if (mirrored) v = dh - 1 - v;
    const int sy = src.top + static_cast<int>(static_cast<int64_t>(v) * src.height() / dh);
    const uint8_t* srow = bgra + static_cast<ptrdiff_t>(sy) * pitch;
    uint8_t* drow = m_pixels.data() + (static_cast<size_t>(y) * m_client.width) * 4;
    for (int x = x0; x < x1; ++x) {
      int u = x - destination.left;
      if (mirrored) u = dw - 1 - u;
      const int sx = src.left + static_cast<int>(static_cast<int64_t>(u) * src.width() / dw);
      std::memcpy(drow + static_cast<size_t>(x) * 4, srow + static_cast<size_t>(sx) * 4, 3);
      drow[static_cast<size_t>(x) * 4 + 3] = 0xFF;
    }
  }
}

void HeadlessVideoTarget::FillBlack(const PixelRect& rect) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, m_client.height); ++y) {
    for (int x = std::max(rect.left, 0); x < std::min(rect.right, m_client.width); ++x) {
      uint8_t* p = m_pixels.data() + (static_cast<size_t>(y) * m_client.width + x) * 4;
      p[0] = p[1] = p[2] = 0;
      p[3] = 0xFF;
    }
  }
}

std::vector<uint8_t> HeadlessVideoTarget::Client() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_pixels;
}

int HeadlessVideoTarget::PresentCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_presents;
}

PixelRect HeadlessVideoTarget::LastSource() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_source;
}

PixelRect HeadlessVideoTarget::LastDestination() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_destination;
}

bool HeadlessVideoTarget::LastMirrored() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_mirrored;
}

bool HeadlessVideoTarget::WritePng(const std::filesystem::path& path) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return WritePngBgra(path, m_pixels.data(), m_client.width * 4, m_client.width, m_client.height);
}

}  // namespace trackette
