// What the recording grid shows: rows, labels, dates, images and colours, and the same content
// after it went through the grid widget.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "ui/grid/grid_content.h"
#include "ui/grid/grid_widgets.h"

namespace trackette {
namespace {

// Builds a grid item that starts at the given time on 2024-05-17 in the given zero-based group,
// with lock and damage flags clear unless passed.
GridItem Item(int h, int m, int s, int group, uint8_t lock = 0, uint8_t damaged = 0) {
  const uint8_t stamp[6] = {
      24, 5, 17, static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s)};
  GridItem item{};
  item.start = StampToTime(stamp);
  item.group = group;
  item.lock_flags = lock;
  item.damaged = damaged;
  return item;
}

TEST(GridContent, VisibleRowsAndRowCount) {
  struct Case {
    int height;
    size_t items;
    size_t rows;
  };
  // V = (height - 23) / 24 + 1; R = V empty, else max(count + 1, V).
  const std::vector<Case> cases = {{23, 0, 1},   {47, 0, 2},    {46, 0, 1},    {263, 0, 11},
                                   {263, 3, 11}, {263, 10, 11}, {263, 11, 12}, {47, 300, 301}};
  // Traced through the formula: height 263 gives 240 / 24 + 1 = 11 visible rows, so 10 items still
  // fit in 11 rows while 11 items need 12; height 46 gives 23 / 24 + 1 = 1.
  for (const Case& c : cases) {
    std::vector<GridItem> items(c.items, Item(10, 0, 0, 0));
    const GridContent content = BuildGridContent(items, c.height, 200, "ID", "Date/Time", {});
    EXPECT_EQ(content.rows.size(), c.rows) << c.height << " " << c.items;
  }
  // Width 200 gives 128, width 10 gives 50 and width 300 gives 228 in the widget test, all
  // consistent with the grid width less 72 with a floor of 50.
  EXPECT_EQ(BuildGridContent({}, 100, 200, "", "", {}).column1_width, 128);
  EXPECT_EQ(BuildGridContent({}, 100, 10, "", "", {}).column1_width, 50);
}

TEST(GridContent, LabelsDatesImagesAndColours) {
  const std::vector<GridItem> items = {
      Item(10, 0, 0, 0),       Item(10, 1, 2, 0),          Item(10, 2, 4, 1, 0x02),
      Item(10, 3, 0, 2, 0x08), Item(10, 4, 0, 2, 0x0A),    Item(10, 5, 0, 3, 0, 1),
      Item(10, 6, 0, 4, 0x01), Item(10, 7, 0, 5, 0x02, 1),
  };
  GridColours colours;
  colours.normal.text = 0x123456;
  // Height 24 * 12 + 23 gives 13 visible rows, more than the 8 items plus the header, so 4 blank
  // rows follow the items.
  const GridContent content =
      BuildGridContent(items, 24 * 12 + 23, 300, "ID", "Date/Time", colours);
  ASSERT_EQ(content.rows.size(), 13u);
  EXPECT_EQ(content.rows[0].label, "ID");
  EXPECT_EQ(content.rows[0].date, "Date/Time");
  EXPECT_EQ(content.rows[0].height, 21);
  // The header row ignores the custom text colour, showing white on grey, and is 3 pixels shorter
  // than item rows.
  EXPECT_EQ(content.rows[0].colours.text, 0xFFFFFFu);
  EXPECT_EQ(content.rows[0].colours.back, 0x808080u);

  struct Expect {
    const char* label;
    const char* date;
    int image;
    uint32_t text;
    uint32_t back;
  };
  // Labels are G, the one-based group and the position inside it. Rows with lock bit 0x02 or 0x08,
  // or damage, get a one-space date indent, an image, black text and a tinted back; lock 0x01
  // alone stays plain, and G6-1, locked and damaged, shows as locked.
  const std::vector<Expect> expected = {
      {"G1-1", "        2024/05/17  10:00:00 ", -1, 0x123456, 0xFFFFFF},
      {"G1-2", "        2024/05/17  10:01:02 ", -1, 0x123456, 0xFFFFFF},
      {"G2-1", " 2024/05/17  10:02:04 ", kImageLock02, 0, 0xCCFFFF},
      {"G3-1", " 2024/05/17  10:03:00 ", kImageLock08, 0, 0xCCFFFF},
      {"G3-2", " 2024/05/17  10:04:00 ", kImageLockBoth, 0, 0xCCFFFF},
      {"G4-1", " 2024/05/17  10:05:00 ", kImageDamaged, 0, 0xCCCCFF},
      {"G5-1", "        2024/05/17  10:06:00 ", -1, 0x123456, 0xFFFFFF},
      {"G6-1", " 2024/05/17  10:07:00 ", kImageLock02, 0, 0xCCFFFF},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    const GridRow& row = content.rows[i + 1];
    EXPECT_EQ(row.label, expected[i].label) << i;
    EXPECT_EQ(row.date, expected[i].date) << i;
    EXPECT_EQ(row.image, expected[i].image) << i;
    EXPECT_EQ(row.colours.text, expected[i].text) << i;
    EXPECT_EQ(row.colours.back, expected[i].back) << i;
    EXPECT_EQ(row.height, 24);
  }
  // Blank rows below the items carry no text, no image and a white back.
  for (size_t r = expected.size() + 1; r < content.rows.size(); ++r) {
    EXPECT_TRUE(content.rows[r].label.empty());
    EXPECT_TRUE(content.rows[r].date.empty());
    EXPECT_EQ(content.rows[r].colours.back, 0xFFFFFFu);
    EXPECT_EQ(content.rows[r].image, -1);
  }
}

TEST(GridContent, WidgetShowsTheContent) {
  const std::vector<GridItem> items = {Item(10, 0, 0, 0), Item(10, 1, 0, 1, 0x08),
                                       Item(10, 2, 0, 2, 0, 1)};
  CRecordingGrid grid;
  // Height 24 * 5 + 23 gives 6 visible rows for 3 items: the header, the items and two blank rows.
  grid.resize(300, 24 * 5 + 23);
  grid.Fill(BuildGridContent(items, grid.height(), grid.width(), "ID", "Date/Time", {}));
  ASSERT_EQ(grid.rowCount(), 6);
  EXPECT_FALSE(grid.isEnabled());
  EXPECT_EQ(grid.item(0, 1)->text(), "Date/Time");
  EXPECT_EQ(grid.item(2, 0)->text(), "G2-1");
  EXPECT_EQ(grid.CellImage(2, 1), kImageLock08);
  EXPECT_EQ(grid.CellImage(3, 1), kImageDamaged);
  EXPECT_EQ(grid.CellImage(1, 1), -1);
  // Colours are held as 0xBBGGRR: the lock tint 0xCCFFFF becomes red FF, green FF, blue CC, and
  // the damaged tint 0xCCCCFF becomes FF, CC, CC.
  EXPECT_EQ(grid.item(2, 1)->background().color(), QColor(0xFF, 0xFF, 0xCC));
  EXPECT_EQ(grid.item(3, 1)->background().color(), QColor(0xFF, 0xCC, 0xCC));
  EXPECT_EQ(grid.item(0, 0)->background().color(), QColor(0x80, 0x80, 0x80));
  EXPECT_EQ(grid.item(5, 1)->text(), "");
  EXPECT_EQ(grid.rowHeight(0), 21);
  EXPECT_EQ(grid.columnWidth(1), 228);
}

}  // namespace
}  // namespace trackette
