// The information panel above the video: GPS position and speed texts, the fix indicator, the
// heading picture and the km/h-mph switch.
#pragma once

#include <QLabel>
#include <QObject>
#include <QString>
#include <cstdint>

#include "ui/panels/gps_texts.h"
#include "ui/skin/ui_set.h"

class QPainter;

namespace trackette {

class SkinButton;

class InfoPanel : public QObject {
  Q_OBJECT
 public:
  // Creates the elements as children of the window: hidden, no fix, km/h, an empty sample.
  InfoPanel(QWidget* window, const UiSet& ui);

  // 5 shows the panel, 0 hides it.
  void Show(int32_t state);
  int32_t State() const { return m_state; }
  void ShowSample(bool valid, double latitude, double longitude, double speed_kmh, double course);
  // Sets the three value texts to a blank and the indicators to no fix.
  void ClearValues();
  // Draws the value texts (the window's paint handler calls this while the panel flag is set).
  void Paint(QPainter& painter) const;
  void RefreshTexts();
  // Shows the speed caption so that it ends where the speed value begins; a caption too long for
  // the room up to the latitude value is shortened and gets its whole text as tool-tip.
  void PlaceSpeedCaption(const QString& text);

  int32_t Unit() const { return m_unit; }
  int32_t Fix() const { return m_fix; }
  const GpsTexts& Texts() const { return m_texts; }
  uint32_t ValueColour() const { return m_fix == 1 ? kFixColour : kNoFixColour; }
  int32_t HeadingPicture() const { return m_heading_bitmap; }
  SkinButton* MphButton() const { return m_mph; }
  SkinButton* KmhButton() const { return m_kmh; }

 signals:
  void Changed();  // the value texts changed: the window repaints them

 private:
  void SetFix(int32_t fix);
  void SetUnit(int32_t unit);

  QWidget* m_window;
  int m_m = 0;  // the x the panel's elements are placed from
  QLabel* m_longitude_label;
  QLabel* m_latitude_label;
  QLabel* m_speed_label;
  QLabel* m_fix_picture;
  QLabel* m_no_fix_picture;
  QLabel* m_heading;
  SkinButton* m_mph;
  SkinButton* m_kmh;
  int32_t m_state = 0;
  int32_t m_fix = 0;
  int32_t m_unit = kUnitKmh;
  int32_t m_heading_bitmap = 252;
  GpsTexts m_texts;
};

}  // namespace trackette
