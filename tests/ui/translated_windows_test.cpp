// The main window and the source dialog started in German, Japanese and Arabic: they show the
// texts of that language's table, no column header is cut off, and Arabic lays out the dialog
// from right to left while the skinned main window keeps its arrangement.
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <fstream>

#include <gtest/gtest.h>

#include "ui/grid/grid_widgets.h"
#include "ui/panels/info_panel.h"
#include "ui/skin/button_table.h"
#include "ui/skin/skin_button.h"
#include "ui/skin/ui_set.h"
#include "ui/source/source_dialog.h"
#include "ui/source_window_fixture.h"
#include "ui/texts/text_direction.h"
#include "ui/texts/ui_strings.h"
#include "ui/ui_fixtures.h"

namespace trackette {
namespace {

struct Language {
  uint16_t id;     // as stored in the settings file
  uint16_t table;  // the table that holds its texts
  const char* name;
};

const Language kLanguages[] = {
    {1031, 1031, "German"}, {1041, 1041, "Japanese"}, {14337, 1, "Arabic"}};

// The room a header section's text needs: its width in the header's font and the margins that
// the style puts on either side.
int HeaderTextRoom(const QHeaderView* header, const QString& text) {
  const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  return header->fontMetrics().horizontalAdvance(text) + 2 * margin;
}

// The room a table cell's text needs: the text and the cell's margins.
int CellTextRoom(const QTableWidget* table, const QString& text) {
  const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
  return table->fontMetrics().horizontalAdvance(text) + 2 * margin;
}

class TranslatedWindowTest : public testing::TestWithParam<Language> {
 protected:
  void SetUp() override {
    before_ = UiLanguage();
    settings_ = dir_ / "Default_Folder.ini";
    std::ofstream(settings_) << "[System]\nLanguageID=" << GetParam().id << "\n";
    texts_ = StoredStringTable(GetParam().table);
    english_ = StoredStringTable(kEnglish);
  }
  void TearDown() override {
    SetUiLanguage(before_);
    ApplyTextDirection();
  }

  // The table's text for `id`; the test needs it translated, so that showing the English text
  // cannot pass for showing the table's.
  QString Text(uint32_t id) const {
    EXPECT_TRUE(texts_.contains(id)) << id;
    EXPECT_NE(texts_.value(id), english_.value(id)) << id;
    return texts_.value(id);
  }

  test::TempDir dir_;
  std::filesystem::path settings_;
  QMap<uint32_t, QString> texts_;
  QMap<uint32_t, QString> english_;
  uint16_t before_ = kEnglish;
};

TEST_P(TranslatedWindowTest, MainWindowShowsTheTableAndItsHeadersFit) {
  test::WindowFixture f(settings_);
  ZADIZEZIri* w = f.window.get();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  ASSERT_EQ(UiLanguage(), GetParam().id);

  EXPECT_EQ(w->Button(kIdOpen)->toolTip(), Text(106));
  EXPECT_EQ(w->Button(kIdStop)->toolTip(), Text(109));
  EXPECT_EQ(w->Button(kIdMap)->toolTip(), Text(32793));
  EXPECT_EQ(w->Button(kIdRotation)->toolTip(), Text(148) + QStringLiteral(" 180"));
  const auto* speed = w->findChild<QLabel*>(QStringLiteral("speedLabel"));
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(speed->text(), Text(339));
  EXPECT_LE(speed->sizeHint().width(), speed->width()) << speed->text().toStdString();

  // The group list: five headers, each within its column.
  CGroupList* list = w->GroupList();
  const uint32_t list_ids[] = {102, 171, 103, 170, 169};
  for (int c = 0; c < 5; ++c) {
    const QString text = list->headerItem()->text(c);
    EXPECT_EQ(text, texts_.value(list_ids[c])) << c;
    EXPECT_LE(HeaderTextRoom(list->header(), text), list->columnWidth(c))
        << "column " << c << " \"" << text.toStdString() << "\"";
  }
  // The recording grid: its header row.
  CRecordingGrid* grid = w->Grid();
  ASSERT_GT(grid->rowCount(), 0);
  const uint32_t grid_ids[] = {453, 440};
  for (int c = 0; c < 2; ++c) {
    const QString text = grid->item(0, c)->text();
    EXPECT_EQ(text, texts_.value(grid_ids[c])) << c;
    EXPECT_LE(CellTextRoom(grid, text), grid->columnWidth(c))
        << "column " << c << " \"" << text.toStdString() << "\"";
  }

  // The skinned window is never mirrored; the program's other windows follow the language.
  EXPECT_EQ(w->layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(QGuiApplication::layoutDirection(), TextDirectionOf(GetParam().id));
}

TEST_P(TranslatedWindowTest, SourceDialogShowsTheTableAndNothingIsCut) {
  test::WindowFixture f(settings_);
  test::ScriptedDialogServices services;
  DriveEntry drive;
  drive.number = 1;
  drive.letter = 'E';
  drive.path = "/tmp/e.img";
  drive.size = 4ull << 30;
  drive.description = "card";
  services.drives = {drive};
  SourceSelection selection;
  selection.card_needs_password = true;
  CSourcegetDlg dialog(&selection, &services, f.window.get());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

  EXPECT_EQ(dialog.windowTitle(), Text(401));
  EXPECT_EQ(dialog.ConfirmButton()->text(), Text(401));
  EXPECT_EQ(dialog.DiskRadio()->text(), Text(402));
  EXPECT_EQ(dialog.FileRadio()->text(), Text(32798));
  EXPECT_EQ(dialog.PathRadio()->text(), Text(126));
  QLabel* password = nullptr;
  for (QLabel* label : dialog.findChildren<QLabel*>())
    if (label->text() == texts_.value(403)) password = label;
  ASSERT_NE(password, nullptr) << "no label shows text 403";
  (void)Text(403);

  const QList<QWidget*> shown = {password, dialog.DiskRadio(), dialog.FileRadio(),
                                 dialog.PathRadio(), dialog.ConfirmButton()};
  for (QWidget* widget : shown) {
    EXPECT_LE(widget->sizeHint().width(), widget->width()) << widget->metaObject()->className();
  }

  // Right to left in Arabic: the captions of column 0 stand right of the fields.
  const bool rtl = IsRightToLeftLanguage(GetParam().id);
  EXPECT_EQ(dialog.layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
  EXPECT_EQ(dialog.DiskRadio()->x() > dialog.DriveList()->x(), rtl);
  EXPECT_EQ(password->x() > dialog.PasswordEdit()->x(), rtl);
}

// Columns narrower than their header texts are widened to them; the grid's first column takes its
// room from the date column.
TEST(TranslatedWindow, NarrowColumnsGrowToTheirHeaderTexts) {
  CGroupList list;
  list.resize(640, 200);
  list.setHeaderLabels({QStringLiteral("Identifier"), QStringLiteral("Resolution"),
                        QStringLiteral("Start time"), QStringLiteral("Length"),
                        QStringLiteral("Estimated size")});
  list.SetColumnWidths({10, 10, 300, 10, 10});
  for (int c = 0; c < 5; ++c) {
    const QString text = list.headerItem()->text(c);
    EXPECT_LE(HeaderTextRoom(list.header(), text), list.columnWidth(c)) << c;
  }
  // The distance and maximum speed columns take their room from the wide column's spare: the
  // seven columns need no more room than the five were given plus what their headers added (the
  // last one stretches to the list's edge).
  int total = 0;
  int grown = 0;
  for (int c = 0; c + 1 < CGroupList::kColumnCount; ++c)
    total += list.columnWidth(c);
  for (int c : {0, 1, 3, 4})
    grown += list.columnWidth(c) - 10;
  EXPECT_LE(total, 340 + grown);
  EXPECT_LT(list.columnWidth(2), 300);

  CRecordingGrid grid;
  GridContent content;
  content.rows.resize(2);
  content.rows[0].label = "Recording number";
  content.rows[0].date = "Date";
  content.column0_width = 20;
  content.column1_width = 200;
  grid.Fill(content);
  const int room = CellTextRoom(&grid, QStringLiteral("Recording number"));
  EXPECT_GE(grid.columnWidth(0), room);
  EXPECT_EQ(grid.columnWidth(0) + grid.columnWidth(1), 220);
}

// The speed caption ends where the value begins; past its widest room it is elided with a tool-tip.
TEST(TranslatedWindow, SpeedCaptionGrowsLeftThenElides) {
  QWidget window;
  window.resize(936, 625);
  InfoPanel panel(&window, ShippedUiSet());
  auto* caption = window.findChild<QLabel*>(QStringLiteral("speedLabel"));
  ASSERT_NE(caption, nullptr);
  panel.PlaceSpeedCaption(QStringLiteral("Speed : "));
  const int value_x = caption->geometry().right() + 1;
  EXPECT_EQ(caption->width(), 60);
  EXPECT_TRUE(caption->toolTip().isEmpty());
  const QString longer = QStringLiteral("Vitesse du véhicule : ");
  panel.PlaceSpeedCaption(longer);
  EXPECT_EQ(caption->geometry().right() + 1, value_x);
  EXPECT_LE(caption->width(), 70);
  EXPECT_NE(caption->text(), longer);
  EXPECT_TRUE(caption->text().endsWith(QChar(0x2026))) << caption->text().toStdString();
  EXPECT_LE(caption->sizeHint().width(), caption->width());
  EXPECT_EQ(caption->toolTip(), longer);
  panel.PlaceSpeedCaption(QStringLiteral("Speed : "));
  EXPECT_TRUE(caption->toolTip().isEmpty());
  EXPECT_EQ(caption->text(), QStringLiteral("Speed : "));
}

// The language changed while the window is open, as the tool box does, through every table: the
// headers and the speed caption find room in each language.
TEST(TranslatedWindow, EveryLanguageFitsTheHeadersAndTheSpeedCaption) {
  const uint16_t before = UiLanguage();
  test::TempDir dir;
  test::WindowFixture f(dir / "Default_Folder.ini");
  ZADIZEZIri* w = f.window.get();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  const auto* speed = w->findChild<QLabel*>(QStringLiteral("speedLabel"));
  ASSERT_NE(speed, nullptr);
  for (uint16_t table : StoredTableIds()) {
    SetUiLanguage(table);
    w->RefreshTexts();
    w->RefreshToolTips();
    SCOPED_TRACE(testing::Message() << "table " << table);
    const QTreeWidget* list = w->GroupList();
    for (int c = 0; c < 5; ++c) {
      const QString text = list->headerItem()->text(c);
      EXPECT_LE(HeaderTextRoom(list->header(), text), list->columnWidth(c)) << text.toStdString();
    }
    const QTableWidget* grid = w->Grid();
    for (int c = 0; c < 2; ++c) {
      const QString text = grid->item(0, c)->text();
      EXPECT_LE(CellTextRoom(grid, text), grid->columnWidth(c)) << text.toStdString();
    }
    EXPECT_LE(speed->sizeHint().width(), speed->width()) << speed->text().toStdString();
  }
  SetUiLanguage(before);
  w->RefreshTexts();
}

INSTANTIATE_TEST_SUITE_P(Languages, TranslatedWindowTest, testing::ValuesIn(kLanguages),
                         [](const testing::TestParamInfo<Language>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace trackette
