// Hard driving events as the G-sensor chart marks them: the one place that decides which samples
// are events. The chart and the position slider only draw the indices this returns.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ui/chart/chart_math.h"

namespace trackette {

// The threshold when the settings name none, in g.
inline constexpr double kDefaultEventThresholdG = 0.4;

// The indices of the samples whose horizontal acceleration (X and Y together, in g) exceeds the
// threshold, in order.
std::vector<int32_t> ChartEventSamples(std::span<const ChartSample> samples, double threshold_g);

// The threshold written in the settings ("0.4"); the default for an empty, unreadable, not
// positive or absurd (2 g, the chart's limit, or more) value.
double ParseEventThreshold(const std::string& text);

}  // namespace trackette
