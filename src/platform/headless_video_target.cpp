/*
 * Keeps an in-memory BGRA image of a window's client area for runs without a display and records
 * each Present's arguments. Resize reallocates the buffer as opaque black. Present blackens
 * everything outside the destination rectangle, then scales the clipped source rectangle of the
 * caller's picture into it by nearest pixel, mirrored on both axes when asked. The accessors and
 * WritePng take the same mutex as the writers, so the copy Client returns is never half-drawn.
 */
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/png_writer.h"
#include "platform/video_target.h"

namespace trackette {

HeadlessVideoTarget::HeadlessVideoTarget(PixelSize client, PixelSize screen)
    : m_client(client), m_screen(screen) {
  // Resize allocates the buffer; the member initializer alone leaves it empty.
  Resize(client);
}

void HeadlessVideoTarget::Resize(PixelSize client) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Negative sizes clamp to zero, giving an empty buffer.
  m_client = {std::max(client.width, 0), std::max(client.height, 0)};
  m_pixels.assign(static_cast<size_t>(m_client.width) * m_client.height * 4, 0);
  // Index 3 of each BGRA pixel is alpha.
  for (size_t i = 3; i < m_pixels.size(); i += 4)
    m_pixels[i] = 0xFF;
}

PixelSize HeadlessVideoTarget::ClientSize() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_client;
}

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;  // B, G, R 0 and alpha 255 in memory order

// The word 0xFF000000 lands in memory as bytes 00 00 00 FF only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "BGRA pixels are read as 32-bit words");

uint32_t LoadPixel(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void StorePixel(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, 4);
}

// Fills pixels [x0, x1) of a row with opaque black.
void BlackenRow(uint8_t* row, int x0, int x1) {
  for (int x = x0; x < x1; ++x)
    StorePixel(row + static_cast<size_t>(x) * 4, kOpaqueBlack);
}

}  // namespace

void HeadlessVideoTarget::Present(const uint8_t* bgra, int pitch, PixelSize picture,
                                  const PixelRect& source, const PixelRect& destination,
                                  bool mirrored) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The count and arguments are recorded even when nothing is drawn.
  ++m_presents;
  m_source = source;
  m_destination = destination;
  m_mirrored = mirrored;
  // Only the part of the source inside the picture is read.
  const PixelRect src{std::max(source.left, 0), std::max(source.top, 0),
                      std::min(source.right, picture.width),
                      std::min(source.bottom, picture.height)};
  const int width = m_client.width;
  const auto row_at = [&](int y) {
    return m_pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
  };
  // When nothing draws, all four bounds are 0 and every row below is blackened.
  const bool draws = bgra != nullptr && !src.empty() && !destination.empty();
  // The part of the client area the picture covers; the window's background is black around it.
  const int x0 = draws ? std::clamp(destination.left, 0, width) : 0;
  // Clamping against x0 and y0 keeps an inverted destination from giving a negative span.
  const int x1 = draws ? std::clamp(destination.right, x0, width) : 0;
  const int y0 = draws ? std::clamp(destination.top, 0, m_client.height) : 0;
  const int y1 = draws ? std::clamp(destination.bottom, y0, m_client.height) : 0;
  for (int y = 0; y < m_client.height; ++y) {
    if (y < y0 || y >= y1) {
      BlackenRow(row_at(y), 0, width);
    } else {
      BlackenRow(row_at(y), 0, x0);
      BlackenRow(row_at(y), x1, width);
    }
  }
  if (x0 == x1 || y0 == y1) return;

  // Source column of each client column the picture covers (nearest pixel).
  const int dw = destination.width();
  const int dh = destination.height();
  m_columns.resize(static_cast<size_t>(x1 - x0));
  bool straight = !mirrored && src.width() == dw;  // one source pixel per column, in order
  // u is measured from destination.left, so columns cut off at the client edge keep their place in
  // the scale. With dw 200 and a source 100 wide, columns 0, 1 and 2 read source 0, 0 and 1;
  // mirrored, the first column reads 99.
  for (int x = x0; x < x1; ++x) {
    int u = x - destination.left;
    if (mirrored) u = dw - 1 - u;
    m_columns[static_cast<size_t>(x - x0)] =
        src.left + static_cast<int>(static_cast<int64_t>(u) * src.width() / dw);
  }
  // Straight rows copy one contiguous run; this holds only when the mapping is the identity shift.
  straight = straight && m_columns.front() + (x1 - x0 - 1) == m_columns.back();

  int previous_sy = -1;
  for (int y = y0; y < y1; ++y) {
    int v = y - destination.top;
    if (mirrored) v = dh - 1 - v;
    const int sy = src.top + static_cast<int>(static_cast<int64_t>(v) * src.height() / dh);
    uint8_t* drow = row_at(y) + static_cast<size_t>(x0) * 4;
    const size_t row_bytes = static_cast<size_t>(x1 - x0) * 4;
    // Relies on row y - 1 having just been written in this loop; previous_sy starts at -1 so the
    // first row always reads the source.
    if (sy == previous_sy) {
      // A picture stretched in height repeats the row just made.
      std::memcpy(drow, row_at(y - 1) + static_cast<size_t>(x0) * 4, row_bytes);
      continue;
    }
    previous_sy = sy;
    const uint8_t* srow = bgra + static_cast<ptrdiff_t>(sy) * pitch;
    if (straight) {
      const uint8_t* from = srow + static_cast<size_t>(m_columns.front()) * 4;
      for (size_t i = 0; i < row_bytes; i += 4)
        StorePixel(drow + i, LoadPixel(from + i) | kOpaqueBlack);
    } else {
      for (size_t i = 0; i < m_columns.size(); ++i)
        StorePixel(drow + i * 4,
                   LoadPixel(srow + static_cast<size_t>(m_columns[i]) * 4) | kOpaqueBlack);
    }
  }
}

void HeadlessVideoTarget::FillBlack(const PixelRect& rect) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The rectangle is clipped to the client area; an empty or inverted one changes nothing.
  const int x0 = std::clamp(rect.left, 0, m_client.width);
  const int x1 = std::clamp(rect.right, x0, m_client.width);
  for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, m_client.height); ++y)
    BlackenRow(m_pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(m_client.width) * 4,
               x0, x1);
}

std::vector<uint8_t> HeadlessVideoTarget::Client() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Returns a copy taken under the lock.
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
  // Rows are packed, so the pitch is the width times four bytes.
  return WritePngBgra(path, m_pixels.data(), m_client.width * 4, m_client.width, m_client.height);
}

}  // namespace trackette
