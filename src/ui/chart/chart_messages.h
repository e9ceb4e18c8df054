// The window messages of the chart and the floating windows (the numbers are fixed).
#pragma once

#include <cstdint>

namespace trackette {

// The chart's own window is being closed (the chart sends it to the main window).
inline constexpr uint32_t kMsgChartClosing = 8040;
// Dock or undock a floating window; wParam names it.
inline constexpr uint32_t kMsgDockOrUndock = 8042;
// The wParam values of 8042: the map window and the G-sensor chart.
inline constexpr intptr_t kDockMapWindow = 165;
inline constexpr intptr_t kDockGSensorChart = 183;

}  // namespace trackette
