// The rectangle arithmetic of the main window's layout: for a view size, the screen and the
// state of the floating windows, where the video, the window, the sliders, the grid and group
// list, the progress bar, the map, the chart and every skin button go. No window is touched here;
// CObjLayout applies the result.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/pixel_rect.h"
#include "ui/skin/ui_set.h"

namespace trackette {

enum ViewSize : int32_t { kViewLarge = 0, kViewMedium = 1, kViewSmall = 2 };

// Video width and height of view sizes 0..5.
PixelSize ViewSizeDimensions(int32_t view_size);

struct LayoutInput {
  int32_t view_size = kViewSmall;
  bool list_visible = true;  // the group list's element
  bool grid_visible = true;
  PixelSize screen{1920, 1080};
  PixelRect window{0, 0, 936, 752};  // the window's current place on the screen
  bool map_exists = false;
  bool map_visible = false;
  bool map_user_undocked = false;
  bool chart_exists = false;
  bool chart_visible = false;
  bool chart_docked = false;
  bool chart_user_undocked = false;
  bool info_panel = true;  // UiSet byte 0 (Map and KML buttons)
  // The size of one state of a button's picture (a replaced picture changes it); null: the
  // built-in sizes.
  std::function<PixelSize(int32_t control)> button_size;
};

struct ButtonPlace {
  int32_t control = 0;
  PixelRect rect;
  bool shown = true;
};

struct LayoutResult {
  bool low_res = false;
  PixelRect video;
  PixelRect window;  // screen coordinates; its size is the client size
  PixelRect slider;
  int32_t slider_channel_bitmap = 0;
  int32_t slider_active_bitmap = 0;
  PixelRect list;
  bool list_shown = false;
  PixelRect grid;
  bool grid_shown = false;
  PixelRect progress;
  PixelRect map;  // client coordinates when docked, screen coordinates when floating
  bool map_shown = false;
  bool map_floating = false;
  PixelRect chart;
  bool chart_shown = false;
  bool chart_floating = false;
  PixelRect speaker;
  PixelRect volume;
  int32_t button_row_top = 0;
  std::vector<ButtonPlace> buttons;
  std::array<int32_t, 5> list_columns{};

  const ButtonPlace* Button(int32_t control) const;
};

LayoutResult ComputeLayout(const UiSet& ui, const LayoutInput& in);

// Group-list column widths (ID, Resolution, StartTime, Length, Estimate Size) for a list width.
std::array<int32_t, 5> GroupListColumns(int32_t list_width);

// The built-in size of one state of a control's button picture.
PixelSize DefaultButtonSize(int32_t control);

}  // namespace trackette
