// The main window's copy of the G-sensor data of the recording being played, kept so that a chart
// opened later can show it. The engine's buffers stay the engine's; this copy is the window's.
#pragma once

#include <cstdint>
#include <vector>

#include "format/recording_model.h"

namespace trackette {

struct GSensorCopy {
  bool has_info = false;
  GSensorHeader info{};
  std::vector<GSensorSample> samples;

  // Message 8036: the parameters; the samples of the previous recording are dropped.
  void KeepInfo(const GSensorHeader& header);
  // Message 8035: the block of the size the last 8036 gave (nothing without one).
  void KeepSamples(const GSensorSample* data);
  void Free();
};

}  // namespace trackette
