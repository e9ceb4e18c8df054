/*
 * Tests the threading helpers. GinThread is a base parameterised by a tag type, so one object can
 * hold several threads, each with its own Run overload, Start, StopAndJoin and completion
 * callback. Bodies that loop must poll StopRequested to end. The GinMutex, AutoResetEvent and
 * CMyThread tests order threads with 1 ms polling and short sleeps, so they check blocking by
 * seeing that nothing happened within a window.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/auto_reset_event.h"
#include "common/gin_mutex.h"
#include "common/gin_thread.h"
#include "common/my_thread.h"
#include "common/ticks.h"

namespace trackette {
namespace {

std::atomic<int32_t> g_completion_arg{0};
std::atomic<int> g_completion_calls{0};
// Stores the argument it was registered with and counts its calls, so a test can see it ran once
// per body.
void OnCompletion(int32_t arg) {
  g_completion_arg.store(arg);
  g_completion_calls.fetch_add(1);
}

struct TagA {};
struct TagB {};

// Two threads in one object, each with its own body.
class TwoThreads : public GinThread<TagA>, public GinThread<TagB> {
 public:
  // Both bases are stopped here, because a GinThread destroyed while alive prints a panic, as the
  // Leaky test shows.
  ~TwoThreads() override {
    GinThread<TagA>::StopAndJoin();
    GinThread<TagB>::StopAndJoin();
  }
  std::atomic<int> a_runs{0};
  std::atomic<int> b_runs{0};
  std::atomic<bool> b_entered{false};

 protected:
  void Run(std::type_identity<TagA>) override { a_runs.fetch_add(1); }
  void Run(std::type_identity<TagB>) override {
    b_runs.fetch_add(1);
    b_entered.store(true);
    // Body B never ends on its own; only StopAndJoin on the TagB base ends it.
    while (!GinThread<TagB>::StopRequested())
      SleepMs(1);
  }
};

TEST(GinThread, BodyRunsAndEndsWithCompletionAndCanRunAgain) {
  TwoThreads t;
  g_completion_calls = 0;
  t.GinThread<TagA>::SetCompletion(&OnCompletion, 42);
  ASSERT_TRUE(t.GinThread<TagA>::StartAndWait());
  t.GinThread<TagA>::StopAndJoin();
  EXPECT_EQ(t.GinThread<TagA>::RunState(), 2);
  EXPECT_FALSE(t.GinThread<TagA>::IsAlive());
  // One run of body A gave exactly one completion call, with the 42 passed to SetCompletion.
  EXPECT_EQ(g_completion_calls.load(), 1);
  EXPECT_EQ(g_completion_arg.load(), 42);
  ASSERT_TRUE(t.GinThread<TagA>::StartAndWait());
  t.GinThread<TagA>::StopAndJoin();
  EXPECT_EQ(t.a_runs.load(), 2);
  EXPECT_EQ(t.b_runs.load(), 0);  // the other base's body is a different one
}

TEST(GinThread, StopAndJoinEndsAPollingBody) {
  TwoThreads t;
  ASSERT_TRUE(t.GinThread<TagB>::StartAndWait());
  // Start on a thread that is still alive returns true but starts no second body, which b_runs
  // staying at 1 confirms below.
  EXPECT_TRUE(t.GinThread<TagB>::Start());  // alive: nothing new is started
  while (!t.b_entered.load())
    SleepMs(1);
  t.GinThread<TagB>::StopAndJoin();
  EXPECT_FALSE(t.GinThread<TagB>::IsAlive());
  EXPECT_EQ(t.b_runs.load(), 1);
}

// A thread left running when its owner goes.
class Leaky : public GinThread<TagA> {
 public:
  std::atomic<bool> entered{false};

 protected:
  void Run(std::type_identity<TagA>) override {
    entered.store(true);
    while (!StopRequested())
      SleepMs(1);
  }
};

TEST(GinThread, DestroyingALiveThreadPanicsAndRequestsTheStop) {
  testing::internal::CaptureStdout();
  {
    Leaky t;
    ASSERT_TRUE(t.Start());
    while (!t.entered.load())
      SleepMs(1);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Panic: ~GinThread() alive \n");
}

TEST(GinThread, AStopRightAfterStartIsNotLost) {
  // Repeated because the race lies between Start and the body's first StopRequested poll. A lost
  // stop would leave the body looping and StopAndJoin hanging.
  for (int i = 0; i < 20; ++i) {
    Leaky t;
    ASSERT_TRUE(t.Start());
    t.StopAndJoin();
    EXPECT_FALSE(t.IsAlive());
  }
}

TEST(GinMutex, ExcludesAndCountsHolds) {
  GinMutex mutex("counter");
  EXPECT_STREQ(mutex.Name(), "counter");
  int64_t counter = 0;  // plain: only the lock protects it
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        GinLock lock(mutex);
        ++counter;
      }
    });
  }
  for (auto& t : threads)
    t.join();
  // 4 threads times 5000 increments gives 20000 only if no increment was lost. HoldCount is back
  // to 0 once every lock is released.
  EXPECT_EQ(counter, 20000);
  EXPECT_EQ(mutex.HoldCount(), 0);
}

TEST(GinMutex, SecondLockWaitsForTheUnlock) {
  GinMutex mutex;
  mutex.Lock();
  std::atomic<bool> got{false};
  std::thread other([&] {
    mutex.Lock();
    got.store(true);
    mutex.Unlock();
  });
  // Waits until the other thread has asked for the lock, then gives it 10 ms in which it must
  // still not have got it.
  while (mutex.HoldCount() < 2)
    SleepMs(1);  // the waiter counts as soon as it asks
  SleepMs(10);
  EXPECT_FALSE(got.load());
  mutex.Unlock();
  other.join();
  EXPECT_TRUE(got.load());
  EXPECT_EQ(mutex.HoldCount(), 0);
}

TEST(AutoResetEvent, OneSetReleasesOneWait) {
  AutoResetEvent event(false);
  EXPECT_FALSE(event.WaitFor(0));
  event.Set();
  // A second Set on an event that is already set does not accumulate: only one wait succeeds after
  // it.
  event.Set();
  EXPECT_TRUE(event.WaitFor(0));
  EXPECT_FALSE(event.WaitFor(0));
  event.Set();
  event.Reset();
  EXPECT_FALSE(event.WaitFor(0));
}

class Worker : public CMyThread {
 public:
  ~Worker() override { Stop(10000); }
  std::atomic<int> passes{0};
  int Run() override {
    // The body runs only while IsRunning holds, so Stop ends it and the pass count freezes, which
    // the test checks after a 10 ms pause.
    while (IsRunning()) {
      passes.fetch_add(1);
      SleepMs(1);
    }
    return 0;
  }
};

TEST(CMyThread, RunsUntilStoppedAndRestarts) {
  Worker w;
  ASSERT_TRUE(w.Start());
  EXPECT_TRUE(w.IsRunning());
  while (w.passes.load() < 3)
    SleepMs(1);
  w.Stop(10000);
  EXPECT_FALSE(w.IsRunning());
  const int after_stop = w.passes.load();
  SleepMs(10);
  EXPECT_EQ(w.passes.load(), after_stop);
  ASSERT_TRUE(w.Start());
  while (w.passes.load() <= after_stop)
    SleepMs(1);
  w.Stop(10000);
}

TEST(CMyThread, WaitIdleGivesUpAtItsTimeoutWhileRunning) {
  Worker w;
  ASSERT_TRUE(w.Start());
  w.WaitIdle(30);  // returns although the worker keeps running
  EXPECT_TRUE(w.IsRunning());
  w.Stop(10000);
}

}  // namespace
}  // namespace trackette
