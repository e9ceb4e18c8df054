// The backup dialog's own controls: select all, the estimate as rows change, and Start.
#include "ui/backup/backup_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "ui/texts/ui_strings.h"

namespace trackette {
namespace {

// Three items in group 0, one minute apart and 30 s long, sized 2, 3 and 4 MiB, in slots 0 to 2.
std::vector<GridItem> ThreeInOneGroup() {
  std::vector<GridItem> items;
  for (int i = 0; i < 3; ++i) {
    GridItem item{};
    item.start = 1715933000 + 60 * i;
    item.end = item.start + 30;
    item.group = 0;
    item.size_mib = static_cast<uint16_t>(2 + i);
    item.slot = static_cast<uint8_t>(i);
    items.push_back(item);
  }
  return items;
}

TEST(BackupDialog, SelectAllTheEstimateAndStart) {
  CBackUpDlg dialog(BackupMode::kDelete, ThreeInOneGroup(), 0, u"/out/", 2);
  EXPECT_EQ(dialog.windowTitle(), LoadUiString(349));
  EXPECT_EQ(dialog.StartButton()->text(), LoadUiString(349));
  EXPECT_EQ(dialog.SelectAll()->text(), LoadUiString(350));
  EXPECT_EQ(dialog.Estimate()->text(), QStringLiteral("0   MB"));
  ASSERT_EQ(dialog.List()->topLevelItemCount(), 3);
  dialog.SelectAll()->setChecked(true);
  // With all rows checked the estimate is 2 + 3 + 4 = 9 MB.
  EXPECT_EQ(dialog.Estimate()->text(), QStringLiteral("9  MB"));
  // Unchecking one row unchecks the select-all box.
  dialog.SetRowChecked(1, false);
  EXPECT_FALSE(dialog.SelectAll()->isChecked());
  // Unchecking row 1 (3 MiB) leaves 2 + 4 = 6 MB.
  EXPECT_EQ(dialog.Estimate()->text(), QStringLiteral("6  MB"));
  dialog.SetRowChecked(0, false);
  dialog.SetRowChecked(2, false);
  // With no row checked the estimate reads "?" rather than 0.
  EXPECT_EQ(dialog.Estimate()->text(), QStringLiteral("?   MB"));
  dialog.SetRowChecked(0, true);
  dialog.SetRowChecked(2, true);
  dialog.StartButton()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The checked rows 0 and 2 are not adjacent, so they give two records. The remembered index 2
  // given to the constructor comes back lowered to 0.
  ASSERT_EQ(dialog.Request().records.size(), 2u);
  EXPECT_EQ(dialog.Request().remembered_index, 0);
}

TEST(BackupDialog, StartWithNothingCheckedEndsWithoutAJob) {
  // KML mode with no remembered index (-1), and the estimate label is hidden.
  CBackUpDlg dialog(BackupMode::kKml, ThreeInOneGroup(), 0, u"/out/", -1);
  EXPECT_FALSE(dialog.Estimate()->isVisibleTo(&dialog));
  dialog.StartButton()->click();
  // Start with no row checked rejects the dialog and requests no job.
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(dialog.JobRequested());
}

}  // namespace
}  // namespace trackette
