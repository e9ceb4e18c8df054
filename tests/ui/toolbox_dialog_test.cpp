// The tool box on a simulator card image: its layout and texts, "Format Card" and "Remove Card
// Format" checked with the command line's card listing, fsck.fat and mtools, the password set,
// changed and removed, the time zone, a firmware upload, the speed test, the settings-write check,
// and the language and map-service lists.
#include "toolbox_fixture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <regex>

#include "common/byte_order.h"
#include "devtools/card_tools.h"
#include "devtools/settings_sector.h"
#include "ui/toolbox/toolbox_rules.h"

namespace trackette {
namespace {

using namespace toolbox_id;
namespace fs = std::filesystem;
using test::Bytes;

// Helpers that check the card image from outside the dialog through the command-line tool.
class ToolBoxDialog : public test::ToolBoxFixture {
 protected:
  // Stderr is merged into the output, and the result is prefixed with the exit code and a colon,
  // so "0:" at the start means success.
  std::string Cli(const std::string& args) const {
    const test::CommandResult r = test::RunCommand(test::CliPath() + " " + args + " 2>&1");
    return std::to_string(r.exit_code) + ":" + r.out;
  }
  // True only when the tool exits with 0 for this password on the image; its output is discarded.
  bool PasswordAccepted(const std::string& password) const {
    return test::RunCommand(test::CliPath() + " card check-password " +
                            test::ShellQuote(Image().string()) + " " + test::ShellQuote(password) +
                            " >/dev/null 2>&1")
               .exit_code == 0;
  }
  // Fills all three password fields; the click that follows decides how they are used.
  void EnterPasswords(const char* old_pw, const char* new_pw, const char* confirm) {
    dialog->ControlAs<QLineEdit>(kOldPassword)->setText(QString::fromUtf8(old_pw));
    dialog->ControlAs<QLineEdit>(kNewPassword)->setText(QString::fromUtf8(new_pw));
    dialog->ControlAs<QLineEdit>(kConfirmPassword)->setText(QString::fromUtf8(confirm));
  }
};

TEST_F(ToolBoxDialog, OpensWithTheGroupsPlacedAndTextsSet) {
  WriteCard();
  MakeDialog(251);
  EXPECT_EQ(dialog->size(), QSize(705, 290));
  EXPECT_EQ(dialog->windowTitle().toStdString(), "ToolBox");
  // Each placement gives a control, whether it shows, and its position; an x below 0 means the
  // position is not checked.
  for (const ToolBoxPlacement& p : ToolBoxPlacements()) {
    QWidget* w = dialog->Control(p.control);
    ASSERT_NE(w, nullptr) << p.control;
    EXPECT_EQ(!w->isHidden(), p.visible) << p.control;
    if (p.x >= 0) {
      EXPECT_EQ(w->pos(), QPoint(p.x, p.y)) << p.control;
    }
  }
  // Every control that shows lies inside the dialog, except the FW_upload group below it.
  for (int32_t id : {kFormat, kRemoveFormat, kFirmwareUpload, kPasswordToCard, kSpeedTest, kAbout,
                     kMapApply, kLanguageApply, kDriveList, kOldPassword, kConfirmPassword})
    EXPECT_TRUE(dialog->rect().contains(dialog->Control(id)->geometry())) << id;
  // The firmware group starts at or below y = 290, the dialog's height, so it lies outside the
  // visible area.
  EXPECT_GE(dialog->Control(kFirmwareGroup)->y(), 290);
  struct Caption {
    int32_t id;
    const char* text;
  };
  for (const Caption& c : {Caption{kFormat, "Format Card"},
                           {kRemoveFormat, "Remove Card Format"},
                           {kFirmwareUpload, "FW Upload"},
                           {kPasswordToCard, "Setting to card"},
                           {kSpeedTest, "Test"},
                           {kAbout, "About"},
                           {kMapApply, "Apply"},
                           {kUpload120, "Upload to 120M"},
                           {kLanguageApply, "Apply"}})
    EXPECT_EQ(dialog->ControlAs<QAbstractButton>(c.id)->text().toStdString(), c.text) << c.id;
  EXPECT_EQ(dialog->ControlAs<QGroupBox>(kFormatGroup)->title().toStdString(),
            "Format Card and Firmware Upload");
  EXPECT_EQ(dialog->ControlAs<QGroupBox>(kPasswordGroup)->title().toStdString(),
            "Password Setting");
  EXPECT_EQ(dialog->ControlAs<QLabel>(kTimeZoneLine)->text().toStdString(),
            "The current time zone is GMT -5");
  auto* languages = dialog->ControlAs<QComboBox>(kLanguageList);
  ASSERT_EQ(languages->count(), 14);
  EXPECT_EQ(languages->currentText().toStdString(), "English");
  auto* maps = dialog->ControlAs<QComboBox>(kMapList);
  ASSERT_EQ(maps->count(), 3);
  EXPECT_EQ(maps->currentIndex(), 1);
  // The drive list names the card image; a card without a password keeps the old field off.
  auto* drives = dialog->ControlAs<QComboBox>(kDriveList);
  ASSERT_EQ(drives->count(), 1);
  EXPECT_NE(drives->currentText().toStdString().find(Image().string()), std::string::npos);
  EXPECT_FALSE(dialog->Control(kOldPassword)->isEnabled());
}

// Format asks a question, runs on a worker, shows box 306 with an information icon, and then ends
// the program.
TEST_F(ToolBoxDialog, FormatCardWritesTheRecorderLayoutAndEndsTheProgram) {
  WriteCard();
  const std::string img = test::ShellQuote(Image().string());
  // The card starts with recordings, so the later "0 recordings" can only come from the format.
  ASSERT_EQ(Cli("card list " + img).find("0 recordings"), std::string::npos);
  // Leftovers of a PC's data in the PC volume's place.
  test::PutAt(Image(), 4 * 512, Bytes(512, 0x5C));
  MakeDialog();
  std::vector<int> progress;
  QObject::connect(dialog->ControlAs<QProgressBar>(kProgress), &QProgressBar::valueChanged,
                   [&](int v) { progress.push_back(v); });
  Click(kFormat);
  ASSERT_TRUE(dialog->WorkerRunning());
  // While the worker runs, all five card buttons stay disabled.
  for (int32_t id : {kFormat, kRemoveFormat, kFirmwareUpload, kPasswordToCard, kSpeedTest})
    EXPECT_FALSE(dialog->Control(id)->isEnabled()) << id;
  EXPECT_TRUE(dialog->ControlAs<QProgressBar>(kProgress)->isVisibleTo(dialog.get()));
  // The reject is ignored during the write: finished stays false until the worker is done.
  dialog->reject();  // no closing while the card is being written
  EXPECT_FALSE(finished);
  WaitForWorker();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(boxes[0].question);
  // The question names the card it is about to format.
  EXPECT_EQ(boxes[0].text.rfind(Text(308), 0), 0u) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find(Image().string()), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("D:"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(boxes[1].text, Text(306));
  EXPECT_EQ(boxes[1].icon, BoxIcon::kInformation);
  EXPECT_TRUE(finished);
  EXPECT_TRUE(dialog->Changed());
  EXPECT_TRUE(dialog->EndsProgram());
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
  // Progress ends at 100 and never goes back.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

  // The card lists as an empty recorder card.
  const std::string listing = Cli("card list " + img);
  EXPECT_EQ(listing.rfind("0:", 0), 0u) << listing;
  EXPECT_NE(listing.find("0 recordings"), std::string::npos) << listing;
  // The PC volume: its boot sector counts the whole card, as the recorder wants; fsck.fat checks
  // the 120 MiB volume its FATs describe.
  if (!test::HaveProgram("fsck.fat")) GTEST_SKIP() << "needs dosfstools";
  Bytes pc = test::GetAt(Image(), 0, 96 * 512);
  // Offset 32 of the boot sector holds the sector count: 8388608 sectors of 512 bytes is 4 GiB.
  EXPECT_EQ(LoadLE32(&pc[32]), 8388608u);
  // Setting 245760 sectors (245760 × 512 = 125829120 bytes, 120 MiB) and cutting the copy to that
  // size lets fsck.fat see a volume whose size matches its FATs.
  StoreLE32(&pc[32], 245760);
  const fs::path volume = m_dir / "pc.img";
  test::WriteFileBytes(volume, pc);
  ASSERT_EQ(::truncate(volume.c_str(), 245760 * 512), 0);
  const auto fsck = test::RunCommand("fsck.fat -n " + test::ShellQuote(volume.string()) + " 2>&1");
  // fsck.fat -n only reads; "0/7677 clusters" means none of the 7677 clusters is in use.
  EXPECT_NE(fsck.out.find("0/7677 clusters"), std::string::npos) << fsck.out;
}

TEST_F(ToolBoxDialog, AnsweringNoFormatsNothing) {
  WriteCard();
  const Bytes before = test::GetAt(Image(), 0, 1 << 20);
  MakeDialog();
  // With answer false both questions are declined, so each click leaves exactly one box, no worker
  // starts and the first MiB stays byte for byte the same.
  answer = false;
  Click(kFormat);
  Click(kRemoveFormat);
  EXPECT_FALSE(dialog->WorkerRunning());
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_FALSE(finished);
  EXPECT_FALSE(dialog->Changed());
  EXPECT_EQ(test::GetAt(Image(), 0, 1 << 20), before);
}

// Cards the format refuses: too small for the recorder, or holding a PC's file system. Nothing is
// written, the boxes say why, and the tool box still closes as after any format.
TEST_F(ToolBoxDialog, RefusedFormatsWriteNothingAndSayWhy) {
  struct Case {
    uint64_t size;
    bool ext4;
    std::vector<std::string> texts;
    const char* reason;
  };
  // A 2 GiB card gets boxes 332 then 328; a 4 GiB card with the ext marker gets only 328, and its
  // last box names ext2/3/4.
  const Case cases[] = {
      {uint64_t{2} << 30, false, {Text(332), Text(328)}, ""},
      {(uint64_t{4} << 30), true, {Text(328)}, "ext2/3/4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // Each case makes a fresh sparse image of its size and points the drive table at it.
    test::CreateSparse(Image(), c.size);
    // Two bytes at offset 1080 (1024 + 56) are what the refusal reports as ext2/3/4.
    if (c.ext4) test::PutAt(Image(), 1024 + 56, Bytes{0x53, 0xEF});
    table = test::UseImages({Image()});
    const Bytes before = test::GetAt(Image(), 0, 1 << 20);
    // Boxes and finished are reset so that each case is judged on its own.
    boxes.clear();
    finished = false;
    MakeDialog();
    Click(kFormat);
    WaitForWorker();
    // boxes[0] is the question; the refusal boxes follow from index 1, each with an error icon.
    ASSERT_EQ(boxes.size(), c.texts.size() + 1);
    for (size_t i = 0; i < c.texts.size(); ++i) {
      EXPECT_EQ(boxes[i + 1].text.rfind(c.texts[i], 0), 0u) << boxes[i + 1].text;
      EXPECT_EQ(boxes[i + 1].icon, BoxIcon::kError);
    }
    EXPECT_NE(boxes.back().text.find(c.reason), std::string::npos) << boxes.back().text;
    EXPECT_TRUE(finished);
    EXPECT_EQ(test::GetAt(Image(), 0, 1 << 20), before);
  }
}

// Remove Card Format asks with text 325 and the image path, then warns with 323 and ends the
// program.
TEST_F(ToolBoxDialog, RemoveCardFormatLeavesOneFat32Volume) {
  WriteCard();
  MakeDialog();
  Click(kRemoveFormat);
  WaitForWorker();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text.rfind(Text(325), 0), 0u) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find(Image().string()), std::string::npos);
  EXPECT_EQ(boxes[1].text, Text(323));
  EXPECT_EQ(boxes[1].icon, BoxIcon::kWarning);
  EXPECT_TRUE(dialog->EndsProgram());
  if (!test::HaveProgram("fsck.fat") || !test::HaveProgram("mdir"))
    GTEST_SKIP() << "needs dosfstools and mtools";
  const std::string img = test::ShellQuote(Image().string());
  // fsck.fat -n and mtools read the image from offset 0 as a single volume with no files.
  const auto fsck = test::RunCommand("fsck.fat -n " + img + " 2>&1");
  EXPECT_EQ(fsck.exit_code, 0) << fsck.out;
  const auto dir = test::RunCommand("mdir -i " + img + " :: 2>&1");
  EXPECT_EQ(dir.exit_code, 0) << dir.out;
  EXPECT_NE(dir.out.find("No files"), std::string::npos) << dir.out;
  const auto info = test::RunCommand("minfo -i " + img + " :: 2>&1");
  EXPECT_NE(info.out.find("FAT32"), std::string::npos) << info.out;
}

// The steps run in order on one card, each relying on the password the step before it left.
TEST_F(ToolBoxDialog, PasswordIsSetChangedAndRemoved) {
  WriteCard();
  MakeDialog();
  // A mismatched confirmation writes nothing.
  const Bytes before = SettingsSectorBytes();
  EnterPasswords("", "1234", "1243");
  Click(kPasswordToCard);
  // The confirmation differs, so box 319 is shown and the settings sector is unchanged.
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{Text(319)});
  EXPECT_EQ(SettingsSectorBytes(), before);
  boxes.clear();

  EnterPasswords("", "1234", "1234");
  Click(kPasswordToCard);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{Text(316)});
  // After a successful write the new field is cleared and the old field enabled, since the card
  // now has a password.
  EXPECT_TRUE(dialog->ControlAs<QLineEdit>(kNewPassword)->text().isEmpty());
  EXPECT_TRUE(dialog->Control(kOldPassword)->isEnabled());
  EXPECT_TRUE(PasswordAccepted("1234"));
  EXPECT_FALSE(PasswordAccepted("0000"));
  boxes.clear();

  // The card now has a password: an empty old field with an empty new one is refused at once.
  EnterPasswords("", "", "");
  Click(kPasswordToCard);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{Text(317)});
  boxes.clear();
  EnterPasswords("9999", "5678", "5678");
  Click(kPasswordToCard);
  // A wrong old password (9999) gives box 320, and 1234 is still accepted.
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{Text(320)});
  EXPECT_TRUE(PasswordAccepted("1234"));
  boxes.clear();
  EnterPasswords("", "5678", "5678");
  Click(kPasswordToCard);
  // An empty old field while the card has a password gives box 318.
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{Text(318)});
  boxes.clear();

  EnterPasswords("1234", "5678", "5678");
  Click(kPasswordToCard);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{Text(316)});
  EXPECT_TRUE(PasswordAccepted("5678"));
  EXPECT_FALSE(PasswordAccepted("1234"));
  boxes.clear();

  // The correct old password with empty new fields removes the password.
  EnterPasswords("5678", "", "");
  Click(kPasswordToCard);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{Text(316)});
  EXPECT_FALSE(dialog->Control(kOldPassword)->isEnabled());
  EXPECT_TRUE(PasswordAccepted("anything"));
  const Bytes cleared = SettingsSectorBytes();
  // Removal zeroes the first 32 bytes of the settings sector, after which the check accepts any
  // password.
  EXPECT_EQ(Bytes(cleared.begin(), cleared.begin() + 32), Bytes(32, 0));
  EXPECT_TRUE(dialog->Changed());
}

TEST_F(ToolBoxDialog, CardWithAPasswordEnablesTheOldField) {
  WriteCard("4321");
  MakeDialog();
  EXPECT_TRUE(dialog->Control(kOldPassword)->isEnabled());
}

// Row r stores r - 12 as one byte: row 17 gives 5, row 7 gives -5 = 0xFB, and row 0 gives -12 =
// 0xF4.
TEST_F(ToolBoxDialog, TimeZoneIsWrittenToTheSettingsSector) {
  WriteCard();
  MakeDialog();
  auto* zones = dialog->ControlAs<QComboBox>(kTimeZoneList);
  ASSERT_EQ(zones->count(), 25);
  EXPECT_EQ(zones->itemText(0).toStdString(), "(GMT-12) International Date Line West");
  EXPECT_EQ(zones->itemText(24).toStdString(), "(GMT+12) Wellington Standard Time");
  struct Case {
    int row;
    uint8_t stored;
  };
  for (const Case& c : {Case{17, 5}, Case{7, 0xFB}, Case{0, 0xF4}}) {
    Bytes before = SettingsSectorBytes();
    zones->setCurrentIndex(c.row);
    Click(kTimeZoneToCard);
    const Bytes after = SettingsSectorBytes();
    EXPECT_EQ(after[40], 'U');
    EXPECT_EQ(after[41], c.stored) << c.row;
    // The expected sector is the old one with only bytes 40 and 41 replaced.
    before[40] = 'U';
    before[41] = c.stored;
    EXPECT_EQ(after, before);  // nothing else changed
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ToolBoxDialog, FirmwareUploadToTheSlotAt120MiB) {
  WriteCard();
  // A boot-loader image of seven blocks.
  Bytes image;
  // 716800 bytes is seven blocks of 102400; the changing byte pattern lets the comparisons below
  // catch data that is shifted or cut short.
  for (size_t i = 0; i < 716800; ++i)
    image.push_back(static_cast<uint8_t>(i * 7 + 3));
  const char* boot = "KVBOOT";
  std::copy(boot, boot + 6, image.begin());
  firmware = m_dir / "fw.bin";
  test::WriteFileBytes(firmware, image);
  MakeDialog();
  // The 120 MiB slot: 0x7800000 = 120 × 1048576.
  Click(kUpload120);
  ASSERT_EQ(BoxTexts(), (std::vector<std::string>{Text(311), Text(312)}));
  const Bytes header = test::GetAt(Image(), 0x7800000, 512);
  // The 512-byte header holds the checksum at 0, the length at 4 and zeros after that; the image
  // follows directly.
  EXPECT_EQ(LoadLE32(&header[0]), FirmwareChecksum(image.data(), image.size()));
  EXPECT_EQ(LoadLE32(&header[4]), 716800u);
  EXPECT_EQ(Bytes(header.begin() + 8, header.end()), Bytes(504, 0));
  EXPECT_EQ(test::GetAt(Image(), 0x7800000 + 512, image.size()), image);
  // The 102400 bytes after the image, one block, are zero.
  EXPECT_EQ(test::GetAt(Image(), 0x7800000 + 512 + image.size(), 102400), Bytes(102400, 0));
  EXPECT_EQ(SettingsSectorBytes()[40], 'U');  // the time zone follows the upload
  boxes.clear();

  // An image whose check word is wrong, and one too small to look at.
  image[0] = 'X';
  test::WriteFileBytes(firmware, image);
  // The 125 MiB slot (0x7D00000 = 125 × 1048576) is saved before the broken upload and compared
  // after the short one, so neither refused upload may write there.
  const Bytes slot = test::GetAt(Image(), 0x7D00000, 4096);
  Click(kUpload125);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{Text(311), Text(313)}));
  boxes.clear();
  // 655359 bytes of value 1: refused with box 311 only.
  test::WriteFileBytes(firmware, Bytes(655359, 1));
  Click(kFirmwareUpload);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{Text(311)});
  EXPECT_EQ(test::GetAt(Image(), 0x7D00000, 4096), slot);
}

// The speed test runs on the worker, reports read and write rates, leaves the tool box open and
// changes no byte of the card.
TEST_F(ToolBoxDialog, SpeedTestCompletesWithFiguresAndChangesNoByte) {
  WriteCard();
  // Hash of the image's last 128 MiB (134217728 bytes), taken before and after the test.
  const std::string tail = "tail -c 134217728 " + test::ShellQuote(Image().string()) + " | md5sum";
  const std::string before = test::RunCommand(tail).out;
  MakeDialog();
  Click(kSpeedTest);
  ASSERT_TRUE(dialog->WorkerRunning());
  EXPECT_FALSE(dialog->Control(kFormat)->isEnabled());
  EXPECT_FALSE(dialog->Control(kLanguageApply)->isEnabled());
  WaitForWorker();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(std::regex_match(boxes[0].text,
                               std::regex("Read speed :[0-9]+ kB/sec  Write speed :[0-9]+ kB/sec")))
      << boxes[0].text;
  EXPECT_EQ(boxes[0].icon, BoxIcon::kInformation);
  EXPECT_TRUE(dialog->Control(kFormat)->isEnabled());
  EXPECT_TRUE(dialog->Control(kLanguageApply)->isEnabled());
  EXPECT_FALSE(dialog->ControlAs<QProgressBar>(kProgress)->isVisibleTo(dialog.get()));
  // Unlike a format, the speed test does not finish the tool box.
  EXPECT_FALSE(finished);
  EXPECT_EQ(test::RunCommand(tail).out, before);
}

// With the settings file unwritable, every card operation stops with warning 310 before touching
// the card, and no worker starts.
TEST_F(ToolBoxDialog, SettingsWriteFailureStopsEveryCardOperation) {
  WriteCard();
  firmware = m_dir / "fw.bin";
  Bytes image(716800, 0);
  std::copy_n("KVBOOT", 6, image.begin());
  test::WriteFileBytes(firmware, image);
  MakeDialog();
  // The settings file cannot be written: a folder stands in its place.
  fs::remove(SettingsFile());
  // A directory at the settings path makes the write fail.
  fs::create_directories(SettingsFile());
  // Covers the first MiB plus 16 KiB at both firmware slots and at the card's data region.
  auto snapshot = [&] {
    Bytes all = test::GetAt(Image(), 0, 1 << 20);
    for (uint64_t at : {uint64_t{0x7800000}, uint64_t{0x7D00000}, card.data_region})
      for (uint8_t b : test::GetAt(Image(), at, 16384))
        all.push_back(b);
    return all;
  };
  const Bytes before = snapshot();
  // Matching passwords are entered so that the password button has something to write.
  EnterPasswords("", "1234", "1234");
  for (int32_t id : {kFormat, kRemoveFormat, kUpload120, kFirmwareUpload, kPasswordToCard,
                     kSpeedTest, kTimeZoneToCard}) {
    boxes.clear();
    Click(id);
    EXPECT_FALSE(dialog->WorkerRunning()) << id;
    ASSERT_EQ(boxes.size(), 1u) << id;
    EXPECT_EQ(boxes[0].text, Text(310)) << id;
    EXPECT_EQ(boxes[0].icon, BoxIcon::kWarning);
    EXPECT_EQ(boxes[0].caption, "Warning");
  }
  EXPECT_EQ(snapshot(), before);
  EXPECT_FALSE(dialog->Changed());
}

// The map setting read when the dialog opened is written back by a card operation, replacing the x
// written after the dialog was made.
TEST_F(ToolBoxDialog, EachCardOperationStoresTheMapSetting) {
  WriteCard();
  ProfileFile(SettingsFile()).Write("GoogleMap", "Enable", "1");
  MakeDialog();
  ProfileFile(SettingsFile()).Write("GoogleMap", "Enable", "x");
  dialog->ControlAs<QComboBox>(kTimeZoneList)->setCurrentIndex(12);
  Click(kTimeZoneToCard);
  EXPECT_EQ(ProfileFile(SettingsFile()).Read("GoogleMap", "Enable", ""), "1");
}

TEST_F(ToolBoxDialog, LanguageApplySetsEveryTextAgain) {
  WriteCard();
  MakeDialog();
  QSignalSpy changed(dialog.get(), &CFormatDlg::LanguageChanged);
  // Chosen but never applied, so after the language reload the list shows the service in force,
  // index 1.
  dialog->ControlAs<QComboBox>(kMapList)->setCurrentIndex(2);  // chosen, not applied
  auto* languages = dialog->ControlAs<QComboBox>(kLanguageList);
  languages->setCurrentIndex(LanguageRow(2052));
  // Applying 2052 emits LanguageChanged once, sets the UI language and reloads every caption from
  // that table.
  Click(kLanguageApply);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(UiLanguage(), 2052);
  EXPECT_EQ(dialog->windowTitle(), LoadUiString(431, 2052));
  EXPECT_EQ(dialog->ControlAs<QAbstractButton>(kFormat)->text(), LoadUiString(433, 2052));
  EXPECT_EQ(dialog->ControlAs<QGroupBox>(kLanguageGroup)->title().toStdString(), "语言");
  EXPECT_EQ(dialog->ControlAs<QAbstractButton>(kMapApply)->text().toStdString(), "应用");
  EXPECT_EQ(dialog->ControlAs<QGroupBox>(kPasswordGroup)->title(), LoadUiString(442, 2052));
  auto* maps = dialog->ControlAs<QComboBox>(kMapList);
  EXPECT_EQ(maps->itemText(0), LoadUiString(446, 2052));
  EXPECT_EQ(maps->currentIndex(), 1);  // the service in force
  EXPECT_EQ(languages->currentIndex(), LanguageRow(2052));
}

// MapServiceChanged fires only when the applied row differs from the service in force; applying
// the same row again emits nothing.
TEST_F(ToolBoxDialog, MapApplyReportsOnlyAChangedService) {
  WriteCard();
  MakeDialog();
  QSignalSpy changed(dialog.get(), &CFormatDlg::MapServiceChanged);
  Click(kMapApply);
  EXPECT_EQ(changed.count(), 0);
  dialog->ControlAs<QComboBox>(kMapList)->setCurrentIndex(2);
  Click(kMapApply);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toInt(), 2);
  EXPECT_EQ(dialog->MapService(), 2);
  Click(kMapApply);
  EXPECT_EQ(changed.count(), 1);
}

}  // namespace
}  // namespace trackette
