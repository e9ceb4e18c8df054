// Engine messages: the only way the engine's threads talk back to the program above them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace trackette {

// Message numbers, with the meaning of their lParam.
enum EngineMessage : uint32_t {
  kMsgPlaylistEnd = 8024,     // 0: end of the playlist, first frame shown again
  kMsgJobFinished = 8025,     // 0
  kMsgJobProgress = 8026,     // 0: one unit done
  kMsgCurrentEntry = 8027,    // list index of the entry now playing
  kMsgGps = 8031,             // new _GpsValEntry*, owned by the receiver
  kMsgJobFailed = 8032,       // -9
  kMsgRepairFinished = 8033,  // 0
  kMsgGSensorSamples = 8035,  // sample buffer, engine-owned until the next recording
  kMsgGSensorInfo = 8036,     // info block, engine-owned until the next recording
  kMsgPosition = 8037,        // frame index
  kMsgFrameCount = 8038,      // frames of the recording about to be shown
  kMsgPositionReset = 8039,   // 0
  kMsgCardRemoved = 8043,     // 0
  kMsgBackupStarted = 8044,   // 0
  kMsgUserData = 8045,        // user data block, engine-owned until the next recording
  kMsgNotice = 8046,          // interface text id to show the person (sent: waits until seen)
};

struct Message {
  uint32_t msg = 0;
  intptr_t wparam = 0;  // the sender (the facade)
  intptr_t lparam = 0;
};

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // Queues a message and returns at once; messages of one sender arrive in the order posted.
  virtual void Post(uint32_t msg, intptr_t wparam, intptr_t lparam) = 0;
  // Delivers a message and waits until the receiver has handled it.
  virtual void Send(uint32_t msg, intptr_t wparam, intptr_t lparam) = 0;
};

// A thread-safe queue the command line and the tests wait on. Send returns once the message was
// taken by Take or TakeFor.
class QueueMessageSink final : public MessageSink {
 public:
  void Post(uint32_t msg, intptr_t wparam, intptr_t lparam) override;
  void Send(uint32_t msg, intptr_t wparam, intptr_t lparam) override;

  std::optional<Message> TakeFor(std::chrono::milliseconds timeout);
  std::optional<Message> TryTake();
  // Unblocks every waiting Send and makes later Sends return at once.
  void Close();

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<Message> m_queue;
  uint64_t m_pushed = 0;
  uint64_t m_taken = 0;
  bool m_closed = false;
};

}  // namespace trackette
