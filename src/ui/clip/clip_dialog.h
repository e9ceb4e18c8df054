// CClipDlg: the span, camera, display and file of a clip to export. It checks the span against
// the list before it closes with OK; the export itself is the window's.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

#include "engine/clip_export.h"
#include "format/recording_model.h"
#include "ui/clip/clip_span_check.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace trackette {

struct ClipDialogSetup {
  TimeSpan span;             // what the editors show at first (UTC seconds)
  bool two_cameras = false;  // the camera choice is offered
  QString file;              // the output file offered at first
  // The save-file dialog, starting at a file name; returns the chosen one, empty when cancelled.
  std::function<QString(const QString& start)> choose_file;
  // Asks whether a file that exists may be replaced (not asked again for a file the save-file
  // dialog chose); null replaces it.
  std::function<bool(const QString& file)> confirm_overwrite;
};

class CClipDlg : public QDialog {
  Q_OBJECT

 public:
  // `list` is the player's list; it outlives the dialog.
  CClipDlg(const std::vector<KVFileInfo>& list, ClipDialogSetup setup, QWidget* parent);

  // The clip asked for; valid after the dialog was accepted.
  const ClipRequest& Request() const { return m_request; }

  // The controls, for the window's tests.
  QDateTimeEdit* FromEdit() const { return m_from; }
  QDateTimeEdit* ToEdit() const { return m_to; }
  QComboBox* CameraBox() const { return m_camera; }
  QCheckBox* HudBox() const { return m_hud; }
  QLineEdit* FileEdit() const { return m_file; }
  QPushButton* OkButton() const { return m_ok; }
  // The reason OK was refused, empty when none.
  QString ErrorText() const;

 private:
  void OnBrowse();
  void OnOk();
  // The time an editor shows: the exact one it was given while the person leaves it as it is.
  double EditorTime(const QDateTimeEdit* edit, double given) const;

  const std::vector<KVFileInfo>& m_list;
  ClipDialogSetup m_setup;
  ClipRequest m_request;
  QDateTimeEdit* m_from = nullptr;
  QDateTimeEdit* m_to = nullptr;
  QComboBox* m_camera = nullptr;
  QCheckBox* m_hud = nullptr;
  QLineEdit* m_file = nullptr;
  QLabel* m_error = nullptr;
  QPushButton* m_ok = nullptr;
  QString m_chosen;  // the file the save-file dialog chose (it asked about replacing it)
};

// The file name with ".mp4" appended unless it ends so already (in any case).
QString WithMp4Suffix(const QString& name);

}  // namespace trackette
