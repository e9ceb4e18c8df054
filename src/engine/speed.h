// Playback speed levels: index 0..8, 4 = normal. Index 0 plays at one fifth of normal speed, index
// 8 at five times; a chunk with presentation time t is due when the clock has run t x factor.
#pragma once

#include <cstdint>

namespace trackette {

inline constexpr int32_t kSpeedLevels = 9;
inline constexpr int32_t kNormalSpeed = 4;

inline bool IsValidSpeed(int32_t index) {
  return index >= 0 && index < kSpeedLevels;
}

// Time-stretch factor: 5.0, 4.0, 3.0, 2.0, 1.0, 0.5, 0.33, 0.25, 0.2.
double SpeedFactor(int32_t index);

// The facade's speed code for an index: 9, 8, 7, 6, 1, 2, 3, 4, 5.
int32_t SpeedCode(int32_t index);

// Scale of the prefetch ring limits: 1 up to normal speed, then 2, 3, 4, 5.
int32_t RingFactor(int32_t index);

// Most descriptors the pacing thread skips at once when late: 1 - trunc(-1 / factor), i.e. 1 at
// slow speeds, 2 at normal speed, 3..6 at 2x..5x.
int32_t LateSkipCap(int32_t index);

// Frames the reader skips per read at fast speeds: max(0, floor(1 / factor) - 1), i.e. 0 up to
// normal speed, 1..4 at 2x..5x.
int32_t FastSpeedSkip(int32_t index);

}  // namespace trackette
