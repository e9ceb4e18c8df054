/*
 * Builds and runs the clip dialog: two date-time editors seeded from the setup's span, a camera
 * choice, a display check box and an output file with a browse button. OK reads the editors back
 * and checks the span with ClipSpanProblem, showing any refusal inline. It asks about replacing an
 * existing file unless the save dialog already chose that file. Only then does it fill the
 * ClipRequest and accept. The save dialog and the overwrite question come from the setup's
 * callbacks.
 */
#include "ui/clip/clip_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "ui/clip/clip_texts.h"
#include "ui/texts/ui_strings.h"

namespace trackette {
namespace {

constexpr const char* kTimeFormat = "yyyy-MM-dd HH:mm:ss.zzz";

QDateTime ShownTime(double t) {
  // Rounds seconds to whole milliseconds, which is the editors' resolution: 100.0004 s is shown as
  // 100000 ms.
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(t * 1000)));
}

QString SpanEdgeText(double t) {
  // The list edges in the outside-list message are shown to the second.
  return ShownTime(t).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace

QString WithMp4Suffix(const QString& name) {
  // An empty name stays empty, so the OK check still sees no file. A name ending in ".MP4" is kept
  // as it is.
  if (name.isEmpty() || name.endsWith(QStringLiteral(".mp4"), Qt::CaseInsensitive)) return name;
  return name + QStringLiteral(".mp4");
}

CClipDlg::CClipDlg(const std::vector<KVFileInfo>& list, ClipDialogSetup setup, QWidget* parent)
    : QDialog(parent), m_list(list), m_setup(std::move(setup)) {
  setWindowTitle(LoadUiString(kTextClipTitle));
  auto make_time = [this](double t) {
    auto* edit = new QDateTimeEdit(ShownTime(t), this);
    edit->setDisplayFormat(QString::fromLatin1(kTimeFormat));
    edit->setCalendarPopup(false);
    return edit;
  };
  m_from = make_time(m_setup.span.from);
  m_to = make_time(m_setup.span.to);

  m_camera = new QComboBox(this);
  const QString channel = LoadUiString(kTextChannel);
  // Each item carries its ClipCamera value as item data, and OnOk reads that data back, so OnOk
  // does not depend on the order of the items.
  m_camera->addItem(QStringLiteral("%1 1+2").arg(channel), static_cast<int>(ClipCamera::kBoth));
  m_camera->addItem(QStringLiteral("%1 1").arg(channel), static_cast<int>(ClipCamera::kFirst));
  m_camera->addItem(QStringLiteral("%1 2").arg(channel), static_cast<int>(ClipCamera::kSecond));

  m_hud = new QCheckBox(LoadUiString(kTextClipHud), this);
  m_file = new QLineEdit(m_setup.file, this);
  m_file->setMinimumWidth(m_file->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 48);
  auto* browse = new QToolButton(this);
  browse->setText(QStringLiteral("…"));
  auto* file_row = new QHBoxLayout;
  file_row->addWidget(m_file, 1);
  file_row->addWidget(browse);

  auto* form = new QFormLayout;
  form->addRow(LoadUiString(kTextClipFrom), m_from);
  form->addRow(LoadUiString(kTextClipTo), m_to);
  form->addRow(channel, m_camera);
  form->addRow(QString(), m_hud);
  form->addRow(LoadUiString(kTextClipSaveAs), file_row);
  // With one camera the row is hidden and OnOk always asks for kBoth.
  form->setRowVisible(m_camera, m_setup.two_cameras);

  m_error = new QLabel(this);
  m_error->setWordWrap(true);
  m_error->setStyleSheet(QStringLiteral("color: #c00000;"));
  m_error->hide();

  m_ok = new QPushButton(LoadUiString(kTextOk), this);
  m_ok->setDefault(true);
  auto* cancel = new QPushButton(LoadUiString(kTextCancel), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_ok);
  buttons->addWidget(cancel);

  auto* top = new QVBoxLayout(this);
  top->addLayout(form);
  top->addWidget(m_error);
  top->addLayout(buttons);

  connect(browse, &QToolButton::clicked, this, &CClipDlg::OnBrowse);
  connect(m_ok, &QPushButton::clicked, this, &CClipDlg::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // OK is enabled only while the file field holds non-blank text.
  connect(m_file, &QLineEdit::textChanged, this,
          [this](const QString& text) { m_ok->setEnabled(!text.trimmed().isEmpty()); });
  // textChanged does not fire for the text given at construction, so the starting state is set
  // here.
  m_ok->setEnabled(!m_setup.file.trimmed().isEmpty());
}

QString CClipDlg::ErrorText() const {
  // The label keeps its last text after it is hidden, so hidden counts as no error.
  return m_error->isHidden() ? QString() : m_error->text();
}

double CClipDlg::EditorTime(const QDateTimeEdit* edit, double given) const {
  const QDateTime shown = edit->dateTime();
  // While the editor still shows the rounded given time, the exact given value is returned. An
  // untouched editor therefore keeps 100.0004 rather than 100.0.
  if (shown == ShownTime(given)) return given;
  return static_cast<double>(shown.toMSecsSinceEpoch()) / 1000.0;
}

void CClipDlg::OnBrowse() {
  if (!m_setup.choose_file) return;
  const QString chosen = m_setup.choose_file(m_file->text());
  // An empty result means the save dialog was cancelled; the field is left unchanged.
  if (chosen.isEmpty()) return;
  // m_chosen marks this file as already confirmed by the save dialog, so OnOk does not ask about
  // it again.
  m_chosen = WithMp4Suffix(chosen);
  m_file->setText(m_chosen);
}

void CClipDlg::OnOk() {
  const TimeSpan span{EditorTime(m_from, m_setup.span.from), EditorTime(m_to, m_setup.span.to)};
  const uint32_t problem = ClipSpanProblem(m_list, span);
  if (problem != 0) {
    const TimeSpan whole = RecordingsSpan(m_list, 0, static_cast<int>(m_list.size()));
    QString text = LoadUiString(problem);
    // Only the outside-list text takes the list's first and last times as its %1 and %2.
    if (problem == kTextClipOutsideList)
      text = text.arg(SpanEdgeText(whole.from), SpanEdgeText(whole.to));
    m_error->setText(text);
    m_error->show();
    return;
  }
  m_error->hide();
  // The suffix is added here too, so the file checked for existence is the same file named in the
  // request.
  const QString file = WithMp4Suffix(m_file->text().trimmed());
  std::error_code ec;
  // The error_code form of exists does not throw on a path it cannot check. With no confirm
  // callback, an existing file is replaced. Declining the question leaves the dialog open.
  if (file != m_chosen && std::filesystem::exists(file.toStdString(), ec) &&
      m_setup.confirm_overwrite && !m_setup.confirm_overwrite(file))
    return;
  // The request starts from defaults before the fields are filled in.
  m_request = ClipRequest{};
  m_request.from = span.from;
  m_request.to = span.to;
  m_request.camera = m_setup.two_cameras ? static_cast<ClipCamera>(m_camera->currentData().toInt())
                                         : ClipCamera::kBoth;
  m_request.hud = m_hud->isChecked();
  m_request.out = file.toStdString();
  accept();
}

}  // namespace trackette
