// The card jobs from the main window on simulator card images: the group commands with their
// confirmations and the backup dialog, the job messages, Stop during a job, and the snapshot.
// The simulator names a member "slots": it comes before the Qt headers, which define that word.
#include "sim/sim_card.h"
#include "sim/sim_recording.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fcntl.h>
#include <unistd.h>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "card/card_fixture.h"
#include "engine/kv.h"
#include "support/test_support.h"
#include "ui/backup/backup_dialog.h"
#include "ui/grid/grid_widgets.h"
#include "ui/grid/recording_browser.h"
#include "ui/main_window.h"
#include "ui/main_window_jobs.h"
#include "ui/skin/button_table.h"
#include "ui/skin/skin_button.h"
#include "ui/texts/ui_strings.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;

// Builds a 160x120 simulated recording for a card slot, three seconds long by default, starting at
// 10:minute:second, with `lock` as its lock flags; the seed grows with the slot, so no two slots
// share a seed.
sim::SimCardRecording Recording(uint32_t slot, uint8_t minute, uint8_t second, uint32_t seconds = 3,
                                uint8_t lock = 0) {
  sim::SimCardRecording r;
  r.slot = slot;
  r.options.width = 160;
  r.options.height = 120;
  r.options.seconds = seconds;
  r.options.quantiser = 24;
  // The last three fields are the time of day; the deletion test reads `start[5]` as the seconds
  // of 10:00:09.
  r.options.start = {24, 5, 17, 10, minute, second};
  r.options.seed = 40 + slot;
  r.lock_flags = lock;
  return r;
}

// The bytes of an image's data extents (the image is sparse), for before-and-after comparisons.
std::string CardData(const fs::path& image) {
  std::string bytes;
  const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
  // An image that cannot be opened gives an empty string, so two failed reads compare equal.
  if (fd < 0) return bytes;
  off_t at = 0;
  for (;;) {
    const off_t data = ::lseek(fd, at, SEEK_DATA);
    // SEEK_DATA fails once no data lies at or after `at`, which ends the walk at the last extent.
    if (data < 0) break;
    // A file always ends in an implicit hole, so SEEK_HOLE returns a position after `data` and the
    // chunk is never empty.
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    std::string chunk(static_cast<size_t>(hole - data), '\0');
    // A short read stops the walk and returns only the extents read so far.
    if (::pread(fd, chunk.data(), chunk.size(), data) != static_cast<ssize_t>(chunk.size())) break;
    // For example, a 4096-byte extent at offset 8192 appends "8192:" followed by those 4096 bytes.
    bytes.append(std::to_string(data)).append(":").append(chunk);
    at = hole;
  }
  ::close(fd);
  return bytes;
}

class MainWindowJobsTest : public testing::Test {
 protected:
  // Any state written under XDG_STATE_HOME lands in this test's own temporary folder. The output
  // folder is created here because the folder chooser hands it to every backup.
  void SetUp() override {
    setenv("XDG_STATE_HOME", m_dir.path().c_str(), 1);
    fs::create_directories(Out());
  }
  // Runs before the members are destroyed, so the window, and any job it still has, ends while the
  // temporary folder and drive table still exist.
  void TearDown() override { window.reset(); }

  fs::path Image() const { return m_dir / "card.img"; }
  fs::path Out() const { return m_dir / "out"; }

  // Writes the simulated card to Image(). The table from UseImages stays in m_table for the rest
  // of the test, and a later call replaces it, as the changed-card test does.
  void WriteCard(std::vector<sim::SimCardRecording> recordings) {
    sim::SimCardOptions options;
    options.recordings = std::move(recordings);
    std::string error;
    // An ASSERT in a helper returns only from the helper, so a failed write still lets the calling
    // test continue.
    ASSERT_TRUE(sim::WriteSimCard(options, Image(), nullptr, &error)) << error;
    m_table = test::UseImages({Image()});
  }

  // G1: slots 0 and 1; G2: slot 2, locked; G3: slot 3, cut by a power loss (damaged).
  void WriteFourRecordingCard() {
    // Slot 2 is locked through its 0x08 lock flag, and slot 3 starts a minute later than the
    // others.
    std::vector<sim::SimCardRecording> r = {Recording(0, 0, 0), Recording(1, 0, 5),
                                            Recording(2, 0, 9, 3, 0x08), Recording(3, 1, 0)};
    r[3].power_cut = true;
    WriteCard(r);
  }

  // Replaces every dialog and message box with a hook that records what was asked and answers at
  // once, so the commands run without a user.
  void MakeWindow() {
    MainWindowOptions o;
    o.settings_file = m_dir / "cfg" / "Default_Folder.ini";
    o.sound = false;
    o.screen = {1920, 1080};
    o.search_card_at_start = true;
    // Every text is recorded. A box without OK/Cancel, or any box once `answers` is empty, returns
    // true; otherwise the answers are used front first, so answers = {false} cancels the next
    // OK/Cancel box.
    o.box = [this](BoxIcon, const QString&, const QString& text, bool ok_cancel) {
      boxes.push_back(text.toStdString());
      if (!ok_cancel || answers.empty()) return true;
      const bool a = answers.front();
      answers.pop_front();
      return a;
    };
    // Counts the folder choices, checks the title against UI string 335 and always returns
    // `folder`.
    o.choose_folder = [this](const QString& title, const QString&) {
      ++folder_choices;
      EXPECT_EQ(title, LoadUiString(335));
      return folder;
    };
    // Records the mode and the row ids before anything else. Without `on_dialog` the dialog is
    // rejected, so no job starts unless a test clicks Start.
    o.backup_dialog = [this](CBackUpDlg& dialog) {
      ++dialogs;
      dialog_mode = dialog.Mode();
      dialog_ids.clear();
      for (const BackupRow& r : dialog.Rows())
        dialog_ids.push_back(r.id);
      if (on_dialog) {
        on_dialog(dialog);
      } else {
        dialog.reject();
      }
    };
    // Returns `snapshot_name` as the chosen file; the filter must be the JPEG one.
    o.save_file = [this](const QString& filter) {
      EXPECT_EQ(filter, QStringLiteral("Files(*.jpg)"));
      return snapshot_name;
    };
    o.open_folder = [this](const QString& f) { opened_folders.push_back(f.toStdString()); };
    window = std::make_unique<ZADIZEZIri>(std::move(o));
    window->show();
    // Because search_card_at_start is set, WriteCard must run first, or the window never reaches
    // the card state.
    ASSERT_EQ(window->ButtonState(), kStateCard);
  }

  MainWindowJobs* Jobs() const { return window->Jobs(); }

  // Column 0 of each group row, such as "002 -Locked".
  std::vector<std::string> GroupIds() const {
    std::vector<std::string> ids;
    for (int r = 0; r < window->GroupList()->topLevelItemCount(); ++r)
      ids.push_back(window->GroupList()->topLevelItem(r)->text(0).toStdString());
    return ids;
  }

  // Takes group-list row indexes, which start at 0, not group numbers.
  void Check(std::initializer_list<int> rows) {
    for (int row : rows)
      window->GroupList()->SetRowChecked(row, true);
  }

  // Clicks recording `index` in the grid: it becomes the current recording and its group the
  // current group.
  void Choose(int index) {
    // Grid row 0 is the header, so recording `index` sits in row index + 1. Column 1 is clicked.
    CRecordingGrid* grid = window->Grid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualItemRect(grid->item(index + 1, 1)).center());
    ASSERT_EQ(window->Player()->CurrentIndex(), index);
  }

  // A disabled button fails the test here rather than turning click() into a silent no-op.
  void Command(int32_t id) {
    SkinButton* b = window->Button(id);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled()) << id;
    b->click();
  }

  // Waits until the job started by a command has ended and its end was handled.
  void WaitForJobEnd() {
    // Both flags are needed: right after a command the job can be pending without running yet, and
    // JobRunning alone would pass too early. The limit is 120 s.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !Jobs()->JobRunning() && !Jobs()->StartPending(); }, 120000));
    // Events posted after the flags clear, such as the closing boxes and the reload, run during
    // this wait.
    QTest::qWait(50);
  }

  // Sorted by path so tests can check files by index. `extension` includes the dot.
  std::vector<fs::path> OutFiles(const std::string& extension) const {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(Out()))
      if (e.path().extension() == extension) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
  }

  // "Usable" means back in the card state, with the grid, the group list, Open and Save enabled
  // and the progress bar hidden.
  bool WindowUsable() const {
    return window->ButtonState() == kStateCard && window->Grid()->isEnabled() &&
           window->GroupList()->isEnabled() && window->Button(kIdOpen)->isEnabled() &&
           window->Button(kIdSave)->isEnabled() && !window->Progress()->isVisible();
  }

  test::TempDir m_dir;
  std::shared_ptr<const DriveTable> m_table;
  std::unique_ptr<ZADIZEZIri> window;
  std::vector<std::string> boxes;
  std::deque<bool> answers;
  // m_dir is declared before this member and is therefore already built. Moving it below would
  // read an unconstructed folder.
  QString folder = QString::fromStdString((m_dir / "out").string());
  int folder_choices = 0;
  int dialogs = 0;
  // Holds this default until a dialog opens, so check `dialogs` before relying on it.
  BackupMode dialog_mode = BackupMode::kBackup;
  std::vector<std::string> dialog_ids;
  std::function<void(CBackUpDlg&)> on_dialog;
  QString snapshot_name;
  std::vector<std::string> opened_folders;
};

// Only the damaged group is checked, so Save opens the backup dialog instead of starting a job.
TEST_F(MainWindowJobsTest, SaveWithOnlyADamagedGroupCheckedOpensTheBackupDialog) {
  WriteFourRecordingCard();
  MakeWindow();
  // Four recordings make three groups: slots 0 and 1 share one.
  ASSERT_EQ(GroupIds(), (std::vector<std::string>{"001", "002 -Locked", "003 -Damaged"}));
  Choose(0);
  Check({2});
  Command(kIdSave);
  EXPECT_EQ(folder_choices, 1);
  EXPECT_EQ(window->BackupFolder(), Out().string() + "/");
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(dialog_mode, BackupMode::kBackup);
  // The dialog's rows are those of group 001, the group Choose(0) made current.
  EXPECT_EQ(dialog_ids, (std::vector<std::string>{"G1-1", "G1-2"}));
  // The checks are cleared even though no job ran.
  EXPECT_TRUE(window->GroupList()->CheckedRows().empty());
  EXPECT_FALSE(Jobs()->JobRunning());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowJobsTest, RepairWithOnlyUndamagedGroupsOpensTheDialogInRepairMode) {
  WriteFourRecordingCard();
  MakeWindow();
  Check({0, 1});
  Command(kIdRepair);
  EXPECT_EQ(folder_choices, 0);  // a repair writes no files
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(dialog_mode, BackupMode::kRepair);
  EXPECT_EQ(dialog_ids, std::vector<std::string>{"4"});  // the damaged recording, by number
  EXPECT_TRUE(window->GroupList()->CheckedRows().empty());
  EXPECT_FALSE(Jobs()->JobRunning());
}

// Nothing is checked, so Delete acts on the current locked group that Choose(2) selected.
TEST_F(MainWindowJobsTest, DeleteOnALockedGroupAsksOnceAndCancelChangesNothing) {
  WriteFourRecordingCard();
  MakeWindow();
  Choose(2);
  // A byte image of the card taken before the command shows afterwards that nothing was written.
  const std::string before = CardData(Image());
  answers = {false};
  Command(kIdDelete);
  // Exactly one box, with UI string 354, and no dialog.
  EXPECT_EQ(boxes, std::vector<std::string>{LoadUiString(354).toStdString()});
  EXPECT_EQ(dialogs, 0);
  EXPECT_FALSE(Jobs()->DeleteFlag());
  EXPECT_FALSE(Jobs()->JobRunning());
  QTest::qWait(700);  // no job starts later either
  EXPECT_FALSE(Jobs()->JobRunning());
  EXPECT_EQ(CardData(Image()), before);
  EXPECT_EQ(GroupIds(), (std::vector<std::string>{"001", "002 -Locked", "003 -Damaged"}));
}

// Cancelling the unlock must leave no unlock request behind for the Save that follows.
TEST_F(MainWindowJobsTest, CancelledUnlockUnchecksAllAndALaterBackupIsNoUnlock) {
  WriteFourRecordingCard();
  MakeWindow();
  const std::string before = CardData(Image());
  Check({0, 1});
  answers = {false};
  Command(kIdUnlock);
  EXPECT_EQ(boxes, std::vector<std::string>{LoadUiString(352).toStdString()});
  EXPECT_TRUE(window->GroupList()->CheckedRows().empty());
  EXPECT_FALSE(Jobs()->UnlockFlag());
  Check({1});
  Command(kIdSave);
  // A plain group backup, not an unlock.
  EXPECT_EQ(Jobs()->JobKind(), AVI_EVENT_RECORD_BY_GROUP);
  WaitForJobEnd();
  // One file for the single recording of the locked group.
  EXPECT_EQ(OutFiles(".avi").size(), 1u);
  EXPECT_EQ(CardData(Image()), before);  // still locked: nothing was written to the card
  EXPECT_EQ(GroupIds(), (std::vector<std::string>{"001", "002 -Locked", "003 -Damaged"}));
}

TEST_F(MainWindowJobsTest, BacksUpTwoCheckedGroupsIntoTheChosenFolder) {
  WriteFourRecordingCard();
  MakeWindow();
  Check({0, 1});
  answers = {true};  // open the folder afterwards
  Command(kIdSave);
  // The job state is already visible when click() returns.
  EXPECT_TRUE(Jobs()->JobRunning());
  EXPECT_EQ(window->ButtonState(), kStateJob);
  EXPECT_TRUE(window->Progress()->isVisible());
  EXPECT_FALSE(window->Grid()->isEnabled());
  EXPECT_TRUE(window->GroupList()->CheckedRows().empty());
  WaitForJobEnd();
  const std::vector<fs::path> files = OutFiles(".avi");
  ASSERT_EQ(files.size(), 2u);
  // Output file names start with "G".
  EXPECT_EQ(files[0].filename().string().substr(0, 1), "G");
  for (const fs::path& f : files) {
    // Counts the video packets: each three-second recording must give at least 30.
    const test::CommandResult probe = test::RunCommand(
        "ffprobe -v error -count_packets -select_streams v:0 -show_entries "
        "stream=nb_read_packets -of csv=p=0 " +
        test::ShellQuote(f.string()));
    EXPECT_EQ(probe.exit_code, 0) << f;
    EXPECT_GE(std::atoi(probe.out.c_str()), 30) << f;
  }
  // No file with the .part extension is left in the output folder.
  EXPECT_TRUE(OutFiles(".part").empty());
  EXPECT_TRUE(WindowUsable());
  ASSERT_EQ(boxes.size(), 1u);
  // The one box is UI string 510 with the output folder, trailing slash included, filled in. The
  // true answer opened that folder.
  EXPECT_EQ(boxes[0],
            LoadUiString(510).arg(QString::fromStdString(Out().string() + "/")).toStdString());
  EXPECT_EQ(opened_folders, std::vector<std::string>{Out().string() + "/"});
  // A second backup of a group keeps the first one's files.
  const std::vector<uint8_t> first_file = test::ReadFileBytes(files[0]);
  Check({0});
  answers = {false};
  Command(kIdSave);
  WaitForJobEnd();
  const std::vector<fs::path> again = OutFiles(".avi");
  // The second backup of group 001 adds a third file; in sorted order the new one is second and
  // carries "_2-" in its name.
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(test::ReadFileBytes(files[0]), first_file);
  EXPECT_NE(again[1].filename().string().find("_2-"), std::string::npos) << again[1];
  EXPECT_EQ(boxes.size(), 2u);  // the offer to open the folder, nothing else
  // The grid plays again.
  Choose(1);
  // Space toggles playing; Paused() is 0 while playing.
  QTest::keyClick(window.get(), Qt::Key_Space);
  EXPECT_EQ(window->Paused(), 0);
}

// Deleting group 001 while the locked recording is current renumbers the groups, yet the same
// recording stays selected.
TEST_F(MainWindowJobsTest, DeletingAGroupReloadsWithTheSameRecordingSelected) {
  WriteFourRecordingCard();
  MakeWindow();
  Choose(2);  // slot 2, the locked group's recording
  Check({0});
  answers = {true};
  Command(kIdDelete);
  // UI string 351 asks once, and the true answer confirms.
  EXPECT_EQ(boxes, std::vector<std::string>{LoadUiString(351).toStdString()});
  EXPECT_EQ(Jobs()->JobKind(), AVI_EVENT_DELETE_BY_GROUP);
  // Open is disabled while the job runs.
  EXPECT_FALSE(window->Button(kIdOpen)->isEnabled());
  WaitForJobEnd();
  // The former 002 and 003 move up to 001 and 002.
  EXPECT_EQ(GroupIds(), (std::vector<std::string>{"001 -Locked", "002 -Damaged"}));
  // The recording was index 2 and is now index 0, so both the browser and the grid show row 1.
  EXPECT_EQ(window->Player()->CurrentIndex(), 0);
  EXPECT_EQ(window->Browser()->CurrentRow(), 1);
  EXPECT_EQ(window->Grid()->currentRow(), 1);
  EXPECT_EQ(window->Player()->Entries()[0].start[5], 9);  // still 10:00:09
  EXPECT_TRUE(WindowUsable());
}

TEST_F(MainWindowJobsTest, UnlocksACheckedGroup) {
  WriteFourRecordingCard();
  MakeWindow();
  Check({1});
  answers = {true};
  Command(kIdUnlock);
  EXPECT_EQ(Jobs()->JobKind(), AVI_EVENT_UNLOCK_BY_GROUP);
  WaitForJobEnd();
  // The unlocked recording joins the group before it.
  EXPECT_EQ(GroupIds(), (std::vector<std::string>{"001", "002 -Damaged"}));
  EXPECT_TRUE(WindowUsable());
}

// With nothing checked, Unlock opens the dialog for the current group, and this `on_dialog` ticks
// all its rows and starts the job.
TEST_F(MainWindowJobsTest, UnlockThroughTheDialogWithNothingChecked) {
  WriteFourRecordingCard();
  MakeWindow();
  Choose(2);
  on_dialog = [](CBackUpDlg& dialog) {
    dialog.SelectAll()->setChecked(true);
    dialog.StartButton()->click();
  };
  Command(kIdUnlock);
  EXPECT_EQ(dialog_mode, BackupMode::kUnlock);
  // The only row is the locked recording, G2-1.
  EXPECT_EQ(dialog_ids, std::vector<std::string>{"G2-1"});
  WaitForJobEnd();
  EXPECT_EQ(GroupIds(), (std::vector<std::string>{"001", "002 -Damaged"}));
}

TEST_F(MainWindowJobsTest, ExportsKmlThatXmllintReads) {
  WriteFourRecordingCard();
  MakeWindow();
  Check({0});
  // Declines the offer to open the folder, which is why `opened_folders` stays empty.
  answers = {false};
  Command(kIdKml);
  EXPECT_EQ(Jobs()->JobKind(), AVI_EVENT_KML_BY_GROUP);
  WaitForJobEnd();
  const std::vector<fs::path> files = OutFiles(".kml");
  ASSERT_EQ(files.size(), 1u);
  // xmllint exits with 0 only if the file is well-formed XML.
  const test::CommandResult lint =
      test::RunCommand("xmllint --noout " + test::ShellQuote(files[0].string()));
  EXPECT_EQ(lint.exit_code, 0);
  EXPECT_NE(test::ReadFileText(files[0]).find("<coordinates>"), std::string::npos);
  EXPECT_TRUE(WindowUsable());
  EXPECT_TRUE(opened_folders.empty());
}

TEST_F(MainWindowJobsTest, AFullOutputShowsTheNoticeAndLeavesTheWindowUsable) {
  WriteFourRecordingCard();
  MakeWindow();
  Check({0});
  // Files of this process may not grow beyond 64 KiB while the job runs: the output fills up.
  rlimit saved{};
  // Saves the old limits so both can be restored after the job.
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the test
  // process.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit shrinks; the hard limit is unchanged, so setrlimit can raise it back.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Command(kIdSave);
  WaitForJobEnd();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  // The only box is UI string 353; no offer to open the folder follows.
  EXPECT_EQ(boxes, std::vector<std::string>{LoadUiString(353).toStdString()});
  EXPECT_TRUE(WindowUsable());
  // The output cut short by the limit is not left behind as an .avi file.
  EXPECT_TRUE(OutFiles(".avi").empty());
}

TEST_F(MainWindowJobsTest, StopDuringABackupEndsItWithCompleteFiles) {
  // Three 20-second recordings make the job long enough for Stop to arrive before it ends.
  WriteCard({Recording(0, 0, 0, 20), Recording(1, 2, 0, 20), Recording(2, 4, 0, 20)});
  MakeWindow();
  Check({0, 1, 2});
  answers = {false};
  Command(kIdSave);
  // Waits for the first progress, so the Stop lands during the job rather than before it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Jobs()->ProgressPosition() > 0; }, 30000));
  Command(kIdStop);
  WaitForJobEnd();
  const std::vector<fs::path> files = OutFiles(".avi");
  // Stopped early, the backup writes fewer than the three files.
  EXPECT_LT(files.size(), 3u);
  EXPECT_TRUE(OutFiles(".part").empty());
  for (const fs::path& f : files) {
    const test::CommandResult probe =
        test::RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                         test::ShellQuote(f.string()));
    // ffprobe must be able to read each file that remains.
    EXPECT_EQ(probe.exit_code, 0) << f;
  }
  EXPECT_TRUE(WindowUsable());
}

TEST_F(MainWindowJobsTest, ClosingTheWindowDuringABackupEndsTheJob) {
  WriteCard({Recording(0, 0, 0, 20), Recording(1, 2, 0, 20), Recording(2, 4, 0, 20)});
  MakeWindow();
  Check({0, 1, 2});
  Command(kIdSave);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Jobs()->ProgressPosition() > 0; }, 30000));
  // Closing and then destroying the window, while the job still runs, has to end the job before
  // the checks below.
  window->close();
  window.reset();
  // Whether the close came before the last output or after it (the job may be quick), nothing
  // half-written stays behind and every output is a whole file.
  EXPECT_TRUE(OutFiles(".part").empty());
  for (const fs::path& f : OutFiles(".avi")) {
    const test::CommandResult probe =
        test::RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                         test::ShellQuote(f.string()));
    EXPECT_EQ(probe.exit_code, 0) << f;
  }
}

TEST_F(MainWindowJobsTest, SnapshotSavesAJpegWithGpsAndARefusedOverwriteKeepsTheOldFile) {
  WriteFourRecordingCard();
  MakeWindow();
  Choose(0);
  // Space starts playing; after 700 ms a second Space pauses it.
  QTest::keyClick(window.get(), Qt::Key_Space);
  QTest::qWait(700);
  QTest::keyClick(window.get(), Qt::Key_Space);  // paused on a picture with a GPS fix
  ASSERT_EQ(window->Paused(), 1);
  // A name without an extension: the file is saved as shot.jpg.
  snapshot_name = QString::fromStdString((m_dir / "shot").string());
  Command(kIdSnapshot);
  const fs::path shot = m_dir / "shot.jpg";
  // The snapshot is written after the command returns, so wait for a non-empty file.
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(shot) && fs::file_size(shot) > 0; }, 10000));
  QTest::qWait(200);
  EXPECT_TRUE(window->isEnabled());
  EXPECT_EQ(window->Paused(), 1);
  const test::CommandResult exif = test::RunCommand(
      "exiftool -s3 -n -FileType -GPSLatitude -GPSLongitude " + test::ShellQuote(shot.string()));
  ASSERT_EQ(exif.exit_code, 0);
  EXPECT_EQ(exif.out.substr(0, 4), "JPEG");
  // With -s3 exiftool prints one value per line, so three lines mean the file type, the latitude
  // and the longitude were all found.
  EXPECT_GE(std::count(exif.out.begin(), exif.out.end(), '\n'), 3) << exif.out;
  // Refused: the old file stays as it was.
  test::WriteFileBytes(shot, {1, 2, 3});
  answers = {false};
  // The full name of the existing file brings up UI string 356, and the false answer refuses the
  // overwrite.
  snapshot_name = QString::fromStdString(shot.string());
  Command(kIdSnapshot);
  EXPECT_EQ(boxes, std::vector<std::string>{LoadUiString(356).toStdString()});
  // Gives a refused overwrite time to prove that nothing writes the file later.
  QTest::qWait(500);
  EXPECT_EQ(test::ReadFileBytes(shot), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(MainWindowJobsTest, RepairsTheCheckedDamagedGroup) {
  WriteFourRecordingCard();
  MakeWindow();
  // Rows 0 and 2 are checked, and only row 2 is damaged, so the repair starts with no dialog.
  Check({0, 2});
  Command(kIdRepair);
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(Jobs()->JobKind(), AVI_EVENT_REPAIR_BY_GROUP);
  ASSERT_EQ(Jobs()->Records().size(), 1u);
  // One record, whose `first` is 3, the slot that was given power_cut.
  EXPECT_EQ(Jobs()->Records()[0].first, 3);
  WaitForJobEnd();
  EXPECT_EQ(boxes, std::vector<std::string>{LoadUiString(336).toStdString()});
  EXPECT_TRUE(WindowUsable());
  // Three groups again after the card is read anew.
  EXPECT_EQ(GroupIds().size(), 3u);  // read again from the card
}

TEST_F(MainWindowJobsTest, ACardChangedSinceListingIsNotTouchedAndTheWindowSaysWhy) {
  WriteFourRecordingCard();
  MakeWindow();
  // Another card in the same place: the listed recordings are gone.
  WriteCard({Recording(0, 30, 0), Recording(1, 30, 5)});
  const std::string before = CardData(Image());
  Check({0});
  answers = {true};
  Command(kIdDelete);
  WaitForJobEnd();
  // The delete, confirmed by UI string 351, leaves every byte of the new card as it was.
  EXPECT_EQ(CardData(Image()), before);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], LoadUiString(351).toStdString());
  EXPECT_NE(boxes[1].find("PICT"), std::string::npos) << boxes[1];  // names what was left alone
  // Open and the group list are usable again after the refusal.
  EXPECT_EQ(window->Button(kIdOpen)->isEnabled(), true);
  EXPECT_TRUE(window->GroupList()->isEnabled());
}

// Under Xvfb: the backup dialog and the window during a backup, grabbed to PNGs in the build
// folder.
TEST_F(MainWindowJobsTest, ScreenshotOfTheBackupDialogAndTheWindowDuringABackup) {
  const char* out = std::getenv("TRACKETTE_SCREENSHOT_DIR");
  // Skipped unless a screenshot folder is named and the Qt platform is xcb.
  if (out == nullptr || QGuiApplication::platformName() != QStringLiteral("xcb"))
    GTEST_SKIP() << "runs under Xvfb only";
  // Two 40-second recordings and lock flag 0x02 on slot 2 give the dialog longer rows and another
  // lock flag.
  WriteCard({Recording(0, 0, 0, 40), Recording(1, 0, 41, 40), Recording(2, 1, 22, 20, 0x02),
             Recording(3, 4, 0, 20)});
  MakeWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  Choose(0);
  // Runs inside Command's click, so it shows the dialog, grabs it with two rows ticked and then
  // starts the job.
  on_dialog = [&](CBackUpDlg& dialog) {
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.SetRowChecked(0, true);
    dialog.SetRowChecked(1, true);
    QTest::qWait(200);
    const QPixmap shot = dialog.screen()->grabWindow(dialog.winId());
    EXPECT_TRUE(shot.save(QString::fromUtf8(out) + QStringLiteral("/trackette-backup-dialog.png")));
    // The size estimate must be filled in, so its text may not begin with "?".
    EXPECT_EQ(dialog.Estimate()->text().toStdString().substr(0, 1) != "?", true);
    dialog.StartButton()->click();
  };
  answers = {false};
  Command(kIdSave);
  ASSERT_EQ(dialogs, 1);
  // Waits for progress above 10, so the grabbed window shows a job under way.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Jobs()->ProgressPosition() > 10; }, 30000));
  ASSERT_TRUE(window->Progress()->isVisible());
  const QPixmap shot = window->screen()->grabWindow(window->winId());
  EXPECT_TRUE(shot.save(QString::fromUtf8(out) + QStringLiteral("/trackette-window-backup.png")));
  WaitForJobEnd();
}

}  // namespace
}  // namespace trackette
