// UiSet: the constant record of layout numbers, colours and start-up defaults of the main window.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trackette {

#pragma pack(push, 1)
struct UiSet {
  uint8_t info_panel;      // create the information panel, read the settings, Map/KML buttons
  uint8_t map_default;     // the map is on by default
  uint8_t gsensor_button;  // show the G-sensor button
  uint8_t m_bGsensorDef;   // the G-sensor chart is open by default
  uint8_t show_slider;     // show the position slider and leave room for it under the video
  int32_t window_x, window_y, window_width, window_height;
  int32_t video_x, video_y;  // video origin in the medium and small sizes
  int32_t reserved_29[5];
  int32_t slider_height;
  int32_t reserved_53[4];
  int32_t grid_x, grid_y, grid_width, grid_height;
  int32_t reserved_85[8];
  int32_t map_x, map_y;
  int32_t reserved_125[4];
  int32_t docked_slider_width, chart_height;
  int32_t fix_x, fix_y, fix_width, fix_height;
  int32_t heading_x, heading_y, heading_width, heading_height;
  int32_t reserved_181[18];
  uint32_t list_text_colour;
  int32_t reserved_257;
  uint32_t header_text_colour, header_back_colour;
  int32_t reserved_269[2];
  uint32_t progress_bar_colour, progress_back_colour, progress_text_colour,
      progress_text_back_colour;
  uint32_t locked_text_colour, locked_back_colour;
  uint32_t damaged_text_colour, damaged_back_colour;
  int32_t reserved_309;
  uint32_t chart_value;
  int32_t minimise_x, minimise_y;
  int32_t exit_x, exit_y;
  int32_t skin_button_place[15][2];  // initial places of skin buttons 1112 + i
};
#pragma pack(pop)

static_assert(offsetof(UiSet, window_x) == 5);
static_assert(offsetof(UiSet, window_height) == 17);
static_assert(offsetof(UiSet, video_x) == 21);
static_assert(offsetof(UiSet, video_y) == 25);
static_assert(offsetof(UiSet, slider_height) == 49);
static_assert(offsetof(UiSet, grid_x) == 69);
static_assert(offsetof(UiSet, grid_height) == 81);
static_assert(offsetof(UiSet, map_x) == 117);
static_assert(offsetof(UiSet, map_y) == 121);
static_assert(offsetof(UiSet, docked_slider_width) == 141);
static_assert(offsetof(UiSet, chart_height) == 145);
static_assert(offsetof(UiSet, fix_x) == 149);
static_assert(offsetof(UiSet, fix_height) == 161);
static_assert(offsetof(UiSet, heading_x) == 165);
static_assert(offsetof(UiSet, heading_height) == 177);
static_assert(offsetof(UiSet, list_text_colour) == 253);
static_assert(offsetof(UiSet, header_text_colour) == 261);
static_assert(offsetof(UiSet, header_back_colour) == 265);
static_assert(offsetof(UiSet, progress_bar_colour) == 277);
static_assert(offsetof(UiSet, progress_text_back_colour) == 289);
static_assert(offsetof(UiSet, locked_text_colour) == 293);
static_assert(offsetof(UiSet, damaged_back_colour) == 305);
static_assert(offsetof(UiSet, chart_value) == 313);
static_assert(offsetof(UiSet, minimise_x) == 317);
static_assert(offsetof(UiSet, exit_x) == 325);
static_assert(offsetof(UiSet, skin_button_place) == 333);
static_assert(sizeof(UiSet) == 453);

// The initial place of skin button 1112 + index (the array is unaligned in the packed record).
void SkinButtonPlace(const UiSet& ui, int index, int32_t* x, int32_t* y);
void SetSkinButtonPlace(UiSet* ui, int index, int32_t x, int32_t y);

// The shipped record.
const UiSet& ShippedUiSet();

}  // namespace trackette
