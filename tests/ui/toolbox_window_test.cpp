// The tool box from the main window: the ToolBox button, a card change that stops what shows the
// card, a format that ends the program, the language and map service applied to the window, and
// the About box from the tool box and from the system menu.
#include "toolbox_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

#include "ui/command_availability.h"
#include "ui/grid/grid_widgets.h"
#include "ui/skin/button_table.h"
#include "ui/skin/skin_button.h"
#include "ui/source/source_opener.h"
#include "ui/toolbox/about_box.h"
#include "ui/toolbox/build_info.h"
#include "ui/toolbox/toolbox_rules.h"
#include "ui/ui_fixtures.h"

namespace trackette {
namespace {

using namespace toolbox_id;

class ToolBoxWindow : public test::ToolBoxFixture {
 protected:
  // The window goes first, while a test's language is still set, and only then does the base drop
  // the dialog and put English back.
  void TearDown() override {
    window.reset();
    ToolBoxFixture::TearDown();
  }

  // The box and firmware hooks match the fixture's Options, so boxes from the window land in the
  // same list; tool_box and about_box receive the open dialog, count it and hand it to in_tool_box
  // or in_about, which act on it and close it.
  void MakeWindow() {
    MainWindowOptions o;
    o.settings_file = SettingsFile();
    o.sound = false;
    o.screen = {1920, 1080};
    // With no search at start, the card becomes the source only through OpenCardSource in each
    // test.
    o.search_card_at_start = false;
    o.box = [this](BoxIcon icon, const QString& caption, const QString& text, bool question) {
      boxes.push_back({icon, caption.toStdString(), text.toStdString(), question});
      return question ? answer : true;
    };
    o.choose_firmware = [this] { return firmware; };
    o.tool_box = [this](CFormatDlg& box) {
      ++tool_boxes;
      if (in_tool_box) in_tool_box(box);
    };
    o.about_box = [this](QDialog& about) {
      abouts.push_back(about.windowTitle().toStdString());
      if (in_about) in_about(about);
    };
    window = std::make_unique<ZADIZEZIri>(std::move(o));
    window->show();
  }

  std::unique_ptr<ZADIZEZIri> window;
  std::function<void(CFormatDlg&)> in_tool_box;
  std::function<void(QDialog&)> in_about;
  int tool_boxes = 0;
  std::vector<std::string> abouts;
};

TEST_F(ToolBoxWindow, ACardChangeStopsWhatShowsTheCard) {
  WriteCard();
  MakeWindow();
  ASSERT_TRUE(window->OpenCardSource(Image().string()));
  ASSERT_EQ(window->ButtonState(), kStateCard);
  ASSERT_TRUE(window->Button(kIdToolBox)->isEnabled());
  QString zone_line;
  in_tool_box = [&](CFormatDlg& box) {
    zone_line = box.ControlAs<QLabel>(kTimeZoneLine)->text();
    box.ControlAs<QLineEdit>(kNewPassword)->setText(QStringLiteral("2468"));
    box.ControlAs<QLineEdit>(kConfirmPassword)->setText(QStringLiteral("2468"));
    box.ControlAs<QAbstractButton>(kPasswordToCard)->click();
    box.reject();
  };
  QTest::mouseClick(window->Button(kIdToolBox), Qt::LeftButton);
  ASSERT_EQ(tool_boxes, 1);
  // Setting a password gives exactly one box, 316, the success box PasswordResultBox(kOk) names.
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{Text(316)});
  // The line shows the time zone the window wrote when it opened the card.
  const int held = window->Opener()->TimeZoneValue();
  ASSERT_GE(held, 0);
  // Byte 41 of the settings sector holds the value the opener wrote, and the tool box's line is
  // built from that same value.
  EXPECT_EQ(SettingsSectorBytes()[41], held);
  EXPECT_EQ(zone_line, TimeZoneText(held));
  EXPECT_TRUE(window->Button(kIdOpen)->isEnabled());
  // After the card changed, playback controls go off while Open stays on and the window stays up.
  for (int32_t id : {kIdPlayPause, kIdStop, kIdSlow, kIdFast})
    EXPECT_FALSE(window->Button(id)->isEnabled()) << id;
  EXPECT_TRUE(window->isVisible());
}

TEST_F(ToolBoxWindow, FormatFromTheWindowEndsTheProgram) {
  WriteCard();
  MakeWindow();
  ASSERT_TRUE(window->OpenCardSource(Image().string()));
  in_tool_box = [](CFormatDlg& box) {
    box.ControlAs<QAbstractButton>(kFormat)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !box.WorkerRunning(); }, 300000));
  };
  window->RunMenuCommand(kMenuToolBox);
  ASSERT_EQ(tool_boxes, 1);
  // Only the second box is checked: 306 is the success box of FormatResultBoxes(true, 0), and the
  // hidden window shows the program ended.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, Text(306));
  EXPECT_FALSE(window->isVisible());
}

TEST_F(ToolBoxWindow, LanguageApplyReTextsTheWindow) {
  WriteCard();
  MakeWindow();
  ASSERT_TRUE(window->OpenCardSource(Image().string()));
  ASSERT_EQ(window->Button(kIdOpen)->toolTip().toStdString(), "Open");
  in_tool_box = [](CFormatDlg& box) {
    box.ControlAs<QComboBox>(kLanguageList)->setCurrentIndex(LanguageRow(1031));
    box.ControlAs<QAbstractButton>(kLanguageApply)->click();
    box.reject();
  };
  QTest::mouseClick(window->Button(kIdToolBox), Qt::LeftButton);
  EXPECT_EQ(UiLanguage(), 1031);
  EXPECT_EQ(window->Button(kIdOpen)->toolTip(), LoadUiString(106, 1031));
  // Guards against a pass where the German and English texts happen to be equal.
  EXPECT_NE(LoadUiString(106, 1031), LoadUiString(106, 1033));
  EXPECT_EQ(window->GroupList()->headerItem()->text(1), LoadUiString(171, 1031));
  EXPECT_EQ(window->GroupList()->topLevelItemCount(), 1);  // the grid was filled again
  window->Shutdown();
  EXPECT_EQ(test::IniValue(SettingsFile(), "System", "LanguageID"), "1031");
}

TEST_F(ToolBoxWindow, MapServiceApplyWithTheMapOpen) {
  // The map is enabled in the settings before the window reads them, so MapOn holds from the
  // start.
  ProfileFile(SettingsFile()).Write("GoogleMap", "Enable", "1");
  MakeWindow();
  ASSERT_TRUE(window->MapOn());
  QSignalSpy changed(window.get(), &ZADIZEZIri::MapServiceChanged);
  in_tool_box = [](CFormatDlg& box) {
    box.ControlAs<QComboBox>(kMapList)->setCurrentIndex(0);
    box.ControlAs<QAbstractButton>(kMapApply)->click();
    box.ControlAs<QAbstractButton>(kMapApply)->click();
    box.reject();
  };
  window->ToolBoxCommand();
  // Apply is clicked twice with the same selection, yet only one change signal is seen.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(window->MapServiceValue(), 0);
  EXPECT_EQ(test::IniValue(SettingsFile(), "GoogleMap", "Select"), "0");
  window->Shutdown();
  // Select is written at apply and still "0" after Shutdown writes the settings.
  EXPECT_EQ(test::IniValue(SettingsFile(), "GoogleMap", "Select"), "0");
}

TEST_F(ToolBoxWindow, AboutBoxFromTheToolBoxAndTheSystemMenu) {
  MakeWindow();
  QString ok_text, version, date;
  int result = -1;
  in_about = [&](QDialog& about) {
    auto& box = static_cast<CAboutDlg&>(about);
    ok_text = box.OkButton()->text();
    version = box.VersionLabel()->text();
    date = box.DateLabel()->text();
    about.show();
    QTest::keyClick(&about, Qt::Key_Escape);
    result = about.result();
  };
  in_tool_box = [](CFormatDlg& box) {
    box.ControlAs<QAbstractButton>(kAbout)->click();
    box.reject();
  };
  window->ToolBoxCommand();
  ASSERT_EQ(abouts, std::vector<std::string>{"About Trackette"});
  EXPECT_EQ(ok_text.toStdString(), "Ok");
  EXPECT_EQ(version.toStdString(), std::string("Trackette Version ") + BuildVersion() + " Release");
  EXPECT_NE(date.toStdString().find(BuildDate()), std::string::npos);
  // Escape rejects the About box.
  EXPECT_EQ(result, QDialog::Rejected);

  const auto items = window->SystemMenuItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].first, kSysCommandAbout);
  window->SystemCommand(items[0].first);
  window->SystemCommand(kSysCommandAbout | 0x3);  // the low four bits do not count
  window->SystemCommand(32);
  // One About came from the tool box and two from the system menu: the command with low bits set
  // still opens it, while 32 opens none.
  EXPECT_EQ(abouts.size(), 3u);

  // In German the caption and the OK text come from that table.
  SetUiLanguage(1031);
  window->SystemCommand(kSysCommandAbout);
  ASSERT_EQ(abouts.size(), 4u);
  // After the switch, the caption recorded by the hook equals the German AboutCaption, and the OK
  // text is id 128 from table 1031.
  EXPECT_EQ(QString::fromStdString(abouts[3]), AboutCaption());
  EXPECT_EQ(ok_text, LoadUiString(128, 1031));
}

}  // namespace
}  // namespace trackette
