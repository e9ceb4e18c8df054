/*
 * Implements the queue sink: Post and Send append under one mutex and number each message, and
 * takers count what they removed, so a Send can wait for its own number.
 */
#include "common/message_sink.h"

namespace trackette {

void QueueMessageSink::Post(uint32_t msg, intptr_t wparam, intptr_t lparam) {
  {
    std::lock_guard lock(m_mutex);
    m_queue.push_back({msg, wparam, lparam});
    ++m_pushed;
  }
  m_cv.notify_all();
}

void QueueMessageSink::Send(uint32_t msg, intptr_t wparam, intptr_t lparam) {
  std::unique_lock lock(m_mutex);
  if (m_closed) return;
  m_queue.push_back({msg, wparam, lparam});
  const uint64_t ticket = ++m_pushed;
  m_cv.notify_all();
  // Messages leave in order, so m_taken reaching the ticket means this one was taken; e.g. behind
  // two posts the ticket is 3 and the third take releases it.
  m_cv.wait(lock, [&] { return m_closed || m_taken >= ticket; });
}

std::optional<Message> QueueMessageSink::TakeFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  if (!m_cv.wait_for(lock, timeout, [&] { return !m_queue.empty(); })) return std::nullopt;
  Message m = m_queue.front();
  m_queue.pop_front();
  ++m_taken;
  lock.unlock();
  m_cv.notify_all();
  return m;
}

std::optional<Message> QueueMessageSink::TryTake() {
  return TakeFor(std::chrono::milliseconds(0));
}

void QueueMessageSink::Close() {
  {
    std::lock_guard lock(m_mutex);
    m_closed = true;
  }
  m_cv.notify_all();
}

}  // namespace trackette
