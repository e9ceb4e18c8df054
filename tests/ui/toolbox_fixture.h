// The tool box on a simulator card image that is the only drive: its message boxes recorded and
// answered, its firmware file given, and the card's bytes read back for comparison.
// The simulator names a member "slots": it comes before the Qt headers, which define that word.
#pragma once

#include "sim/sim_card.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "card/card_fixture.h"
#include "support/test_support.h"
#include "ui/texts/ui_strings.h"
#include "ui/toolbox/format_dlg.h"

namespace trackette::test {

struct ShownBox {
  BoxIcon icon;
  std::string caption;
  std::string text;
  bool question;
};

class ToolBoxFixture : public testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_STATE_HOME", m_dir.path().c_str(), 1);
    SetUiLanguage(kEnglish);
  }
  void TearDown() override {
    dialog.reset();
    SetUiLanguage(kEnglish);
  }

  // A 4 GiB card with one short recording.
  void WriteCard(const std::string& password = "") {
    sim::SimCardRecording r;
    r.slot = 0;
    r.options.width = 160;
    r.options.height = 120;
    r.options.seconds = 1;
    r.options.quantiser = 24;
    r.options.start = {24, 5, 17, 10, 0, 0};
    sim::SimCardOptions options;
    options.recordings = {r};
    options.password = password;
    std::string error;
    ASSERT_TRUE(sim::WriteSimCard(options, Image(), &card, &error)) << error;
    table = UseImages({Image()});
  }

  ToolBoxOptions Options(int timezone = -1) {
    ToolBoxOptions o;
    o.settings_file = SettingsFile();
    o.drives = CurrentDriveTable()->Entries();
    o.timezone_value = timezone;
    o.box = [this](BoxIcon icon, const QString& caption, const QString& text, bool question) {
      boxes.push_back({icon, caption.toStdString(), text.toStdString(), question});
      return question ? answer : true;
    };
    o.choose_firmware = [this] { return firmware; };
    return o;
  }

  void MakeDialog(int timezone = -1) {
    dialog = std::make_unique<CFormatDlg>(Options(timezone));
    QObject::connect(dialog.get(), &QDialog::finished, [this](int) { finished = true; });
  }

  void Click(int32_t id) {
    auto* b = dialog->ControlAs<QAbstractButton>(id);
    ASSERT_NE(b, nullptr) << id;
    b->click();
  }

  void WaitForWorker() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->WorkerRunning(); }, 300000));
  }

  // The texts of the boxes shown, in order.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const ShownBox& b : boxes)
      texts.push_back(b.text);
    return texts;
  }

  std::string Text(uint32_t id) const { return LoadUiString(id).toStdString(); }

  // The 512 bytes of the settings sector.
  Bytes SettingsSectorBytes() const { return GetAt(Image(), card.data_region + 9216, 512); }

  std::filesystem::path Image() const { return m_dir / "card.img"; }
  std::filesystem::path SettingsFile() const { return m_dir / "cfg" / "Default_Folder.ini"; }

  TempDir m_dir;
  std::shared_ptr<const DriveTable> table;
  sim::SimCardResult card;
  std::unique_ptr<CFormatDlg> dialog;
  std::vector<ShownBox> boxes;
  bool answer = true;  // to every question
  bool finished = false;
  std::filesystem::path firmware;
};

}  // namespace trackette::test
