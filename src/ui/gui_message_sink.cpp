/*
 * Turns engine messages into Qt events for one receiver object. Post queues an EngineEvent and
 * returns at once. Send from another thread queues an event that carries the shared SendState and
 * a fresh done flag, then blocks until the event's destructor sets that flag or Close marks the
 * state closed. On the receiver's own thread Send dispatches the event directly, because waiting
 * there would block the loop that has to handle it.
 */
#include "ui/gui_message_sink.h"

#include <QCoreApplication>
#include <QThread>

#include "format/recording_model.h"

namespace trackette {

// The function-local static registers the type once, on the first call, so every EngineEvent
// shares one id.
QEvent::Type EngineEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

EngineEvent::EngineEvent(uint32_t msg, intptr_t wparam, intptr_t lparam,
                         std::shared_ptr<SendState> waiter, std::shared_ptr<bool> done)
    : QEvent(EventType()),
      m_msg(msg),
      m_wparam(wparam),
      m_lparam(lparam),
      m_waiter(std::move(waiter)),
      m_done(std::move(done)) {}

EngineEvent::~EngineEvent() {
  // For a GPS message lParam owns a heap sample, which is freed here unless the receiver called
  // Take.
  if (m_msg == kMsgGps && !m_taken) delete reinterpret_cast<_GpsValEntry*>(m_lparam);
  if (m_waiter) {
    std::lock_guard<std::mutex> lock(m_waiter->mutex);
    *m_done = true;
    m_waiter->cv.notify_all();
  }
}

GuiMessageSink::GuiMessageSink(QObject* receiver) : m_receiver(receiver) {}

GuiMessageSink::~GuiMessageSink() {
  Close();
}

void GuiMessageSink::Post(uint32_t msg, intptr_t wparam, intptr_t lparam) {
  QCoreApplication::postEvent(m_receiver, new EngineEvent(msg, wparam, lparam));
}

void GuiMessageSink::Send(uint32_t msg, intptr_t wparam, intptr_t lparam) {
  if (QThread::currentThread() == m_receiver->thread()) {
    EngineEvent event(msg, wparam, lparam);
    QCoreApplication::sendEvent(m_receiver, &event);
    return;
  }
  auto done = std::make_shared<bool>(false);
  {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // Once the sink is closed nothing is posted, and Send returns without waiting.
    if (m_state->closed) return;
  }
  QCoreApplication::postEvent(m_receiver, new EngineEvent(msg, wparam, lparam, m_state, done));
  std::unique_lock<std::mutex> lock(m_state->mutex);
  // Qt deletes the posted event after handling or dropping it, and that destructor sets done;
  // Close wakes the sender as well.
  m_state->cv.wait(lock, [&] { return *done || m_state->closed; });
}

void GuiMessageSink::Close() {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  m_state->closed = true;
  m_state->cv.notify_all();
}

}  // namespace trackette
