// Marks of hard driving events over the position slider: a small tick above the channel at the
// frame of each event. The marks let the mouse through to the slider.
#pragma once

#include <QWidget>
#include <cstdint>
#include <vector>

namespace trackette {

class BitmapSlider;

class SliderEventMarks : public QWidget {
  Q_OBJECT
 public:
  explicit SliderEventMarks(BitmapSlider* slider);

  void SetFrames(std::vector<int32_t> frames);
  const std::vector<int32_t>& Frames() const { return m_frames; }
  // The x of a frame's mark on the slider.
  int MarkX(int32_t frame) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  BitmapSlider* m_slider;
  std::vector<int32_t> m_frames;
};

}  // namespace trackette
