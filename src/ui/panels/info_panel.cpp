/*
 * Puts the GPS part of the skinned main window together. The captions, the fix and no-fix
 * pictures, the heading picture and the two unit buttons are children of the window, hidden until
 * Show gets a non-zero state. The value texts are not widgets: Paint draws them from the last
 * ShowSample or ClearValues. ShowSample, ClearValues and Show each emit Changed.
 */
#include "ui/panels/info_panel.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "ui/skin/button_table.h"
#include "ui/skin/skin_bitmaps.h"
#include "ui/skin/skin_button.h"
#include "ui/texts/ui_strings.h"

namespace trackette {
namespace {

QColor FromColorRef(uint32_t c) {
  // The value is in 0x00BBGGRR order, so red is the low byte.
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QLabel* MakeLabel(QWidget* parent, const QString& name, QRect rect) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setGeometry(rect);
  label->setAttribute(Qt::WA_TranslucentBackground);
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPointSize(8);
  label->setFont(f);
  label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  // Left in the skinned window whatever the direction of the language.
  label->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
  label->hide();
  return label;
}

QLabel* MakePicture(QWidget* parent, const QString& name, QRect rect, int32_t bitmap) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setGeometry(rect);
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->setPixmap(LoadSkinBitmap(bitmap));
  label->hide();
  return label;
}

}  // namespace

InfoPanel::InfoPanel(QWidget* window, const UiSet& ui) : QObject(window), m_window(window) {
  const QRect fix(ui.fix_x + 30, ui.fix_y, ui.fix_width, ui.fix_height);
  // m_m is the x from which the row is laid out: the longitude caption sits at m_m and its value
  // at m_m+30, latitude at m_m+100 and m_m+110, and the speed value at m_m+250.
  m_m = fix.x() + ui.fix_width - 20;
  m_longitude_label = MakeLabel(window, QStringLiteral("longitudeLabel"), QRect(m_m, 20, 30, 16));
  m_latitude_label =
      MakeLabel(window, QStringLiteral("latitudeLabel"), QRect(m_m + 100, 20, 30, 16));
  m_speed_label = MakeLabel(window, QStringLiteral("speedLabel"), QRect(m_m + 190, 20, 60, 16));
  m_fix_picture = MakePicture(window, QStringLiteral("fixPicture"), fix, kBmpFix);
  m_no_fix_picture = MakePicture(window, QStringLiteral("noFixPicture"), fix, kBmpNoFix);
  m_heading = MakePicture(
      window, QStringLiteral("headingPicture"),
      QRect(ui.heading_x, ui.heading_y - 1, ui.heading_width, ui.heading_height), kBmpHeadingFirst);
  m_heading->setPixmap(LoadSkinBitmap(m_heading_bitmap));
  m_mph = new SkinButton(kIdMph, window);
  m_mph->SetBitmap(202);
  // Both unit buttons share one spot; Show and SetUnit keep at most one of them visible.
  m_mph->move(m_m + 300, 19);
  m_mph->hide();
  m_kmh = new SkinButton(kIdKmh, window);
  m_kmh->SetBitmap(203);
  m_kmh->move(m_m + 300, 19);
  m_kmh->hide();
  connect(m_mph, &QAbstractButton::clicked, this, [this] { SetUnit(kUnitMph); });
  connect(m_kmh, &QAbstractButton::clicked, this, [this] { SetUnit(kUnitKmh); });
  RefreshTexts();
  // Starts from the texts of an empty sample, "-" for each value and no fix.
  ShowSample(false, 0, 0, 0, 0);
  SetFix(0);
}

void InfoPanel::RefreshTexts() {
  m_longitude_label->setText(LoadUiString(337));
  m_latitude_label->setText(LoadUiString(338));
  PlaceSpeedCaption(LoadUiString(339));
  m_mph->setToolTip(QStringLiteral("mph"));
  m_kmh->setToolTip(QStringLiteral("km/h"));
}

void InfoPanel::PlaceSpeedCaption(const QString& text) {
  // The caption ends where the speed value begins; a longer one grows to the left, up to the end
  // of the latitude value, and is shortened there with the whole text as its tool-tip.
  constexpr int kValueX = 250;
  constexpr int kUsualWidth = 60;
  constexpr int kWidestWidth = 70;
  m_speed_label->setText(text);
  const int need = m_speed_label->sizeHint().width();
  const int width = std::clamp(need, kUsualWidth, kWidestWidth);
  m_speed_label->setGeometry(m_m + kValueX - width, 20, width, 16);
  m_speed_label->setToolTip(QString());
  if (need > width) {
    const QFontMetrics metrics(m_speed_label->font());
    m_speed_label->setText(
        metrics.elidedText(text, Qt::ElideRight, width - (need - metrics.horizontalAdvance(text))));
    m_speed_label->setToolTip(text);
  }
}

void InfoPanel::Show(int32_t state) {
  const bool show = state != 0;
  // Widgets change visibility only when the state switches between zero and non-zero.
  if ((m_state != 0) != show) {
    m_speed_label->setVisible(show);
    m_heading->setVisible(show);
    // Pressing the visible button selects the other unit.
    m_mph->setVisible(show && m_unit == kUnitKmh);
    m_kmh->setVisible(show && m_unit == kUnitMph);
  }
  m_state = state;
  if (show) {
    // Forgetting the fix forces the SetFix(0) below past its early return, so the no-fix picture
    // shows.
    m_fix = -1;
    SetFix(0);
  } else {
    m_fix_picture->hide();
    m_no_fix_picture->hide();
  }
  emit Changed();
}

void InfoPanel::SetFix(int32_t fix) {
  // While the state is 0, only the value is recorded and both pictures stay hidden.
  if (fix == m_fix) return;
  m_fix = fix;
  if (m_state != 0) {
    m_fix_picture->setVisible(fix == 1);
    m_no_fix_picture->setVisible(fix != 1);
  }
}

void InfoPanel::SetUnit(int32_t unit) {
  // Texts already formatted keep their unit until the next ShowSample.
  m_unit = unit;
  if (m_state != 0) {
    m_mph->setVisible(unit == kUnitKmh);
    m_kmh->setVisible(unit == kUnitMph);
  }
}

void InfoPanel::ShowSample(bool valid, double latitude, double longitude, double speed_kmh,
                           double course) {
  m_texts = FormatGpsSample(valid, latitude, longitude, speed_kmh, course, m_unit);
  SetFix(m_texts.fix);
  m_heading_bitmap = m_texts.heading_bitmap;
  // The picture is reloaded on every sample, even when its id is unchanged.
  m_heading->setPixmap(LoadSkinBitmap(m_heading_bitmap));
  emit Changed();
}

void InfoPanel::ClearValues() {
  // A single space rather than "-", so nothing shows where the values were.
  m_texts.longitude = m_texts.latitude = m_texts.speed = std::string(" ");
  SetFix(0);
  emit Changed();
}

void InfoPanel::Paint(QPainter& painter) const {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPointSize(8);
  painter.setFont(f);
  // A painter starts in the application's direction; the skinned window's values keep the
  // window's own ("121.5154 E" stays in that order under a right-to-left language).
  painter.setLayoutDirection(m_window->layoutDirection());
  painter.setPen(FromColorRef(ValueColour()));
  const auto draw = [&](int x, const std::string& text) {
    painter.drawText(QRect(x, 20, 70, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(text));
  };
  draw(m_m + 30, m_texts.longitude);
  draw(m_m + 110, m_texts.latitude);
  // Each value gets a 70-pixel box from its x, at the captions' height.
  draw(m_m + 250, m_texts.speed);
}

}  // namespace trackette
