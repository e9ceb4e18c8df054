// The payload arena behind a prefetch ring. The reader thread writes chunk payloads one after
// another at the write cursor and wraps to the start near the end; the pacing thread's ring takes
// move the release mark to the end of the last chunk taken. Each cursor has one writer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/page_arena.h"

namespace trackette {

class PrefetchArena {
 public:
  // margin is the most one chunk may occupy; the arena must hold several margins.
  PrefetchArena(size_t bytes, size_t margin);

  bool ok() const { return static_cast<bool>(m_pages); }
  uint8_t* base() const { return m_pages.data(); }
  size_t size() const { return m_pages.size(); }
  size_t margin() const { return m_margin; }

  // Arena offsets.
  size_t WriteCursor() const { return m_write.load(std::memory_order_acquire); }
  size_t ReleaseMark() const { return m_release.load(std::memory_order_acquire); }
  uint8_t* WritePointer() const { return base() + WriteCursor(); }

  // Whether a chunk may be read at the write cursor now: the cursor is at or past the release mark
  // (the pacing thread has caught up), or the release mark lies far enough ahead. "Far enough" is
  // two margins: the new chunk and the chunk the pacing thread took last and may still be using.
  bool CanRead() const;

  // Reader side, after a chunk was read at the write cursor: moves the cursor to the chunk's end
  // and tells whether the arena must wrap before the next read.
  bool Advance(size_t end);
  // Whether the start of the arena may be reused: the release mark is a margin past it.
  bool WrapReady() const { return ReleaseMark() >= m_margin; }
  void Wrap() { m_write.store(0, std::memory_order_release); }

  // Pacing side: the chunk ending at end has been taken.
  void Release(size_t end) { m_release.store(end, std::memory_order_release); }
  // Offset of a pointer into the arena.
  size_t OffsetOf(const uint8_t* p) const { return static_cast<size_t>(p - base()); }

  // Both cursors back to the start (nothing buffered).
  void Reset();

 private:
  PageArena m_pages;
  size_t m_margin;
  std::atomic<size_t> m_write{0};
  std::atomic<size_t> m_release{0};
};

}  // namespace trackette
