// The millisecond tick counter and sleeps of the engine threads.
#pragma once

#include <cstdint>

namespace trackette {

// Milliseconds of a monotonic clock (never goes back, unrelated to the wall clock).
uint64_t GetTickMs();

// Sleeps for ms milliseconds; 0 only yields the processor.
void SleepMs(uint32_t ms);

// Where a clock-keeping object reads the time. The system source reads GetTickMs; tests may supply
// their own.
class TickSource {
 public:
  virtual ~TickSource() = default;
  virtual uint64_t NowMs() = 0;
};

// The process-wide source over GetTickMs.
TickSource* SystemTicks();

}  // namespace trackette
