// A block of read-write pages committed once and released on destruction. Pages are committed
// lazily by the system, so a large arena costs only what is touched; new pages read as zero.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trackette {

class PageArena {
 public:
  PageArena() = default;
  // An empty arena when the pages cannot be obtained.
  explicit PageArena(size_t bytes);
  ~PageArena();
  PageArena(PageArena&& other) noexcept;
  PageArena& operator=(PageArena&& other) noexcept;
  PageArena(const PageArena&) = delete;
  PageArena& operator=(const PageArena&) = delete;

  uint8_t* data() const { return m_data; }
  size_t size() const { return m_size; }
  explicit operator bool() const { return m_data != nullptr; }
  void Release();

 private:
  uint8_t* m_data = nullptr;
  size_t m_size = 0;
};

}  // namespace trackette
