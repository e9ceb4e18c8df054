// The GUI's engine message sink: every engine message becomes an EngineEvent posted to the main
// window. Send waits until the window has handled the event (or dropped it, or the sink closed);
// from the window's own thread it is handled at once.
#pragma once

#include <QEvent>
#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "common/message_sink.h"

namespace trackette {

struct SendState {
  std::mutex mutex;
  std::condition_variable cv;
  bool closed = false;
};

class EngineEvent : public QEvent {
 public:
  static QEvent::Type EventType();

  EngineEvent(uint32_t msg, intptr_t wparam, intptr_t lparam,
              std::shared_ptr<SendState> waiter = nullptr, std::shared_ptr<bool> done = nullptr);
  // Releases a waiting sender; frees a GPS sample nobody took.
  ~EngineEvent() override;

  uint32_t Msg() const { return m_msg; }
  intptr_t WParam() const { return m_wparam; }
  intptr_t LParam() const { return m_lparam; }
  // The receiver took over what lParam owns.
  void Take() { m_taken = true; }

 private:
  uint32_t m_msg;
  intptr_t m_wparam;
  intptr_t m_lparam;
  bool m_taken = false;
  std::shared_ptr<SendState> m_waiter;
  std::shared_ptr<bool> m_done;
};

class GuiMessageSink final : public MessageSink {
 public:
  explicit GuiMessageSink(QObject* receiver);
  ~GuiMessageSink() override;

  void Post(uint32_t msg, intptr_t wparam, intptr_t lparam) override;
  void Send(uint32_t msg, intptr_t wparam, intptr_t lparam) override;
  // Releases every waiting Send; later Sends return at once.
  void Close();

 private:
  QObject* m_receiver;
  std::shared_ptr<SendState> m_state = std::make_shared<SendState>();
};

}  // namespace trackette
