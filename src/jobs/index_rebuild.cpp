#include "jobs/index_rebuild.h"

#include "common/byte_order.h"

namespace trackette {

namespace {

constexpr uint32_t kKeyFrame = 0x10;
constexpr uint32_t kAudioBlockBytes = 256;

}  // namespace

void IndexRebuilder::Video(uint32_t size, uint32_t span) {
  m_pending.push_back({FourCC("00dc"), kKeyFrame, m_offset, size});
  m_offset += span;
}

void IndexRebuilder::PadSecond() {
  const uint32_t v = static_cast<uint32_t>(m_pending.size());
  const uint32_t r = m_fps;
  if (r <= kPadAbove || v == 0 || v >= r) return;
  // k missing pictures: the second's pictures are walked with a threshold growing by v / k, and
  // a picture is given twice whenever the count of pictures used catches up with it.
  const uint32_t k = r - v;
  const double step = static_cast<double>(v) / k;
  std::vector<AVIINDEX_ENTRY> padded;
  padded.reserve(r);
  size_t source = 0;
  uint32_t s = 1;
  double t = 0;
  for (uint32_t slot = 1; slot <= r; ++slot) {
    padded.push_back(m_pending[source]);
    if (s < t) {
      if (source + 1 < m_pending.size()) ++source;
      ++s;
    } else {
      t += step;
    }
  }
  m_pending = std::move(padded);
}

void IndexRebuilder::Audio(uint32_t size, uint32_t span) {
  PadSecond();
  m_video_entries += static_cast<uint32_t>(m_pending.size());
  m_entries.insert(m_entries.end(), m_pending.begin(), m_pending.end());
  m_pending.clear();
  m_entries.push_back({FourCC("01wb"), kKeyFrame, m_offset, size});
  m_audio_blocks += size / kAudioBlockBytes;
  m_offset += span;
}

void IndexRebuilder::End() {
  if (!m_pending.empty()) m_pending.pop_back();
  m_video_entries += static_cast<uint32_t>(m_pending.size());
  m_entries.insert(m_entries.end(), m_pending.begin(), m_pending.end());
  m_pending.clear();
}

}  // namespace trackette
