/*
 * Tests QueueMessageSink from both ends. Post queues a message without waiting, and one sender's
 * messages arrive in the order they were posted. Send blocks its caller until a receiver takes the
 * message, and Close releases a Send that is still waiting. Receivers wait with TakeFor's bounded
 * timeout, so a broken sink fails the test instead of hanging it.
 */
#include "common/message_sink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace trackette {
namespace {

using namespace std::chrono_literals;

TEST(QueueMessageSink, KeepsTheOrderOfOneSender) {
  QueueMessageSink sink;
  std::thread sender([&] {
    for (int i = 0; i < 1000; ++i)
      sink.Post(kMsgPosition, 1, i);
  });
  for (int i = 0; i < 1000; ++i) {
    auto m = sink.TakeFor(5s);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->msg, kMsgPosition);
    EXPECT_EQ(m->lparam, i);
  }
  sender.join();
  // All 1000 posts were taken, so the queue must now be empty.
  EXPECT_FALSE(sink.TryTake().has_value());
}

TEST(QueueMessageSink, SendWaitsUntilTaken) {
  QueueMessageSink sink;
  std::atomic<bool> returned{false};
  std::thread sender([&] {
    sink.Send(kMsgJobProgress, 0, 0);
    returned = true;
  });
  // If Send did not block, 50 ms is ample time for the sender to have set returned.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(returned.load());
  auto m = sink.TakeFor(5s);
  ASSERT_TRUE(m.has_value());
  sender.join();
  EXPECT_TRUE(returned.load());
}

TEST(QueueMessageSink, CloseReleasesAWaitingSend) {
  QueueMessageSink sink;
  std::thread sender([&] { sink.Send(kMsgJobProgress, 0, 0); });
  std::this_thread::sleep_for(20ms);
  sink.Close();
  sender.join();  // would hang if Close did not release the sender
  SUCCEED();
}

}  // namespace
}  // namespace trackette
