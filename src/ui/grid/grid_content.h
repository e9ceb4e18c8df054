// What the recording grid shows: its rows, the texts and images of the cells and the colours of
// each row, computed from the grid item table and the grid's height.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/grid/grid_items.h"

namespace trackette {

// Colours as 0x00BBGGRR.
struct RowColours {
  uint32_t text = 0;
  uint32_t back = 0xFFFFFF;
};

struct GridColours {
  RowColours header{0xFFFFFF, 0x808080};
  RowColours normal{0x000000, 0xFFFFFF};  // text in the skin's grid text colour
  RowColours locked{0x000000, 0xCCFFFF};
  RowColours damaged{0x000000, 0xCCCCFF};
};

struct GridRow {
  int height = 24;
  std::string label;  // column 0
  std::string date;   // column 1
  int image = -1;     // image of column 1, -1 for none
  RowColours colours;
};

struct GridContent {
  std::vector<GridRow> rows;  // row 0 is the header row
  int column0_width = 50;
  int column1_width = 50;
};

constexpr int kGridRowHeight = 24;
constexpr int kGridHeaderHeight = 21;

// Rows that fit into a grid window of this height.
int GridVisibleRows(int window_height);

// The image of a recording's date cell: 3, 4 or 5 by the lock bits 0x02 and 0x08, 2 for a damaged
// recording that is not locked, -1 otherwise.
int GridDateImage(const GridItem& item);

// Rows: the visible rows when nothing is loaded, else at least one row per recording plus the
// header. Labels "G<group>-<position>", dates of the real start, locked and damaged rows coloured.
GridContent BuildGridContent(const std::vector<GridItem>& items, int window_height,
                             int element_width, const std::string& id_header,
                             const std::string& date_header, const GridColours& colours);

}  // namespace trackette
