// The display pane: a window that shows the engine's pictures. The engine's threads hand finished
// BGRA pictures to Present; the pane keeps its client area as an image and repaints from it.
#pragma once

#include <QImage>
#include <QWidget>
#include <atomic>
#include <mutex>

#include "platform/video_target.h"

namespace trackette {

class VideoPane : public QWidget, public VideoTarget {
  Q_OBJECT
 public:
  VideoPane(int control, QWidget* parent);

  void Present(const uint8_t* bgra, int pitch, PixelSize picture, const PixelRect& source,
               const PixelRect& destination, bool mirrored) override;
  void FillBlack(const PixelRect& rect) override;
  PixelSize ClientSize() const override;
  PixelSize ScreenSize() const override;

  // A copy of the client area as shown.
  QImage Picture() const;
  int PresentCount() const { return m_presents.load(); }

 signals:
  void DoubleClicked();
  void MenuRequested(QPoint global_position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void ScheduleUpdate();
  // Remembers the size of the screen the pane is on.
  void NoteScreen();

  mutable std::mutex m_mutex;
  QImage m_picture;  // the client area, guarded by m_mutex
  std::atomic<int> m_width{0};
  std::atomic<int> m_height{0};
  std::atomic<int> m_screen_width{0};
  std::atomic<int> m_screen_height{0};
  std::atomic<int> m_presents{0};
};

}  // namespace trackette
