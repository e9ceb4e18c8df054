/*
 * Lets the user mark in and out times on the playing recording and export a clip of a group-list
 * row on a worker thread. The marks are times of delivered frames and are shown in the position
 * slider's tool-tip. The group list's context menu opens the clip dialog, which starts with the
 * row's recordings or the valid marks. Start resets the counters and flags the worker shares with
 * the GUI and launches the thread. A timer then drives Poll, which updates the progress dialog
 * until the worker sets m_finished and Finish joins it and reports.
 */
#include "ui/main_window_clip.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <cmath>
#include <filesystem>
#include <memory>

extern "C" {
#include <libavutil/log.h>
}

#include "engine/media_play_ctrl.h"
#include "present/display_rects.h"
#include "ui/clip/clip_span_check.h"
#include "ui/clip/clip_texts.h"
#include "ui/command_availability.h"
#include "ui/grid/grid_items.h"
#include "ui/grid/grid_widgets.h"
#include "ui/grid/recording_browser.h"
#include "ui/main_window.h"
#include "ui/main_window_jobs.h"
#include "ui/panels/bitmap_slider.h"
#include "ui/texts/ui_strings.h"

namespace trackette {
namespace {

// The progress dialog is refreshed ten times a second while a clip is written.
constexpr int kPollMs = 100;

// The seconds are rounded to whole milliseconds and shown in local time, e.g. 1.0005 becomes 1001
// ms and shows ".001".
QString MarkTimeText(double t) {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(t * 1000)))
      .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// The folder a clip goes to at first: the backup folder when it exists, else the user's videos.
QString ClipFolder(const std::string& backup_folder) {
  // With an error_code, a path that cannot be checked counts as no folder instead of throwing.
  std::error_code ec;
  if (!backup_folder.empty() && std::filesystem::is_directory(backup_folder, ec))
    return QString::fromStdString(backup_folder);
  const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  // The home folder is the last resort when the system names no videos folder or it does not
  // exist.
  return !videos.isEmpty() && QDir(videos).exists() ? videos : QDir::homePath();
}

}  // namespace

// The window's group list must already exist, since it is used here; the custom policy makes a
// right-click emit customContextMenuRequested.
MainWindowClip::MainWindowClip(ZADIZEZIri* window) : QObject(window), m_w(window) {
  m_poll.setInterval(kPollMs);
  connect(&m_poll, &QTimer::timeout, this, &MainWindowClip::Poll);
  CGroupList* list = m_w->m_group_list;
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list, &QWidget::customContextMenuRequested, this, &MainWindowClip::ShowGroupMenu);
}

MainWindowClip::~MainWindowClip() {
  CancelAndJoin();
}

// --- Marks ---

bool MainWindowClip::MarkIn() {
  // A mark needs a current recording and a frame already delivered from it.
  MediaPlayCtrl* player = m_w->m_player;
  if (player == nullptr || player->CurrentIndex() < 0 || player->LastDeliveredFrame() < 0)
    return false;
  m_in = FrameTime(player->Entries(), player->CurrentIndex(),
                   static_cast<uint32_t>(player->LastDeliveredFrame()));
  ShowMarks();
  return true;
}

// Neither mark is checked against the other here; SetupForRow uses them only when ClipSpanProblem
// finds no problem with the pair.
bool MainWindowClip::MarkOut() {
  MediaPlayCtrl* player = m_w->m_player;
  if (player == nullptr || player->CurrentIndex() < 0 || player->LastDeliveredFrame() < 0)
    return false;
  // The shown frame is the clip's last: the span ends where the frame after it starts.
  m_out = FrameTime(player->Entries(), player->CurrentIndex(),
                    static_cast<uint32_t>(player->LastDeliveredFrame()) + 1);
  ShowMarks();
  return true;
}

// With both marks gone, ShowMarks leaves the slider's tool-tip empty.
void MainWindowClip::ClearMarks() {
  m_in.reset();
  m_out.reset();
  ShowMarks();
}

// Each set mark gets one line, so a lone out mark shows only its line.
void MainWindowClip::ShowMarks() {
  QStringList lines;
  if (m_in) lines << QStringLiteral("%1: %2").arg(LoadUiString(kTextMarkIn), MarkTimeText(*m_in));
  if (m_out)
    lines << QStringLiteral("%1: %2").arg(LoadUiString(kTextMarkOut), MarkTimeText(*m_out));
  if (BitmapSlider* slider = m_w->PositionSlider())
    slider->setToolTip(lines.join(QLatin1Char('\n')));
}

// --- The dialog ---

ClipDialogSetup MainWindowClip::SetupForRow(int row) const {
  // A missing player or a row outside the built groups yields the default setup.
  ClipDialogSetup setup;
  MediaPlayCtrl* player = m_w->m_player;
  const std::vector<GroupRow>& groups = m_w->m_browser->Build().groups;
  if (player == nullptr || row < 0 || static_cast<size_t>(row) >= groups.size()) return setup;
  const std::vector<KVFileInfo>& list = player->Entries();
  const GroupRow& group = groups[static_cast<size_t>(row)];
  // The span covers the group's recordings unless both marks are set and ClipSpanProblem returns 0
  // for them.
  setup.span = RecordingsSpan(list, group.first, group.count);
  if (m_in && m_out && ClipSpanProblem(list, {*m_in, *m_out}) == 0) setup.span = {*m_in, *m_out};
  // The camera layout is judged from the group's first recording; when no reader or format is
  // available, two_cameras keeps its default.
  if (std::unique_ptr<MediaDecoderInstance> reader = player->OpenReader(group.first)) {
    if (const VideoFormat* format = reader->GetVideoFormat())
      setup.two_cameras =
          IsTwoCameraPicture(static_cast<int>(format->width), static_cast<int>(format->height));
  }
  // The name uses the whole second at the span's start, e.g. a start of 12.9 s is named from
  // second 12.
  const std::string name =
      FormatLocalTime(static_cast<int64_t>(std::floor(setup.span.from)), "G%Y-%m-%d-%H-%M-%S");
  setup.file = QDir(ClipFolder(m_w->m_backup_folder))
                   .filePath(QString::fromStdString(name) + QStringLiteral(".mp4"));
  return setup;
}

// The save_file option replaces the system dialog, and parent and start are then not used.
QString MainWindowClip::ChooseFile(QWidget* parent, const QString& start) const {
  const QString filter = QStringLiteral("MP4 (*.mp4)");
  if (m_w->m_options.save_file) return m_w->m_options.save_file(filter);
  return QFileDialog::getSaveFileName(parent, LoadUiString(kTextClipTitle), start, filter);
}

// A right-click away from any item gives row -1, which leaves the menu's action disabled; the menu
// deletes itself when it closes.
void MainWindowClip::ShowGroupMenu(const QPoint& at) {
  CGroupList* list = m_w->m_group_list;
  QTreeWidgetItem* item = list->itemAt(at);
  const int row = item != nullptr ? list->indexOfTopLevelItem(item) : -1;
  auto* menu = new QMenu(list);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* action = menu->addAction(LoadUiString(kTextExportClip));
  const bool busy = Running() || (m_w->m_jobs != nullptr && m_w->m_jobs->JobRunning());
  action->setEnabled(row >= 0 && !busy && CommandBuilt(kMenuExportClip));
  // The export starts once the menu has closed.
  connect(action, &QAction::triggered, this,
          [this, row] { QTimer::singleShot(0, this, [this, row] { ExportClipOfRow(row); }); });
  menu->popup(list->viewport()->mapToGlobal(at));
}

// Returns false when an export or a card job is running, when there are no entries or no such row,
// or when the dialog is not accepted.
bool MainWindowClip::ExportClipOfRow(int row) {
  if (Running() || m_w->m_player == nullptr) return false;
  if (m_w->m_jobs != nullptr && m_w->m_jobs->JobRunning()) return false;
  const std::vector<KVFileInfo>& list = m_w->m_player->Entries();
  if (list.empty() || row < 0 || static_cast<size_t>(row) >= m_w->m_browser->Build().groups.size())
    return false;
  // Playback is paused for the dialog and the export and resumed afterwards only if it was playing
  // before.
  m_was_playing = m_w->m_paused == 0;
  if (m_was_playing) m_w->TogglePlay();
  ClipDialogSetup setup = SetupForRow(row);
  CClipDlg* dialog_ptr = nullptr;
  // dialog_ptr is filled in after the dialog is constructed, so the file chooser gets the dialog
  // as its parent; the lambda refers to this function's locals and is usable only while the dialog
  // runs here.
  setup.choose_file = [this, &dialog_ptr](const QString& start) {
    return ChooseFile(dialog_ptr, start);
  };
  setup.confirm_overwrite = [this](const QString&) {
    return m_w->ShowBox(BoxIcon::kQuestion, m_w->windowTitle(), LoadUiString(kTextSureToOverwrite),
                        true);
  };
  CClipDlg dialog(list, std::move(setup), m_w);
  dialog_ptr = &dialog;
  if (m_w->m_options.clip_dialog) {
    m_w->m_options.clip_dialog(dialog);
  } else {
    dialog.exec();
  }
  // A rejected dialog resumes playback only if it is still paused.
  if (dialog.result() != QDialog::Accepted) {
    if (m_was_playing && m_w->m_paused != 0) m_w->TogglePlay();
    return false;
  }
  Start(dialog.Request());
  return true;
}

// --- The export ---

void MainWindowClip::Start(const ClipRequest& request) {
  // All shared state is reset before the thread starts, so Poll never sees a previous export's
  // counters or finished flag.
  m_request = request;
  m_result = ClipResult{};
  m_written = false;
  m_cancel = false;
  m_finished = false;
  m_done = 0;
  m_total = 0;

  m_progress = new QProgressDialog(m_w);
  m_progress->setWindowTitle(LoadUiString(kTextClipTitle));
  m_progress->setWindowModality(Qt::ApplicationModal);
  m_progress->setCancelButtonText(LoadUiString(kTextCancel));
  m_progress->setAutoClose(false);
  m_progress->setAutoReset(false);
  m_progress->setMinimumDuration(0);
  m_progress->setMinimumWidth(360);
  // A 0..0 range shows a busy bar until the worker reports a total.
  m_progress->setRange(0, 0);
  m_progress->setLabelText(LoadUiString(kTextClipProgress).arg(0).arg(0));
  connect(m_progress, &QProgressDialog::canceled, this, [this] { m_cancel = true; });
  m_progress->show();

  // The encoder's statistics stay out of the program's output; the codec libraries' errors remain.
  av_log_set_level(AV_LOG_ERROR);
  MediaPlayCtrl* player = m_w->m_player;
  // The progress callback publishes the counts and returns false once cancel is set, which asks
  // ExportClip to stop; m_finished is written last.
  m_worker = std::thread([this, player] {
    ClipResult result;
    const ClipProgress progress = [this](uint32_t done, uint32_t total) {
      m_total = total;
      m_done = done;
      if (m_frame_hook) m_frame_hook(done);
      return !m_cancel.load();
    };
    const bool written = ExportClip(*player, m_request, progress, &result);
    m_result = std::move(result);
    m_written = written;
    m_finished = true;
  });
  m_poll.start();
}

void MainWindowClip::Poll() {
  if (m_progress != nullptr) {
    const uint32_t done = m_done.load();
    const uint32_t total = m_total.load();
    if (total > 0) {
      m_progress->setRange(0, static_cast<int>(total));
      m_progress->setValue(static_cast<int>(done));
    }
    m_progress->setLabelText(LoadUiString(kTextClipProgress).arg(done).arg(total));
  }
  if (m_finished.load()) Finish();
}

// The timer stops before the dialog is deleted, so Poll cannot reach a deleted dialog.
void MainWindowClip::CloseProgress() {
  m_poll.stop();
  if (m_progress != nullptr) {
    delete m_progress;
    m_progress = nullptr;
  }
}

// Joining first makes the worker's m_result and m_written complete before they are read; a
// cancelled export that wrote nothing shows no box.
void MainWindowClip::Finish() {
  if (m_worker.joinable()) m_worker.join();
  CloseProgress();
  if (m_was_playing && m_w->m_paused != 0) m_w->TogglePlay();
  const QString file = QString::fromStdString(m_request.out.string());
  if (m_written) {
    const QString folder = QFileInfo(file).absolutePath();
    // Confirming the box opens the clip's folder.
    if (m_w->ShowBox(BoxIcon::kInformation, m_w->windowTitle(),
                     LoadUiString(kTextClipWritten).arg(file), true)) {
      if (m_w->m_options.open_folder) {
        m_w->m_options.open_folder(folder);
      } else {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
      }
    }
  } else if (!m_cancel.load()) {
    m_w->ShowBox(BoxIcon::kError, m_w->windowTitle(),
                 LoadUiString(kTextClipFailed).arg(QString::fromStdString(m_result.error)));
  }
  emit ExportEnded(m_written);
}

// Used on destruction: cancel makes the callback stop the export, and neither playback nor
// ExportEnded follows.
void MainWindowClip::CancelAndJoin() {
  if (!m_worker.joinable()) return;
  m_cancel = true;
  m_worker.join();
  CloseProgress();
}

}  // namespace trackette
