// The two prefetch rings between the reader thread and the pacing thread: chunk descriptors copied
// by value into fixed rings, payloads in the rings' arenas. Limits scale with the ring factor of
// the playback speed so that fast playback buffers proportionally more.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "common/gin_mutex.h"
#include "engine/prefetch_arena.h"
#include "format/chunk_desc.h"

namespace trackette {

// Copies every field of a video descriptor (the record holds an atomic and cannot be assigned).
void CopyVideoDesc(VideoChunkDesc* dst, const VideoChunkDesc& src);

class VideoPrefetchRing {
 public:
  static constexpr int32_t kSlots = 1500;
  static constexpr size_t kArenaBytes = 104857600;  // 100 MiB
  static constexpr size_t kChunkMargin = 2359296;   // the largest video chunk
  static constexpr uint32_t kLowWater = 150;        // times the ring factor
  static constexpr uint32_t kFull = 300;            // times the ring factor

  explicit VideoPrefetchRing(size_t arena_bytes = kArenaBytes, size_t margin = kChunkMargin);
  VideoPrefetchRing(const VideoPrefetchRing&) = delete;
  VideoPrefetchRing& operator=(const VideoPrefetchRing&) = delete;

  // 0 accepted, 1 full (nothing stored). On acceptance out_skip receives the frames the pacing
  // thread skipped since the last push; otherwise 0.
  int Push(const VideoChunkDesc& desc, int32_t* out_skip, int32_t ring_factor);
  // Takes up to skip + 1 descriptors, never past a recording's first frame (index 0), and returns
  // the last one in out; null when the ring is empty. The skip is added to the pending skip.
  VideoChunkDesc* Take(VideoChunkDesc* out, int32_t skip);

  // Empties the ring and the arena; the caller holds the lock.
  void ResetLocked();
  GinMutex& Lock() { return m_lock; }

  uint32_t Count() const { return m_count.load(std::memory_order_acquire); }
  bool LowWater() const { return m_low_water.load(std::memory_order_relaxed); }
  int32_t PendingSkip();
  PrefetchArena& Arena() { return m_arena; }

 private:
  std::unique_ptr<VideoChunkDesc[]> m_ring;
  int32_t m_write = 0;
  int32_t m_read = 0;
  std::atomic<uint32_t> m_count{0};
  std::atomic<bool> m_low_water{false};
  int32_t m_pending_skip = 0;
  GinMutex m_lock;
  PrefetchArena m_arena;
};

class AudioPrefetchRing {
 public:
  static constexpr int32_t kSlots = 50;
  static constexpr size_t kArenaBytes = 5765760;
  static constexpr size_t kChunkMargin = 192704;  // the largest audio chunk with its user data
  static constexpr uint32_t kFull = 10;           // times the ring factor

  explicit AudioPrefetchRing(size_t arena_bytes = kArenaBytes, size_t margin = kChunkMargin);
  AudioPrefetchRing(const AudioPrefetchRing&) = delete;
  AudioPrefetchRing& operator=(const AudioPrefetchRing&) = delete;

  // 0 accepted, 1 full.
  int Push(const AudioChunkDesc& desc, int32_t ring_factor);
  // The oldest descriptor in out, or null when the ring is empty.
  AudioChunkDesc* Take(AudioChunkDesc* out);

  void ResetLocked();
  GinMutex& Lock() { return m_lock; }
  uint32_t Count() const { return m_count.load(std::memory_order_acquire); }
  PrefetchArena& Arena() { return m_arena; }

 private:
  std::unique_ptr<AudioChunkDesc[]> m_ring;
  int32_t m_write = 0;
  int32_t m_read = 0;
  std::atomic<uint32_t> m_count{0};
  GinMutex m_lock;
  PrefetchArena m_arena;
};

}  // namespace trackette
