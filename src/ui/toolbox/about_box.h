// CAboutDlg: the About box. It names the program, its version and the day it was built.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace trackette {

// "Trackette Version 0.1 Release" with the version of the build.
QString AboutVersionLine();
// "Release date 2026/12/14" with the day of the build.
QString AboutDateLine();

class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

  QLabel* VersionLabel() const { return m_version; }
  QLabel* DateLabel() const { return m_date; }
  QPushButton* OkButton() const { return m_ok; }

 private:
  QLabel* m_version = nullptr;
  QLabel* m_date = nullptr;
  QPushButton* m_ok = nullptr;
};

}  // namespace trackette
