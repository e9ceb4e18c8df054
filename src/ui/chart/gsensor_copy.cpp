/*
 * Keeps the window's own copy of the G-sensor header and samples; KeepInfo must come first,
 * because KeepSamples sizes its copy from the kept header.
 */
#include "ui/chart/gsensor_copy.h"

namespace trackette {

void GSensorCopy::KeepInfo(const GSensorHeader& header) {
  has_info = true;
  info = header;
  samples.clear();
}

void GSensorCopy::KeepSamples(const GSensorSample* data) {
  samples.clear();
  if (!has_info || data == nullptr) return;
  // A data_size that is not a multiple of the sample size loses the remainder; a data_size of 0
  // keeps no samples.
  const size_t count = info.data_size / sizeof(GSensorSample);
  samples.assign(data, data + count);
}

void GSensorCopy::Free() {
  has_info = false;
  info = GSensorHeader{};
  samples.clear();
  samples.shrink_to_fit();
}

}  // namespace trackette
