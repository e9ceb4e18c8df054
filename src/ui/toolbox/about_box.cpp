/*
 * Builds the fixed-size About dialog: a drawn program icon, the version and build-date lines and
 * an OK button, each placed in dialog units that Units turns into pixels. All texts are read once
 * in the constructor, so a language change made while the box is open does not reach it.
 */
#include "ui/toolbox/about_box.h"

#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

#include "ui/texts/ui_strings.h"
#include "ui/toolbox/build_info.h"
#include "ui/toolbox/toolbox_rules.h"

namespace trackette {
namespace {

// Dialog units of the box's font in pixels.
constexpr double kUnitX = 1.5;
constexpr double kUnitY = 1.625;

// Truncates each scaled value; for example Units(0, 0, 235, 55) gives 352 by 89 pixels (352.5 and
// 89.375 cut down).
QRect Units(int x, int y, int w, int h) {
  return QRect(static_cast<int>(x * kUnitX), static_cast<int>(y * kUnitY),
               static_cast<int>(w * kUnitX), static_cast<int>(h * kUnitY));
}

// The program's icon: a recorder's lens on a dark face.
QPixmap ProgramIcon(QSize size) {
  // The transparent fill lets the area outside the rounded face show whatever lies behind the
  // label.
  QPixmap picture(size);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF face = QRectF(picture.rect()).adjusted(1, 1, -1, -1);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x30, 0x36, 0x40));
  p.drawRoundedRect(face, 5, 5);
  // For the 30 by 32 icon the face is 28 by 30, so r is 28 × 0.32 = 8.96 and the inner disc 0.6 of
  // that.
  const double r = std::min(face.width(), face.height()) * 0.32;
  p.setBrush(QColor(0x9a, 0xa6, 0xb4));
  p.drawEllipse(face.center(), r, r);
  p.setBrush(QColor(0x10, 0x14, 0x18));
  p.drawEllipse(face.center(), r * 0.6, r * 0.6);
  p.setBrush(QColor(0xd8, 0x30, 0x30));
  // A small dot of radius 2.5 centred 5 pixels in from the face's top-right corner.
  p.drawEllipse(QPointF(face.right() - 5, face.top() + 5), 2.5, 2.5);
  return picture;
}

}  // namespace

QString AboutVersionLine() {
  return QStringLiteral("Trackette Version %1 Release").arg(QString::fromUtf8(BuildVersion()));
}

QString AboutDateLine() {
  // The string-table text comes first, then the raw build date, joined by one space.
  return QStringLiteral("%1 %2").arg(LoadUiString(540), QString::fromUtf8(BuildDate()));
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("aboutBox"));
  setWindowTitle(AboutCaption());
  setFixedSize(Units(0, 0, 235, 55).size());

  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("control1122"));
  const QRect icon_place = Units(11, 17, 20, 20);
  icon->setPixmap(ProgramIcon(icon_place.size()));
  icon->setGeometry(icon_place);

  m_version = new QLabel(AboutVersionLine(), this);
  m_version->setObjectName(QStringLiteral("control1121"));
  m_version->setGeometry(Units(40, 10, 130, 10));
  m_date = new QLabel(AboutDateLine(), this);
  m_date->setObjectName(QStringLiteral("control1135"));
  m_date->setGeometry(Units(40, 25, 172, 10));

  // setDefault makes Enter press this button.
  m_ok = new QPushButton(LoadUiString(128), this);
  m_ok->setObjectName(QStringLiteral("control1"));
  m_ok->setDefault(true);
  m_ok->setGeometry(Units(178, 7, 50, 15));
  // The OK button, Esc and the close box all end the box with the cancel result.
  connect(m_ok, &QPushButton::clicked, this, &QDialog::reject);

  // Two hidden, empty labels keep their object names and places, so they can still be found by
  // name.
  auto* spare_text = new QLabel(this);
  spare_text->setObjectName(QStringLiteral("control1136"));
  spare_text->setGeometry(Units(40, 40, 119, 8));
  spare_text->hide();
  auto* spare_picture = new QLabel(this);
  spare_picture->setObjectName(QStringLiteral("control1123"));
  spare_picture->setGeometry(Units(207, 35, 21, 13));
  spare_picture->hide();
}

}  // namespace trackette
