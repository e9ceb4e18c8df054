// The window side of the opener: what CSourceOpener asks of the main window, done on the window's
// own controls and state.
#pragma once

#include "ui/source/source_opener.h"

namespace trackette {

class ZADIZEZIri;

// Carries out the opener's SourceWindow requests by forwarding each one to the main window's
// controls and fields. It keeps only a raw pointer to the window, so the window must outlive it.
class MainWindowSourceSide : public SourceWindow {
 public:
  explicit MainWindowSourceSide(ZADIZEZIri* window) : m_w(window) {}

  bool RunSourceDialog(SourceSelection* selection) override;
  void ShowBox(int id, const QString& text, QMessageBox::Icon icon) override;
  void SetButtonState(int state) override;
  void EnableOpen(bool enable) override;
  void EnableToolBox(bool enable) override;
  void EnableSliders(bool enable) override;
  void EnableSnapshot(bool enable) override;
  void ShowPlayState(bool paused) override;
  void RepeatButtonOff() override;
  void RotationOff() override;
  void ResetPositionSlider() override;
  void HideProgress() override;
  void ClearGpsFields() override;
  void FreeGSensorCopy() override;
  void DrainMessagesDropping8027() override;
  void SetSpeedStep(int step) override;
  bool RepeatIsOn() const override;
  bool RunPlayPause() override;
  void SourceChanged() override;
  void SetMapState(const char* state) override;
  void MapCreateline() override;

 private:
  // The shared step of EnableOpen and EnableToolBox: it switches one window control by its id.
  void Enable(int32_t id, bool enable);

  // The window whose fields and controls every method reads or writes; it is not owned here.
  ZADIZEZIri* m_w;
};

}  // namespace trackette
