/*
 * Computes the recording grid's rows from the grid items. Row 0 is the header. After it comes one
 * row per recording, labelled by group and position within that group, with padding rows added to
 * fill the visible height. Each filled row gets its local start time, its lock or damage image and
 * the colours for its state.
 */
#include "ui/grid/grid_content.h"

#include <algorithm>
#include <cstdio>

namespace trackette {

int GridVisibleRows(int window_height) {
  // The header takes 23 pixels, and the +1 counts a partly shown last row. A 263-pixel window
  // gives (263 - 23) / 24 + 1 = 11 rows.
  return (window_height - 23) / kGridRowHeight + 1;
}

int GridDateImage(const GridItem& item) {
  const bool lock02 = (item.lock_flags & 0x02) != 0;
  const bool lock08 = (item.lock_flags & 0x08) != 0;
  // Both lock bits together take their own image; locking outranks damage.
  if (lock02 && lock08) return kImageLockBoth;
  if (lock02) return kImageLock02;
  if (lock08) return kImageLock08;
  if (item.damaged != 0) return kImageDamaged;
  return -1;
}

GridContent BuildGridContent(const std::vector<GridItem>& items, int window_height,
                             int element_width, const std::string& id_header,
                             const std::string& date_header, const GridColours& colours) {
  GridContent content;
  const int visible = GridVisibleRows(window_height);
  const int count = static_cast<int>(items.size());
  // The header adds one row to the item count, and the total never drops below the visible rows.
  // Example: 3 items in an 11-row window gives 11 rows.
  const int rows = count == 0 ? visible : std::max(count + 1, visible);
  // Example: an element width of 300 gives a column 1 width of 228.
  content.column1_width = element_width < 11 ? 50 : element_width - 72;
  // At least one row is kept so that rows[0] exists even when a very small height gives no visible
  // rows.
  content.rows.resize(static_cast<size_t>(std::max(rows, 1)));

  GridRow& header = content.rows[0];
  header.height = kGridHeaderHeight;
  header.label = id_header;
  header.date = date_header;
  header.colours = colours.header;

  int position = 0;
  for (int r = 1; r < static_cast<int>(content.rows.size()); ++r) {
    GridRow& row = content.rows[static_cast<size_t>(r)];
    // Padding rows, and rows before their colours are chosen, use the normal text colour on white.
    row.colours = {colours.normal.text, 0xFFFFFF};
    if (r > count) continue;
    const GridItem& item = items[static_cast<size_t>(r - 1)];
    // The position restarts at 1 whenever the group changes. Groups 0, 0, 1 give G1-1, G1-2, G2-1.
    position = (r == 1 || item.group != items[static_cast<size_t>(r - 2)].group) ? 1 : position + 1;
    char label[32];
    std::snprintf(label, sizeof label, "G%d-%d", item.group + 1, position);
    row.label = label;
    const bool marked = item.IsLocked() || item.damaged != 0;
    // For a locked or damaged row the date starts with one space; for any other row it starts with
    // nine.
    row.date = FormatLocalTime(item.start,
                               marked ? " %Y/%m/%d  %H:%M:%S " : "        %Y/%m/%d  %H:%M:%S ");
    row.image = GridDateImage(item);
    // A row that is both locked and damaged takes the locked colours.
    if (item.IsLocked()) {
      row.colours = colours.locked;
    } else if (item.damaged != 0) {
      row.colours = colours.damaged;
    } else {
      row.colours = colours.normal;
    }
  }
  return content;
}

}  // namespace trackette
