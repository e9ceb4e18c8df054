/*
 * Checks ComputeLayout against the shipped UI set. Each test fills a LayoutInput, with fields left
 * at their defaults unless set, and reads the LayoutResult's rectangles, flags and per-control
 * ButtonPlace entries found by id. Most layout cases give exact pixel rectangles for each view
 * size. The button-picture case builds real SkinButtons from a BMP in a temporary directory, then
 * feeds an overriding button size into the layout.
 */
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "ui/layout/obj_layout.h"
#include "ui/skin/button_table.h"
#include "ui/skin/skin_button.h"

namespace trackette {
namespace {

using test::TempDir;

// Takes edges, not sizes: R(8, 38, 648, 398) is 640 wide and 360 high.
PixelRect R(int l, int t, int r, int b) {
  return {l, t, r, b};
}

TEST(Layout, ViewSizesGiveTheirRectangles) {
  // The list and grid rectangles are compared only when their shown flags are set, so they stay
  // empty for the large view.
  struct Case {
    int32_t size;
    PixelRect video, slider, list, grid;
    bool grid_shown, list_shown;
    PixelSize window;
    int button_y;
  };
  // The button row sits 32 above the window's bottom in each case: 625 - 32 = 593, 745 - 32 = 713,
  // 815 - 32 = 783. Small places the grid right of the 640-wide video, from its top down to the
  // list's bottom at 569.
  const Case cases[] = {
      {kViewSmall,
       R(8, 38, 648, 398),
       R(8, 398, 648, 409),
       R(8, 409, 648, 569),
       R(648, 38, 928, 569),
       true,
       true,
       {936, 625},
       593},
      {kViewMedium,
       R(8, 38, 856, 518),
       R(8, 518, 856, 529),
       R(8, 529, 856, 689),
       R(856, 38, 1136, 689),
       true,
       true,
       {1148, 745},
       713},
      {kViewLarge,
       R(0, 36, 1280, 756),
       R(0, 756, 1280, 767),
       {},
       {},
       false,
       false,
       {1280, 815},
       783},
  };
  for (const Case& c : cases) {
    LayoutInput in;
    in.view_size = c.size;
    in.screen = {1920, 1080};
    // Screen and starting window are the same for every case, so only view_size varies.
    in.window = {0, 0, 936, 752};
    const LayoutResult l = ComputeLayout(ShippedUiSet(), in);
    SCOPED_TRACE(c.size);
    EXPECT_EQ(l.video, c.video);
    EXPECT_EQ(l.slider, c.slider);
    EXPECT_EQ(l.grid_shown, c.grid_shown);
    EXPECT_EQ(l.list_shown, c.list_shown);
    if (c.grid_shown) {
      EXPECT_EQ(l.grid, c.grid);
    }
    if (c.list_shown) {
      EXPECT_EQ(l.list, c.list);
    }
    EXPECT_EQ(l.window.width(), c.window.width);
    EXPECT_EQ(l.window.height(), c.window.height);
    // The three bottom rows, 45 and 24 pixels apart.
    const ButtonPlace* open = l.Button(kIdOpen);
    const ButtonPlace* slow = l.Button(kIdSlow);
    const ButtonPlace* fast = l.Button(kIdFast);
    const ButtonPlace* repeat = l.Button(kIdRepeat);
    const ButtonPlace* unlock = l.Button(kIdUnlock);
    // An ASSERT failure here ends the whole test, not just this case.
    ASSERT_TRUE(open && slow && fast && repeat && unlock);
    // Left group: Open at 16, 45 wide, with ToolBox four 45-pixel steps on at 196. Slow at 298,
    // with Fast at 433.
    EXPECT_EQ(open->rect, R(16, c.button_y, 61, c.button_y + 24));
    EXPECT_EQ(l.Button(kIdToolBox)->rect.left, 16 + 4 * 45);
    EXPECT_EQ(slow->rect, R(298, c.button_y, 343, c.button_y + 24));
    EXPECT_EQ(fast->rect.left, 298 + 3 * 45);
    // Repeat is anchored to the window's right edge, so for small it is at 936 - 184 = 752, and
    // Unlock six 24-pixel steps on at 896.
    EXPECT_EQ(repeat->rect,
              R(c.window.width - 184, c.button_y, c.window.width - 160, c.button_y + 24));
    EXPECT_EQ(unlock->rect.left, c.window.width - 184 + 6 * 24);
    // Exit is 46 by 18, one pixel from the top and four from the right, and Minimise starts 75
    // from the right.
    EXPECT_EQ(l.Button(kIdExit)->rect, R(c.window.width - 50, 1, c.window.width - 4, 19));
    EXPECT_EQ(l.Button(kIdMinimise)->rect.left, c.window.width - 75);
    // The size buttons stand above the video's right edge.
    const int first = c.size == kViewLarge ? c.video.right - 253 : c.video.right - 33;
    EXPECT_EQ(l.Button(kIdLarge)->rect, R(first, c.video.top - 16, first + 26, c.video.top + 1));
    EXPECT_EQ(l.Button(kIdSmall)->rect.left, first - 50);
    EXPECT_TRUE(l.Button(kIdLarge)->shown);
    // Speaker and volume keep fixed x and follow the window's bottom, e.g. 599 to 615 for a
    // 625-high window.
    EXPECT_EQ(l.speaker, R(540, c.window.height - 26, 556, c.window.height - 10));
    EXPECT_EQ(l.volume, R(560, c.window.height - 25, 660, c.window.height - 12));
  }
}

TEST(Layout, SliderPicturesFollowTheVideoWidth) {
  const std::pair<int32_t, int32_t> cases[] = {{kViewSmall, kBmpSliderChannel640},
                                               {kViewMedium, kBmpSliderChannel848},
                                               {kViewLarge, kBmpSliderChannel1280}};
  for (const auto& [size, bitmap] : cases) {
    LayoutInput in;
    in.view_size = size;
    EXPECT_EQ(ComputeLayout(ShippedUiSet(), in).slider_channel_bitmap, bitmap);
  }
}

// With a docked chart shown, the slider keeps the video's width and ends before the grid.
TEST(Layout, SliderBesideADockedChartStaysUnderTheVideo) {
  const std::pair<int32_t, int32_t> cases[] = {{kViewSmall, 640}, {kViewMedium, 848}};
  for (const auto& [size, width] : cases) {
    SCOPED_TRACE(size);
    LayoutInput in;
    in.view_size = size;
    in.screen = {1920, 1080};
    in.chart_exists = true;
    in.chart_visible = true;
    in.chart_docked = true;
    const LayoutResult l = ComputeLayout(ShippedUiSet(), in);
    EXPECT_EQ(l.slider.width(), width);
    EXPECT_LE(l.slider.right, l.video.right);
    EXPECT_LE(l.slider.right, l.grid.left);
  }
}

// A 1024 by 768 screen sets low_res. A 1148-wide medium window cannot fit, so it goes to left 1,
// top 0.
TEST(Layout, SmallScreenHidesSizeButtonsAndKeepsTheWindowInside) {
  LayoutInput in;
  in.view_size = kViewMedium;
  in.screen = {1024, 768};
  in.window = {300, 200, 300 + 936, 200 + 752};
  const LayoutResult l = ComputeLayout(ShippedUiSet(), in);
  EXPECT_TRUE(l.low_res);
  for (int32_t id : {kIdLarge, kIdMedium, kIdSmall})
    EXPECT_FALSE(l.Button(id)->shown) << id;
  // 1148 wide on a 1024 screen: as far left as it goes; its bottom 32 above the screen's.
  EXPECT_EQ(l.window.left, 1);
  EXPECT_EQ(l.window.top, 0);
  LayoutInput small = in;
  small.view_size = kViewSmall;
  const LayoutResult s = ComputeLayout(ShippedUiSet(), small);
  EXPECT_EQ(s.window.right, 1024);
  EXPECT_EQ(s.window.left, 1024 - 936);
  // Small fits, so it meets the right edge and sits 32 above the bottom: 768 - 32 - 625 = 111.
  EXPECT_EQ(s.window.top, 768 - 32 - 625);
}

TEST(Layout, GroupListColumnsShareTheSpareWidth) {
  // Every column grows by 42 from 640 to 848.
  EXPECT_EQ(GroupListColumns(640), (std::array<int32_t, 5>{101, 101, 181, 121, 131}));
  EXPECT_EQ(GroupListColumns(848), (std::array<int32_t, 5>{143, 143, 223, 163, 173}));
}

TEST(Layout, AReplacementPictureSetsTheButtonSize) {
  TempDir dir;
  std::filesystem::create_directories(dir / "UI");
  QImage picture(240, 30, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QString::fromStdString((dir / "UI" / "Open.bmp").string()), "BMP"));
  const QString before = QDir::currentPath();
  // The current directory is switched only while the two buttons are built, then restored.
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.path().string())));
  SkinButton replaced(kIdOpen, nullptr);
  replaced.SetBitmap(162);
  SkinButton built_in(kIdStop, nullptr);
  built_in.SetBitmap(149);
  QDir::setCurrent(before);
  // The 240 by 30 picture gives a 60 by 30 button, while Stop keeps its default 45 by 24.
  EXPECT_EQ(replaced.size(), QSize(60, 30));
  EXPECT_EQ(built_in.size(), QSize(45, 24));

  LayoutInput in;
  // Only Open is overridden, so its rectangle grows to 60 by 30 from the same start, 16 by 593.
  in.button_size = [](int32_t control) {
    return control == kIdOpen ? PixelSize{60, 30} : DefaultButtonSize(control);
  };
  const LayoutResult l = ComputeLayout(ShippedUiSet(), in);
  EXPECT_EQ(l.Button(kIdOpen)->rect, R(16, 593, 76, 623));
}

TEST(Layout, DefaultButtonSizesAreAQuarterOfTheirPictures) {
  const std::pair<int32_t, PixelSize> cases[] = {{kIdOpen, {45, 24}},     {kIdExit, {46, 18}},
                                                 {kIdMinimise, {26, 18}}, {kIdLarge, {26, 17}},
                                                 {kIdMph, {30, 14}},      {kIdRepeat, {24, 24}}};
  for (const auto& [id, size] : cases)
    EXPECT_EQ(DefaultButtonSize(id), size) << id;
}

}  // namespace
}  // namespace trackette
