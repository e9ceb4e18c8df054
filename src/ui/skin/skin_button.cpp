/*
 * Draws a push button from a four-state picture strip: SetBitmap loads the strip, SetPixmap stores
 * it and sizes the button to one state, and paintEvent copies the slice that State picks. The
 * enter and leave events keep the hover flag, which State reads.
 */
#include "ui/skin/skin_button.h"

#include <QPainter>

#include "ui/skin/skin_bitmaps.h"

namespace trackette {

SkinButton::SkinButton(int32_t control, QWidget* parent)
    : QAbstractButton(parent), m_control(control) {
  // The control id names the object, e.g. control 1112 gives "button1112".
  setObjectName(QStringLiteral("button%1").arg(control));
  setFocusPolicy(Qt::NoFocus);
  // Without this attribute the widget would get no hover events to repaint on.
  setAttribute(Qt::WA_Hover);
}

void SkinButton::SetBitmap(int32_t bitmap) {
  m_bitmap = bitmap;
  SetPixmap(LoadSkinBitmap(bitmap));
}

void SkinButton::SetPixmap(const QPixmap& strip) {
  m_strip = strip;
  resize(sizeHint());
  update();
}

QSize SkinButton::sizeHint() const {
  // Integer division: a 203-pixel strip gives a 50-pixel button and the last 3 columns are never
  // shown.
  return m_strip.isNull() ? QSize(0, 0) : QSize(m_strip.width() / 4, m_strip.height());
}

int SkinButton::State() const {
  // Disabled wins over pressed, and pressed or checked wins over hover.
  if (!isEnabled()) return 3;
  if (isDown() || isChecked()) return 2;
  if (m_hover) return 1;
  return 0;
}

void SkinButton::paintEvent(QPaintEvent*) {
  if (m_strip.isNull()) return;
  QPainter p(this);
  const int w = m_strip.width() / 4;
  // State picks the slice: with a 200-pixel strip each state is 50 wide, so pressed (2) copies x
  // 100 to 149.
  p.drawPixmap(0, 0, m_strip, State() * w, 0, w, m_strip.height());
}

void SkinButton::enterEvent(QEnterEvent* event) {
  m_hover = true;
  update();
  QAbstractButton::enterEvent(event);
}

void SkinButton::leaveEvent(QEvent* event) {
  m_hover = false;
  update();
  QAbstractButton::leaveEvent(event);
}

}  // namespace trackette
