// Dropped items become local paths in drop order; other items are left out.
#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>
#include <string>
#include <vector>

#include "ui/source/drop_paths.h"

namespace trackette {
namespace {

TEST(DropPaths, LocalFilesAndFoldersInDropOrder) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/videos/c.avi"), QUrl("https://example.org/a.avi"),
                QUrl::fromLocalFile("/videos/day 1"), QUrl::fromLocalFile("/videos/a.avi")});
  EXPECT_EQ(DroppedPaths(&data),
            (std::vector<std::string>{"/videos/c.avi", "/videos/day 1", "/videos/a.avi"}));
}

TEST(DropPaths, NothingUsable) {
  QMimeData text;
  text.setText("/videos/a.avi");
  EXPECT_TRUE(DroppedPaths(&text).empty());
  EXPECT_TRUE(DroppedPaths(nullptr).empty());
}

}  // namespace
}  // namespace trackette
