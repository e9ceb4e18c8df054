#include "engine/speed.h"

namespace trackette {
namespace {

constexpr double kFactor[kSpeedLevels] = {5.0, 4.0, 3.0, 2.0, 1.0, 0.5, 0.33, 0.25, 0.2};
constexpr int32_t kCode[kSpeedLevels] = {9, 8, 7, 6, 1, 2, 3, 4, 5};
// Worked out once from the factors; kept as integers so that rounding of 1 / 0.2 cannot move them.
constexpr int32_t kLateSkipCap[kSpeedLevels] = {1, 1, 1, 1, 2, 3, 4, 5, 6};
constexpr int32_t kFastSkip[kSpeedLevels] = {0, 0, 0, 0, 0, 1, 2, 3, 4};

int32_t Clamp(int32_t index) {
  return index < 0 ? 0 : (index >= kSpeedLevels ? kSpeedLevels - 1 : index);
}

}  // namespace

double SpeedFactor(int32_t index) {
  return kFactor[Clamp(index)];
}
int32_t SpeedCode(int32_t index) {
  return kCode[Clamp(index)];
}
int32_t RingFactor(int32_t index) {
  return index > 3 ? Clamp(index) - 3 : 1;
}
int32_t LateSkipCap(int32_t index) {
  return kLateSkipCap[Clamp(index)];
}
int32_t FastSpeedSkip(int32_t index) {
  return kFastSkip[Clamp(index)];
}

}  // namespace trackette
