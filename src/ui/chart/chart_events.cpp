/*
 * Picks the G-sensor samples that count as hard driving events and reads the event threshold from
 * settings text.
 */
#include "ui/chart/chart_events.h"

#include <cmath>
#include <cstdlib>

namespace trackette {

std::vector<int32_t> ChartEventSamples(std::span<const ChartSample> samples, double threshold_g) {
  std::vector<int32_t> events;
  for (size_t i = 0; i < samples.size(); ++i) {
    // X 3 and Y 4 chart units give 5 / 8 = 0.625 g, which is an event at the default 0.4.
    const double horizontal = std::hypot(samples[i].x, samples[i].y) / kChartUnitsPerG;
    if (horizontal > threshold_g) events.push_back(static_cast<int32_t>(i));
  }
  return events;
}

double ParseEventThreshold(const std::string& text) {
  if (text.empty()) return kDefaultEventThresholdG;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(value) || value <= 0 ||
      value >= kChartUnitLimit / kChartUnitsPerG)
    return kDefaultEventThresholdG;
  return value;
}

}  // namespace trackette
