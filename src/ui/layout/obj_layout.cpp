/*
 * Lays out the main window as pure rectangle arithmetic in one pass of ComputeLayout, where each
 * part builds on those before it. The video comes first. The slider and the group list go below
 * it, and the window size follows from the list's bottom. The map is placed from the window and
 * the video, the grid starts at the map's bottom, the chart is placed from the window, and every
 * button is positioned from the window's width and height. The helpers supply view dimensions, the
 * size of one button state and the group-list column widths.
 */
#include "ui/layout/obj_layout.h"

#include <algorithm>

#include "ui/skin/button_table.h"

namespace trackette {
namespace {

// Entries 0..5 by view size; ComputeLayout clamps its view size to 0..2, so it only reaches the
// first three.
constexpr std::array<PixelSize, 6> kViewSizes = {
    {{1280, 720}, {848, 480}, {640, 360}, {1280, 480}, {848, 320}, {640, 240}}};

// The width of the medium and small windows' video-and-grid block.
constexpr int32_t kColumnRight = 928;
constexpr int32_t kSmallVideoWidth = 640;
constexpr int32_t kListHeight = 160;  // 0.25 x 640
constexpr int32_t kGroupSpacing = 45;
constexpr int32_t kRightRowSpacing = 24;
constexpr int32_t kSizeButtonSpacing = 25;
constexpr int32_t kFloatingMapWidth = 290;
constexpr int32_t kFloatingMapHeight = 310;
constexpr int32_t kChartFrameExtra = 25;

// Right and bottom are origin plus size, so width() and height() give the size back.
PixelRect At(int x, int y, PixelSize size) {
  return {x, y, x + size.width, y + size.height};
}

PixelRect At(int x, int y, int w, int h) {
  return {x, y, x + w, y + h};
}

}  // namespace

PixelSize ViewSizeDimensions(int32_t view_size) {
  // An out-of-range view size falls back to entry 2, the 640x360 view.
  if (view_size < 0 || view_size >= static_cast<int32_t>(kViewSizes.size())) return kViewSizes[2];
  return kViewSizes[static_cast<size_t>(view_size)];
}

PixelSize DefaultButtonSize(int32_t control) {
  const ButtonBitmap* row = FindButtonBitmap(control);
  if (row == nullptr) return {};
  // The button picture holds its four states side by side at equal width, so one state is a
  // quarter of the width.
  return {row->size.width / 4, row->size.height};
}

std::array<int32_t, 5> GroupListColumns(int32_t list_width) {
  // The fixed widths total 380; what the list has beyond 382 is shared equally and rounds toward
  // zero. Example: width 640 gives r = 258 / 5 = 51, so the columns are 101, 101, 181, 121 and
  // 131.
  const int32_t r = (list_width - 380 - 2) / 5;
  return {50 + r, 50 + r, 130 + r, 70 + r, 80 + r};
}

const ButtonPlace* LayoutResult::Button(int32_t control) const {
  for (const ButtonPlace& b : buttons)
    if (b.control == control) return &b;
  return nullptr;
}

LayoutResult ComputeLayout(const UiSet& ui, const LayoutInput& in) {
  LayoutResult out;
  // View sizes 3..5 and negative values become small (2) or large (0) here.
  const int32_t s = std::clamp(in.view_size, 0, 2);
  const PixelSize dim = ViewSizeDimensions(s);
  const bool large = s == kViewLarge;
  // Low resolution means exactly 1024x768; a 1024x600 screen is handled through screen_600
  // instead.
  out.low_res = in.screen.width == 1024 && in.screen.height == 768;
  const bool screen_600 = in.screen.height == 600;
  const bool screen_1024x600 = screen_600 && in.screen.width == 1024;
  auto size_of = [&](int32_t control) {
    return in.button_size ? in.button_size(control) : DefaultButtonSize(control);
  };

  // The video.
  if (large) {
    out.video = At(0, 36, dim);
  } else if (in.list_visible) {
    out.video = At(ui.video_x, ui.video_y, dim);
  } else {
    out.video = At(1, 36, dim);
  }
  const PixelRect& v = out.video;

  // The floating windows docked beside and under the video.
  const bool chart_docked = !large && in.chart_exists && in.chart_docked;
  // A chart docked under the video pushes the slider and the list down by its height. On a
  // low-resolution screen the chart goes beside the video instead, so nothing drops.
  const int32_t chart_drop = chart_docked && !out.low_res ? ui.chart_height : 0;

  // The slider and its channel pictures.
  if (dim.width >= 1280) {
    out.slider_channel_bitmap = kBmpSliderChannel1280;
    out.slider_active_bitmap = kBmpSliderActive1280;
  } else if (dim.width >= 848) {
    out.slider_channel_bitmap = kBmpSliderChannel848;
    out.slider_active_bitmap = kBmpSliderActive848;
  } else {
    out.slider_channel_bitmap = kBmpSliderChannel640;
    out.slider_active_bitmap = kBmpSliderActive640;
  }
  int32_t slider_width = v.width();
  // Beside a docked chart the slider takes the chart's width, but never reaches past the video
  // into the grid (the small view is narrower than that width).
  const int32_t docked_width = ui.docked_slider_width;  // a copy: the settings record is packed
  if (!large && in.chart_visible) slider_width = std::min(docked_width, v.width());
  out.slider = At(v.left, v.bottom + chart_drop, slider_width, ui.slider_height);

  // The group list under the video.
  int32_t list_height = kListHeight;
  // List height: 160 normally, 100 on any 600-high screen, and 135 on 1024x600.
  if (screen_600) list_height -= 60;
  if (screen_1024x600) list_height += 35;
  // The list sits below the slider only while the slider is shown. The chart drop moves the list's
  // top down and shrinks its height by the same amount, so the list's bottom, and with it the
  // window height, does not change.
  const int32_t list_top = v.bottom + (ui.show_slider == 1 ? ui.slider_height : 0) + chart_drop;
  out.list = At(v.left, list_top, v.width(), list_height - chart_drop);
  out.list_shown = in.list_visible && !large;
  out.list_columns = GroupListColumns(out.list.width());

  // The window: its size, then pulled inside the screen.
  int32_t width = 0;
  int32_t height = 0;
  if (large) {
    width = dim.width;
    height = 11 + dim.height + 84;
  } else {
    // Medium is 1148 wide and small is 936, while large takes the video width plus 95 rows of
    // height.
    width = s == kViewMedium ? 936 + 212 : 936;
    height = out.list.bottom + 56;
  }
  int32_t x = in.window.left;
  int32_t y = in.window.top;
  // The window is pulled inside the screen only for screen widths 641..1999. Example: y = 300,
  // height 752 and a 1080-high screen give an excess of 300 + 752 - 1048 = 4, so y becomes 296; an
  // excess larger than y puts the window at the top.
  if (in.screen.width > 640 && in.screen.width < 2000) {
    if (x + width > in.screen.width) {
      x = in.screen.width - width;
      // When the window is wider than the screen, it starts at x = 1.
      if (x < 0) x = 1;
    }
    const int32_t excess = y + height - (in.screen.height - 32);
    if (excess > 0) y = excess > y ? 0 : y - excess;
  }
  out.window = At(x, y, width, height);

  // The map: docked at the top of the grid column, or floating beside the window when large.
  int32_t map_bottom = v.top;
  if (in.map_exists && in.map_visible && !in.map_user_undocked) {
    out.map_shown = true;
    if (large) {
      out.map_floating = true;
      out.map = At(out.window.right - 300, 100, kFloatingMapWidth, kFloatingMapHeight);
    } else {
      // The docked map is a square. With the list shown, its side is what remains of the 928-wide
      // block right of the video; without the list, it is the window width right of the video,
      // less 2.
      const int32_t side =
          in.list_visible ? kColumnRight - ui.video_x - kSmallVideoWidth : width - v.right - 2;
      out.map = At(v.right, v.top, side, side);
      map_bottom = out.map.bottom;
    }
  }

  // The recording grid beside the video, ending with the list.
  out.grid_shown = in.grid_visible && !large;
  // With the list shown, the grid fills the rest of the 928 block; otherwise it is a fixed 292
  // wide, plus 88 on a 1024x600 screen.
  int32_t grid_width = in.list_visible ? kColumnRight - kSmallVideoWidth - v.left : 292;
  if (screen_1024x600) grid_width += 88;
  int32_t grid_height = v.height();
  // When the slider is shown, the grid reaches down to the list's bottom; otherwise it only
  // matches the video height.
  if (ui.show_slider == 1) grid_height += ui.slider_height + out.list.height() + chart_drop;
  int32_t grid_top = v.top;
  // A docked map takes the top of the grid column. The grid starts under the map, and its height
  // is clamped at zero.
  if (map_bottom > grid_top) {
    grid_height -= map_bottom - grid_top;
    grid_top = map_bottom;
  }
  out.grid = At(v.right, grid_top, grid_width, std::max(grid_height, 0));

  // The G-sensor chart under the video, or floating with the window when large.
  if (in.chart_exists && in.chart_visible) {
    out.chart_shown = true;
    if (large || in.chart_user_undocked) {
      out.chart_floating = true;
      // A floating chart spans the window's full width and ends 48 above the window's bottom, in
      // screen coordinates.
      const int32_t h = ui.chart_height + kChartFrameExtra;
      out.chart = {out.window.left, out.window.bottom - 48 - h, out.window.right,
                   out.window.bottom - 48};
    } else if (out.low_res) {
      // On a low-resolution screen the chart sits under the docked map at the map's width, or,
      // with no map, 300 wide at the video's top right.
      out.chart = out.map_shown ? At(out.map.left, out.map.bottom, out.map.width(), ui.chart_height)
                                : At(v.right, v.top, 300, ui.chart_height);
    } else {
      out.chart = At(v.left + 1, v.bottom, v.width() - 3, ui.chart_height);
    }
  }

  // The progress bar over the bottom of the video.
  out.progress = {v.left, v.bottom - 20, large ? v.left + width - 2 : v.right, v.bottom};

  // The volume controls.
  out.speaker = At(540, height - 26, 16, 16);
  out.volume = At(560, height - 25, 100, 13);

  // The buttons, group by group.
  out.button_row_top = height - 752;
  // Each button's rect takes its own measured size, so a replaced picture changes only its own
  // rect and not its neighbours'.
  auto place = [&](int32_t control, int x_pos, int y_pos, bool shown) {
    out.buttons.push_back({control, At(x_pos, y_pos, size_of(control)), shown});
  };
  const int32_t exit_x = width - 50;
  place(kIdExit, exit_x, 1, true);
  place(kIdMinimise, exit_x - 25, 1, true);
  // The size buttons are always placed, but they are shown only on screens at least 1025 wide and
  // 768 high.
  const bool size_buttons = in.screen.width >= 1025 && in.screen.height >= 768;
  // The size buttons run right to left from sizes_x, 25 apart and 16 above the video's top.
  const int32_t sizes_x = large ? v.right - 253 : v.right - 33;
  const std::array<int32_t, 3> size_ids = {kIdLarge, kIdMedium, kIdSmall};
  for (size_t k = 0; k < size_ids.size(); ++k)
    place(size_ids[k], sizes_x - kSizeButtonSpacing * static_cast<int>(k), v.top - 16,
          size_buttons);
  const int32_t row_y = height - 32;
  const std::array<int32_t, 4> play_ids = {kIdSlow, kIdStop, kIdPlayPause, kIdFast};
  for (size_t k = 0; k < play_ids.size(); ++k)
    place(play_ids[k], 298 + kGroupSpacing * static_cast<int>(k), row_y, true);
  const std::array<int32_t, 5> file_ids = {kIdOpen, kIdSnapshot, kIdSave, kIdDelete, kIdToolBox};
  for (size_t k = 0; k < file_ids.size(); ++k)
    place(file_ids[k], 16 + kGroupSpacing * static_cast<int>(k), row_y, true);
  const std::array<int32_t, 7> right_ids = {kIdRepeat,  kIdRotation, kIdKml,   kIdMap,
                                            kIdGSensor, kIdRepair,   kIdUnlock};
  for (size_t k = 0; k < right_ids.size(); ++k) {
    const int32_t id = right_ids[k];
    bool shown = true;
    // The Map and KML buttons follow the information panel flag, and G-sensor follows the skin's
    // gsensor_button.
    if (id == kIdMap || id == kIdKml) shown = in.info_panel;
    if (id == kIdGSensor) shown = ui.gsensor_button != 0;
    place(id, width - 184 + kRightRowSpacing * static_cast<int>(k), row_y, shown);
  }
  for (int32_t id : {kIdMph, kIdKmh}) {
    int32_t px = 0;
    int32_t py = 0;
    // The unit buttons take their place from the skin, indexed from kIdDelete, and are always
    // marked shown.
    SkinButtonPlace(ui, id - kIdDelete, &px, &py);
    out.buttons.push_back({id, At(px, py, size_of(id)), true});
  }
  return out;
}

}  // namespace trackette
