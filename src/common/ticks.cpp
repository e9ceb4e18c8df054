/*
 * Supplies the millisecond steady clock, sleeps, and a process-wide TickSource reading that same
 * clock.
 */
#include "common/ticks.h"

#include <chrono>
#include <thread>

namespace trackette {

uint64_t GetTickMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SleepMs(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {

class SystemTickSource final : public TickSource {
 public:
  uint64_t NowMs() override { return GetTickMs(); }
};

}  // namespace

TickSource* SystemTicks() {
  // A function-local static, built on the first call, so every caller gets the same object.
  static SystemTickSource source;
  return &source;
}

}  // namespace trackette
