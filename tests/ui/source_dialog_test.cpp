// The source dialog driven through its controls, with scripted drives, settings and choosers.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <string>
#include <vector>

#include "ui/source/source_dialog.h"
#include "ui/source_texts.h"
#include "ui/source_window_fixture.h"

namespace trackette {
namespace {

// 4ull << 30 is 4 GiB.
DriveEntry Drive(int number, char letter, const char* path) {
  DriveEntry d;
  d.number = number;
  d.letter = letter;
  d.path = path;
  d.size = 4ull << 30;
  d.description = "card";
  return d;
}

struct DialogTest : testing::Test {
  DialogTest() {
    // Drive A comes first so tests can check that the dialog leaves it out; E and F are numbered 1
    // and 2.
    services.drives = {Drive(0, 'A', "/dev/fd0"), Drive(1, 'E', "/tmp/e.img"),
                       Drive(2, 'F', "/tmp/f.img")};
  }
  test::ScriptedDialogServices services;
  SourceSelection selection;
};

std::vector<std::string> Items(const QComboBox* box) {
  std::vector<std::string> items;
  for (int i = 0; i < box->count(); ++i)
    items.push_back(box->itemText(i).toStdString());
  return items;
}

TEST_F(DialogTest, ListsTheDrivesButNeverA) {
  CSourcegetDlg dialog(&selection, &services);
  // Only E and F remain, each with its root. The first is preselected, and the disk option and the
  // card kind are chosen from the start.
  ASSERT_EQ(dialog.UsableDrives().size(), 2u);
  EXPECT_EQ(dialog.UsableDrives()[0].root, "E:\\");
  EXPECT_EQ(dialog.UsableDrives()[1].root, "F:\\");
  EXPECT_EQ(Items(dialog.DriveList()),
            (std::vector<std::string>{Drive(1, 'E', "/tmp/e.img").DisplayLine(),
                                      Drive(2, 'F', "/tmp/f.img").DisplayLine()}));
  EXPECT_EQ(dialog.DriveList()->currentIndex(), 0);
  EXPECT_TRUE(dialog.DiskRadio()->isChecked());
  EXPECT_FALSE(dialog.FileRadio()->isChecked());
  EXPECT_EQ(dialog.Kind(), kSourceKindCard);
  EXPECT_EQ(dialog.ConfirmButton()->text(), "Open");
}

TEST_F(DialogTest, PasswordFieldFollowsTheCardSearch) {
  for (bool needs : {false, true}) {
    selection.card_needs_password = needs;
    CSourcegetDlg dialog(&selection, &services);
    // The field is enabled only when the card search asked for a password, and it always masks
    // input.
    EXPECT_EQ(dialog.PasswordEdit()->isEnabled(), needs);
    EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
  }
}

TEST_F(DialogTest, ConfirmingACardSetsTheSourceAndThePassword) {
  selection.card_needs_password = true;
  selection.source_list = {"old"};
  CSourcegetDlg dialog(&selection, &services);
  dialog.DriveList()->setCurrentIndex(1);
  dialog.PasswordEdit()->setText("pw");
  dialog.ConfirmButton()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(selection.kind, kSourceKindCard);
  EXPECT_EQ(selection.selected_drive.root, "F:\\");
  EXPECT_EQ(selection.password, "pw");
  EXPECT_EQ(selection.volume_path, "\\\\.\\F:");
  EXPECT_EQ(selection.card_source, "car2://2");
  EXPECT_EQ(services.sources_set, std::vector<std::string>{"car2://2"});
  // The earlier list entry "old" is replaced by the chosen root. The source is set once and the
  // dialog closes once.
  EXPECT_EQ(selection.source_list, std::vector<std::string>{"F:\\"});
  EXPECT_EQ(services.closes, 1);
}

TEST_F(DialogTest, ADriveWithoutDeviceNumberEndsWithoutASource) {
  // With no device number the dialog still accepts as a card, but no source is built, stored or
  // set.
  services.device_number_override = -1;
  CSourcegetDlg dialog(&selection, &services);
  dialog.ConfirmButton()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(selection.kind, kSourceKindCard);
  EXPECT_TRUE(selection.card_source.empty());
  EXPECT_TRUE(selection.source_list.empty());
  EXPECT_TRUE(services.sources_set.empty());
}

TEST_F(DialogTest, NoDriveShows304AndStays) {
  // With only A present there is no usable drive. Open shows the select-disk text and neither
  // accepts nor closes.
  services.drives = {Drive(0, 'A', "/dev/fd0")};
  CSourcegetDlg dialog(&selection, &services);
  dialog.ConfirmButton()->click();
  EXPECT_EQ(services.messages, std::vector<int>{text_id::kSelectDisk});
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(services.closes, 0);
}

TEST_F(DialogTest, AChosenFileBecomesAListOfOne) {
  services.chosen_file = "/videos/a.avi";
  CSourcegetDlg dialog(&selection, &services);
  dialog.ChooseFileButton()->click();
  EXPECT_TRUE(dialog.FileRadio()->isChecked());
  EXPECT_FALSE(dialog.DiskRadio()->isChecked());
  EXPECT_EQ(dialog.FilePathEdit()->text(), "/videos/a.avi");
  dialog.ConfirmButton()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // A single file is opened as a list kind, holding just that path, which also becomes
  // current_path.
  EXPECT_EQ(selection.kind, kSourceKindList);
  EXPECT_EQ(selection.current_path, "/videos/a.avi");
  EXPECT_EQ(selection.file_list, std::vector<std::string>{"/videos/a.avi"});
}

TEST_F(DialogTest, EmptyPathsLeaveTheDialogOpen) {
  // Both path options are tried through member pointers. An empty path neither accepts nor shows a
  // message.
  for (QRadioButton* (CSourcegetDlg::*radio)() const :
       {&CSourcegetDlg::FileRadio, &CSourcegetDlg::PathRadio}) {
    CSourcegetDlg dialog(&selection, &services);
    (dialog.*radio)()->click();
    dialog.ConfirmButton()->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
  }
  EXPECT_TRUE(selection.file_list.empty());
  EXPECT_TRUE(services.messages.empty());
}

TEST_F(DialogTest, ChoosingAFolderStoresItAndPlaysTheFolder) {
  // Every choice stores the folder and makes PATH the choice, also the first one.
  services.chosen_folder = "/videos/day1";
  {
    CSourcegetDlg dialog(&selection, &services);
    dialog.ChooseFolderButton()->click();
    // A slash is appended to a folder chosen without one; a folder that already ends in one, like
    // day2 below, is kept as it is.
    EXPECT_EQ(services.folder, "/videos/day1/");
    EXPECT_EQ(dialog.FolderPathEdit()->text(), "/videos/day1/");
    EXPECT_EQ(dialog.Kind(), kSourceKindList);
    EXPECT_TRUE(dialog.PathRadio()->isChecked());
    EXPECT_FALSE(dialog.DiskRadio()->isChecked());
    EXPECT_TRUE(selection.default_folder_changed);
    dialog.ConfirmButton()->click();
    EXPECT_EQ(selection.kind, kSourceKindList);
    EXPECT_EQ(selection.file_list, std::vector<std::string>{"/videos/day1/"});
  }
  selection = SourceSelection();
  services.chosen_folder = "/videos/day2/";
  CSourcegetDlg dialog(&selection, &services);
  // A new dialog starts from the folder the services stored, not from the cleared selection.
  EXPECT_EQ(dialog.FolderPathEdit()->text(), "/videos/day1/");
  dialog.ChooseFolderButton()->click();
  EXPECT_EQ(services.folder, "/videos/day2/");
  EXPECT_TRUE(dialog.PathRadio()->isChecked());
  EXPECT_EQ(dialog.Kind(), kSourceKindList);
  dialog.ConfirmButton()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(selection.kind, kSourceKindList);
  EXPECT_EQ(selection.folder_path, "/videos/day2/");
  EXPECT_EQ(selection.file_list, std::vector<std::string>{"/videos/day2/"});
}

TEST_F(DialogTest, AFailedFolderWriteShows310) {
  services.chosen_folder = "/videos";
  services.write_ok = false;
  CSourcegetDlg dialog(&selection, &services);
  dialog.ChooseFolderButton()->click();
  EXPECT_EQ(services.messages, std::vector<int>{text_id::kSettingFailed});
  // When the stored write fails, the edit is left empty.
  EXPECT_TRUE(dialog.FolderPathEdit()->text().isEmpty());
}

TEST_F(DialogTest, ChoosingADriveChoosesTheCard) {
  services.chosen_file = "";
  CSourcegetDlg dialog(&selection, &services);
  dialog.ChooseFileButton()->click();  // cancelled: FILE all the same
  EXPECT_EQ(dialog.Kind(), kSourceKindFile);
  // Activating a drive entry switches back to the disk option and the card kind.
  emit dialog.DriveList()->activated(1);
  EXPECT_TRUE(dialog.DiskRadio()->isChecked());
  EXPECT_FALSE(dialog.FileRadio()->isChecked());
  EXPECT_EQ(dialog.Kind(), kSourceKindCard);  // what is checked is what Open opens
}

TEST_F(DialogTest, TypingAPathChoosesItsOption) {
  CSourcegetDlg dialog(&selection, &services);
  struct Case {
    QLineEdit* edit;
    QRadioButton* radio;
    char kind;
  };
  const Case cases[] = {{dialog.FilePathEdit(), dialog.FileRadio(), kSourceKindFile},
                        {dialog.FolderPathEdit(), dialog.PathRadio(), kSourceKindList}};
  for (const Case& c : cases) {
    // Each round starts from the card kind, so every check sees a switch caused by typing alone.
    emit dialog.DriveList()->activated(0);
    ASSERT_EQ(dialog.Kind(), kSourceKindCard);
    c.edit->setFocus();
    QTest::keyClicks(c.edit, "/x");
    EXPECT_TRUE(c.radio->isChecked());
    EXPECT_FALSE(dialog.DiskRadio()->isChecked());
    EXPECT_EQ(dialog.Kind(), c.kind);
  }
}

TEST_F(DialogTest, TheCloseBoxRemembersTheDriveForNextTime) {
  {
    CSourcegetDlg dialog(&selection, &services);
    dialog.DriveList()->setCurrentIndex(1);
    dialog.reject();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  }
  ASSERT_EQ(selection.source_list.size(), 1u);
  // The rejected dialog stores the drive's display line, and a new dialog preselects that entry
  // (index 1).
  EXPECT_EQ(selection.source_list[0], Drive(2, 'F', "/tmp/f.img").DisplayLine());
  CSourcegetDlg again(&selection, &services);
  EXPECT_EQ(again.DriveList()->currentIndex(), 1);

  // A remembered root preselects its drive too.
  selection.source_list = {"E:\\"};
  CSourcegetDlg by_root(&selection, &services);
  EXPECT_EQ(by_root.DriveList()->currentIndex(), 0);
}

}  // namespace
}  // namespace trackette
