/*
 * CBuffer2 holds the arena, the record deque, the sync event and the open or closed states, with
 * unlocked Init and Open helpers. The video and audio classes wrap each operation in their own
 * critical section. Init must run first, since Open and Reset hand out the arena start. Push
 * copies a record and signals the sync event, while Pop returns false at once on an empty queue
 * instead of waiting.
 */
#include "engine/frame_queues.h"

#include <cstring>
#include <new>

namespace trackette {

CBuffer2::~CBuffer2() = default;

bool CBuffer2::Init(size_t arena_bytes, int32_t size_hint, int32_t sync) {
  return InitUnlocked(arena_bytes, size_hint, sync);
}

void CBuffer2::Stop() {
  m_consumer_state = -1;
  m_producer_state = -1;
}

bool CBuffer2::InitUnlocked(size_t arena_bytes, int32_t size_hint, int32_t sync) {
  // An arena_bytes of 0 or 1 keeps an existing arena because arena_bytes / 2 is then 0; any larger
  // size releases it and commits a new one.
  if (!m_arena) {
    m_arena = PageArena(arena_bytes);
  } else if (arena_bytes / 2 > 0) {
    m_arena.Release();
    m_arena = PageArena(arena_bytes);
  }
  if (!m_evn_sync) {
    // A failed nothrow allocation leaves the event null, which makes Init return false.
    m_evn_sync.reset(new (std::nothrow) AutoResetEvent(false));
  } else {
    m_evn_sync->Reset();
  }
  m_consumer_state = -1;
  m_producer_state = -1;
  m_sync = sync;
  m_size_hint = size_hint;
  m_frames.clear();
  return m_arena && m_evn_sync;
}

bool CBuffer2::OpenUnlocked(_frame_t* frame) {
  m_consumer_state = 0;
  m_producer_state = 0;
  m_frames.clear();
  if (frame != nullptr) {
    frame->data = m_arena.data();
    frame->fsize = 0;
    frame->ftype = 0;
    frame->reserved1 = 0;
    frame->speed = 0;
    frame->time = 0;
    frame->reserved2 = 0;
  }
  return static_cast<bool>(m_arena);
}

// --- CVBuffer2 ---

bool CVBuffer2::Init(size_t arena_bytes, int32_t size_hint, int32_t sync) {
  CritSecLock lock(*this);
  return InitUnlocked(arena_bytes, size_hint, sync);
}

void CVBuffer2::Stop() {
  CritSecLock lock(*this);
  CBuffer2::Stop();
}

int32_t CVBuffer2::Count() const {
  CritSecLock lock(*this);
  return CBuffer2::Count();
}

bool CVBuffer2::Open(_frame_t* frame) {
  CritSecLock lock(*this);
  return OpenUnlocked(frame);
}

void CVBuffer2::Reset(_frame_t* frame) {
  CritSecLock lock(*this);
  m_frames.clear();
  if (frame != nullptr) {
    // Every field is zeroed first, so the caller sees zero sizes, kinds and GPS state, with data
    // pointing at the arena start.
    std::memset(frame, 0, sizeof *frame);
    frame->data = m_arena.data();
  }
}

bool CVBuffer2::Push(const _frame_t* frame) {
  CritSecLock lock(*this);
  // The video queue refuses records once m_max_frames are queued (3600 by default); the audio
  // queue below has no such cap.
  if (frame == nullptr || static_cast<int32_t>(m_frames.size()) >= m_max_frames) return false;
  m_frames.push_back(*frame);
  // The event is set while the lock is still held and the record is already queued, so a consumer
  // that takes the lock after waking finds it.
  if (m_evn_sync) m_evn_sync->Set();
  return true;
}

bool CVBuffer2::Pop(_frame_t* frame) {
  CritSecLock lock(*this);
  if (frame == nullptr || m_frames.empty()) return false;
  *frame = m_frames.front();
  m_frames.pop_front();
  return true;
}

uint8_t* CVBuffer2::Arena() {
  CritSecLock lock(*this);
  return m_arena.data();
}

void CVBuffer2::SetMaxFrames(int32_t max_frames) {
  CritSecLock lock(*this);
  m_max_frames = max_frames;
}

// --- CABuffer2 ---

bool CABuffer2::Init(size_t arena_bytes, int32_t size_hint, int32_t sync) {
  CritSecLock lock(*this);
  return InitUnlocked(arena_bytes, size_hint, sync);
}

void CABuffer2::Stop() {
  CritSecLock lock(*this);
  CBuffer2::Stop();
}

int32_t CABuffer2::Count() const {
  CritSecLock lock(*this);
  return CBuffer2::Count();
}

bool CABuffer2::Open(_frame_t* frame) {
  CritSecLock lock(*this);
  return OpenUnlocked(frame);
}

void CABuffer2::Reset(_frame_t* frame) {
  CritSecLock lock(*this);
  m_frames.clear();
  if (frame != nullptr) {
    std::memset(frame, 0, sizeof *frame);
    frame->data = m_arena.data();
  }
}

bool CABuffer2::Push(const _frame_t* frame) {
  CritSecLock lock(*this);
  if (frame == nullptr) return false;
  m_frames.push_back(*frame);
  if (m_evn_sync) m_evn_sync->Set();
  return true;
}

bool CABuffer2::Pop(_frame_t* frame) {
  CritSecLock lock(*this);
  if (frame == nullptr || m_frames.empty()) return false;
  *frame = m_frames.front();
  m_frames.pop_front();
  return true;
}

uint8_t* CABuffer2::Arena() {
  CritSecLock lock(*this);
  return m_arena.data();
}

}  // namespace trackette
