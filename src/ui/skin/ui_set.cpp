/*
 * Reads and writes the skin button places stored in the packed UiSet record, and builds the one
 * shipped record. The record is filled once, on the first call to ShippedUiSet, and every call
 * returns that same instance.
 */
#include "ui/skin/ui_set.h"

#include <cstring>

namespace trackette {

void SkinButtonPlace(const UiSet& ui, int index, int32_t* x, int32_t* y) {
  // The array begins at byte 333, and each entry is 8 bytes. Index 1 starts at 341, with x at
  // 341–344 and y at 345–348. The index must lie in 0..14.
  const auto* base = reinterpret_cast<const uint8_t*>(&ui) + offsetof(UiSet, skin_button_place) +
                     static_cast<size_t>(index) * 8;
  // memcpy reads the unaligned ints without needing an aligned pointer.
  std::memcpy(x, base, 4);
  std::memcpy(y, base + 4, 4);
}

void SetSkinButtonPlace(UiSet* ui, int index, int32_t x, int32_t y) {
  auto* base = reinterpret_cast<uint8_t*>(ui) + offsetof(UiSet, skin_button_place) +
               static_cast<size_t>(index) * 8;
  std::memcpy(base, &x, 4);
  std::memcpy(base + 4, &y, 4);
}

const UiSet& ShippedUiSet() {
  // A static local is built once, on first use, and C++ makes that first initialisation
  // thread-safe.
  static const UiSet set = [] {
    // Value-initialisation zeroes every reserved field, and every button place that is not set
    // below.
    UiSet s{};
    s.info_panel = 1;
    s.map_default = 1;
    s.gsensor_button = 1;
    s.m_bGsensorDef = 1;
    s.show_slider = 1;
    s.window_x = 0;
    s.window_y = 0;
    s.window_width = 936;
    s.window_height = 752;
    s.video_x = 8;
    s.video_y = 38;
    s.slider_height = 11;
    s.grid_x = 8;
    s.grid_y = 526;
    s.grid_width = 200;
    s.grid_height = 100;
    s.map_x = 800;
    s.map_y = 8;
    s.docked_slider_width = 848;
    s.chart_height = 54;
    s.fix_x = 170;
    s.fix_y = 12;
    s.fix_width = 36;
    s.fix_height = 24;
    s.heading_x = 658;
    s.heading_y = 10;
    s.heading_width = 27;
    s.heading_height = 27;
    s.list_text_colour = 0;
    s.header_text_colour = 0xFFFFFF;
    s.header_back_colour = 0x808080;
    s.progress_bar_colour = 0x3F1B16;
    s.progress_back_colour = 0xFFFFFF;
    s.progress_text_colour = 0;
    s.progress_text_back_colour = 0xFFFFFF;
    s.locked_text_colour = 0;
    s.locked_back_colour = 0xCCFFFF;
    s.damaged_text_colour = 0;
    s.damaged_back_colour = 0xCCCCFF;
    s.chart_value = 0x281414;
    s.minimise_x = 850;
    s.minimise_y = 1;
    s.exit_x = 876;
    s.exit_y = 1;
    // Index 1 is button 1113.
    SetSkinButtonPlace(&s, 1, 0, 720);   // base of the bottom-right button row
    // Indexes 7 and 8 (buttons 1119 and 1120) share one place, so only one of the two is meant to
    // be visible at a time.
    SetSkinButtonPlace(&s, 7, 710, 19);  // the speed-unit switch
    SetSkinButtonPlace(&s, 8, 710, 19);
    return s;
  }();
  return set;
}

}  // namespace trackette
