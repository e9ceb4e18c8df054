/*
 * Owns an anonymous private mapping: the constructor maps the bytes or leaves the arena empty, a
 * move hands the mapping over and empties the source, and Release unmaps it.
 */
#include "common/page_arena.h"

#include <sys/mman.h>

#include <utility>

namespace trackette {

PageArena::PageArena(size_t bytes) {
  if (bytes == 0) return;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return;
  m_data = static_cast<uint8_t*>(p);
  m_size = bytes;
}

PageArena::~PageArena() {
  Release();
}

PageArena::PageArena(PageArena&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

PageArena& PageArena::operator=(PageArena&& other) noexcept {
  if (this != &other) {
    Release();
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
  }
  return *this;
}

void PageArena::Release() {
  // Only a non-null mapping is unmapped, so releasing an empty or moved-from arena does nothing.
  if (m_data != nullptr) munmap(m_data, m_size);
  m_data = nullptr;
  m_size = 0;
}

}  // namespace trackette
