#include "engine/prefetch_rings.h"

namespace trackette {

void CopyVideoDesc(VideoChunkDesc* dst, const VideoChunkDesc& src) {
  dst->format = src.format;
  dst->size = src.size;
  dst->buffer = src.buffer;
  dst->user_data = src.user_data;
  dst->user_data_length = src.user_data_length;
  dst->file_index = src.file_index;
  dst->reader = src.reader;
  dst->pts_ns = src.pts_ns;
  dst->frame_number = src.frame_number;
  dst->unused1 = src.unused1;
  dst->flags = src.flags;
  dst->zero = src.zero;
  dst->ref_count.store(src.ref_count.load(std::memory_order_relaxed), std::memory_order_relaxed);
  dst->free_routine = src.free_routine;
  dst->capacity = src.capacity;
}

VideoPrefetchRing::VideoPrefetchRing(size_t arena_bytes, size_t margin)
    : m_ring(new VideoChunkDesc[kSlots]), m_arena(arena_bytes, margin) {}

int VideoPrefetchRing::Push(const VideoChunkDesc& desc, int32_t* out_skip, int32_t ring_factor) {
  GinLock lock(m_lock);
  if (out_skip != nullptr) *out_skip = 0;
  const uint32_t count = m_count.load(std::memory_order_relaxed);
  if (!m_low_water.load(std::memory_order_relaxed) &&
      count < kLowWater * static_cast<uint32_t>(ring_factor)) {
    m_low_water.store(true, std::memory_order_relaxed);
  }
  if (count >= kFull * static_cast<uint32_t>(ring_factor) || count >= kSlots) {
    m_low_water.store(false, std::memory_order_relaxed);
    return 1;
  }
  if (out_skip != nullptr) *out_skip = m_pending_skip;
  m_pending_skip = 0;
  CopyVideoDesc(&m_ring[m_write], desc);
  m_write = m_write + 1 == kSlots ? 0 : m_write + 1;
  m_count.store(count + 1, std::memory_order_release);
  return 0;
}

VideoChunkDesc* VideoPrefetchRing::Take(VideoChunkDesc* out, int32_t skip) {
  GinLock lock(m_lock);
  uint32_t count = m_count.load(std::memory_order_relaxed);
  if (count == 0) return nullptr;
  for (int32_t i = 0; i <= skip && count > 0; ++i) {
    const VideoChunkDesc& d = m_ring[m_read];
    CopyVideoDesc(out, d);
    m_read = m_read + 1 == kSlots ? 0 : m_read + 1;
    --count;
    m_arena.Release(m_arena.OffsetOf(d.buffer) + d.size);
    if (d.frame_number == 0) break;  // a recording's first frame is never skipped over
  }
  m_count.store(count, std::memory_order_release);
  m_pending_skip += skip;
  return out;
}

void VideoPrefetchRing::ResetLocked() {
  m_count.store(0, std::memory_order_release);
  m_write = 0;
  m_read = 0;
  m_pending_skip = 0;
  m_arena.Reset();
}

int32_t VideoPrefetchRing::PendingSkip() {
  GinLock lock(m_lock);
  return m_pending_skip;
}

AudioPrefetchRing::AudioPrefetchRing(size_t arena_bytes, size_t margin)
    : m_ring(new AudioChunkDesc[kSlots]), m_arena(arena_bytes, margin) {}

int AudioPrefetchRing::Push(const AudioChunkDesc& desc, int32_t ring_factor) {
  GinLock lock(m_lock);
  const uint32_t count = m_count.load(std::memory_order_relaxed);
  if (count >= kFull * static_cast<uint32_t>(ring_factor) || count >= kSlots) return 1;
  m_ring[m_write] = desc;
  m_write = m_write + 1 == kSlots ? 0 : m_write + 1;
  m_count.store(count + 1, std::memory_order_release);
  return 0;
}

AudioChunkDesc* AudioPrefetchRing::Take(AudioChunkDesc* out) {
  GinLock lock(m_lock);
  const uint32_t count = m_count.load(std::memory_order_relaxed);
  if (count == 0) return nullptr;
  *out = m_ring[m_read];
  m_read = m_read + 1 == kSlots ? 0 : m_read + 1;
  m_count.store(count - 1, std::memory_order_release);
  m_arena.Release(m_arena.OffsetOf(out->payload) + out->Span());
  return out;
}

void AudioPrefetchRing::ResetLocked() {
  m_count.store(0, std::memory_order_release);
  m_write = 0;
  m_read = 0;
  m_arena.Reset();
}

}  // namespace trackette
