#include "engine/prefetch_arena.h"

namespace trackette {

PrefetchArena::PrefetchArena(size_t bytes, size_t margin) : m_pages(bytes), m_margin(margin) {}

bool PrefetchArena::CanRead() const {
  const size_t w = WriteCursor();
  const size_t m = ReleaseMark();
  return w >= m || m - w > 2 * m_margin;
}

bool PrefetchArena::Advance(size_t end) {
  m_write.store(end, std::memory_order_release);
  return end + m_margin >= size();
}

void PrefetchArena::Reset() {
  m_write.store(0, std::memory_order_release);
  m_release.store(0, std::memory_order_release);
}

}  // namespace trackette
