// A push button drawn from a picture of four states side by side: normal, mouse over, pressed
// (or checked), disabled. It takes the size of one state.
#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <cstdint>

namespace trackette {

class SkinButton : public QAbstractButton {
  Q_OBJECT
 public:
  SkinButton(int32_t control, QWidget* parent);

  int32_t Control() const { return m_control; }
  // Sets the picture of a bitmap id (a replacing file first) and resizes the button.
  void SetBitmap(int32_t bitmap);
  void SetPixmap(const QPixmap& strip);
  int32_t Bitmap() const { return m_bitmap; }
  // The state picture shown now: 0 normal, 1 mouse over, 2 pressed or checked, 3 disabled.
  int State() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int32_t m_control;
  int32_t m_bitmap = 0;
  QPixmap m_strip;
  bool m_hover = false;
};

}  // namespace trackette
