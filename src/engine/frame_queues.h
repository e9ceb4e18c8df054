// The per-channel frame queues: FIFO lists of _frame_t records with a payload arena. During
// playback the arenas are the staging memory into which each delivered frame's bytes are copied
// before the frame goes to its decoder; the job thread opens a channel's queues to get their arena
// starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "common/auto_reset_event.h"
#include "common/crit_secs.h"
#include "common/page_arena.h"
#include "present/frame_record.h"

namespace trackette {

class CBuffer2 {
 public:
  CBuffer2() = default;
  virtual ~CBuffer2();
  CBuffer2(const CBuffer2&) = delete;
  CBuffer2& operator=(const CBuffer2&) = delete;

  // Commits the arena (replacing an existing one unless arena_bytes / 2 is 0), creates or resets
  // the sync event, closes both sides and empties the queue. True when arena and event exist.
  virtual bool Init(size_t arena_bytes, int32_t size_hint, int32_t sync);
  // Closes both sides.
  virtual void Stop();
  virtual int32_t Sync() const { return m_sync; }
  virtual int32_t Count() const { return static_cast<int32_t>(m_frames.size()); }
  virtual int32_t SizeHint() const { return m_size_hint; }
  // Opens both sides, empties the queue and fills frame with the arena start and zero sizes;
  // false (and a null data pointer) when there is no arena.
  virtual bool Open(_frame_t* frame) = 0;
  // Empties the queue; when frame is given it receives the arena start like Open.
  virtual void Reset(_frame_t* frame) = 0;
  // Appends a copy; false when the queue refuses it.
  virtual bool Push(const _frame_t* frame) = 0;
  // Removes the oldest record into frame; false when the queue is empty.
  virtual bool Pop(_frame_t* frame) = 0;
  virtual uint8_t* Arena() = 0;

  // -1 closed, 0 open.
  int32_t ConsumerState() const { return m_consumer_state; }
  int32_t ProducerState() const { return m_producer_state; }
  AutoResetEvent* SyncEvent() { return m_evn_sync.get(); }
  size_t ArenaBytes() const { return m_arena.size(); }

 protected:
  bool InitUnlocked(size_t arena_bytes, int32_t size_hint, int32_t sync);
  bool OpenUnlocked(_frame_t* frame);

  uint8_t m_flag1 = 0;
  uint8_t m_flag2 = 0;
  std::deque<_frame_t> m_frames;
  std::unique_ptr<AutoResetEvent> m_evn_sync;
  int32_t m_sync = 0;
  PageArena m_arena;
  int32_t m_consumer_state = -1;
  int32_t m_producer_state = -1;
  int32_t m_size_hint = 0;
};

// The video queue of a channel; its operations run under its critical section.
class CVBuffer2 : public CBuffer2, public CCritSecs {
 public:
  static constexpr int32_t kDefaultMaxFrames = 3600;

  bool Init(size_t arena_bytes, int32_t size_hint, int32_t sync) override;
  void Stop() override;
  int32_t Count() const override;
  bool Open(_frame_t* frame) override;
  void Reset(_frame_t* frame) override;
  bool Push(const _frame_t* frame) override;
  bool Pop(_frame_t* frame) override;
  uint8_t* Arena() override;

  void SetMaxFrames(int32_t max_frames);
  int32_t MaxFrames() const { return m_max_frames; }

 private:
  int32_t m_max_frames = kDefaultMaxFrames;
};

// The audio queue of a channel; its operations run under its critical section.
class CABuffer2 : public CBuffer2, public CCritSecs {
 public:
  bool Init(size_t arena_bytes, int32_t size_hint, int32_t sync) override;
  void Stop() override;
  int32_t Count() const override;
  bool Open(_frame_t* frame) override;
  void Reset(_frame_t* frame) override;
  bool Push(const _frame_t* frame) override;
  bool Pop(_frame_t* frame) override;
  uint8_t* Arena() override;
};

}  // namespace trackette
