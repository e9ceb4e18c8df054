/*
 * Runs the window's group jobs (backup, repair, KML, delete and unlock) and the snapshot command.
 * A command pauses playback, may make sure a backup folder is set, and takes the checked group
 * rows, or falls back to the backup dialog when none qualify; the resulting JobRecords go to
 * StartGroupJob, which locks controls, shows progress and launches the job through the facade
 * after a short single-shot delay. The job then reports through HandleMessage: progress messages
 * advance the bar, and finish or failure lead to EndOfJob or JobFailed, which close the job,
 * restore the controls and reload the list after delete, unlock or repair. The flags m_delete,
 * m_unlock, m_repair and m_kml record which command started the job until it ends, and
 * m_job_running keeps new jobs out.
 */
#include "ui/main_window_jobs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QProgressBar>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <iterator>

#include "common/message_sink.h"
#include "common/trace.h"
#include "engine/kv.h"
#include "engine/media_play_ctrl.h"
#include "jobs/job_records.h"
#include "jobs/source_box_ctx.h"
#include "ui/backup/backup_dialog.h"
#include "ui/grid/grid_widgets.h"
#include "ui/grid/recording_browser.h"
#include "ui/main_window.h"
#include "ui/skin/button_table.h"
#include "ui/source/source_opener.h"
#include "ui/texts/ui_strings.h"

namespace trackette {
namespace {

// The wait between StartGroupJob showing progress and LaunchJob; during it StopJob can cancel
// without any job having started.
constexpr int kStartDelayMs = 500;
constexpr uint32_t kTextOpenOutputFolder = 510;
constexpr uint32_t kTextFolderTooLong = 511;
constexpr uint32_t kTextRecordingsSkipped = 512;
constexpr uint32_t kTextJobNotStarted = 513;
constexpr uint32_t kTextProgressLeft = 514;

// True when a file of the folder starts with "<base>-" and ends in ".avi" or ".avi.part" (the
// outputs of an earlier backup of that name).
bool BackupNameInUse(const std::filesystem::path& base) {
  // A directory that cannot be read sets ec and yields no entries, so the name counts as free. For
  // base "/out/trip" the prefix is "trip-": "trip-1.avi" and "trip-3.avi.part" match, but
  // "trip.avi" and "trip_2-1.avi" do not.
  std::error_code ec;
  const std::string prefix = base.filename().string() + "-";
  for (const auto& e : std::filesystem::directory_iterator(base.parent_path(), ec)) {
    const std::string file = e.path().filename().string();
    if (file.rfind(prefix, 0) != 0) continue;
    if (file.ends_with(".avi") || file.ends_with(".avi.part")) return true;
  }
  return false;
}

// A backup never replaces the files of an earlier one: a base name in use becomes "<base>_2",
// "<base>_3", ... (a record whose new name would not fit keeps its name and fails honestly).
void AvoidEarlierBackups(std::vector<JobRecord>* records) {
  // Names given to earlier records in this call are held here, so two records with the same base
  // in one job also get different names.
  std::vector<std::string> taken;
  for (JobRecord& record : *records) {
    const std::string base = JobOutputPath(record);
    std::string name = base;
    // The suffix counts up from 2 until a name is neither taken nor on disk: if "x" and "x_2" are
    // both in use, the record becomes "x_3".
    for (int n = 2; std::find(taken.begin(), taken.end(), name) != taken.end() ||
                    BackupNameInUse(std::filesystem::path(name));
         ++n)
      name = base + "_" + std::to_string(n);
    taken.push_back(name);
    // The chosen name is recorded as taken even when the record keeps its old one. The fit is
    // checked with the "-99.avi.part" ending appended.
    if (name == base || !JobPathFits(name + "-99.avi.part")) continue;
    const std::u16string path = QString::fromStdString(name).toStdU16String();
    // The buffer is zeroed before the copy, so everything after the new name is zero.
    std::fill(std::begin(record.output_path), std::end(record.output_path), u'\0');
    std::copy(path.begin(), path.end(), record.output_path);
  }
}

// Delete, unlock and repair jobs get a fixed set of disabled controls in StartGroupJob instead of
// the kStateJob button state.
bool CardWriteKind(int32_t kind) {
  return kind == AVI_EVENT_DELETE_BY_GROUP || kind == AVI_EVENT_UNLOCK_BY_GROUP ||
         kind == AVI_EVENT_REPAIR_BY_GROUP;
}

}  // namespace

// The timer fires once per start, and its timeout is what launches a prepared job.
MainWindowJobs::MainWindowJobs(ZADIZEZIri* window) : QObject(window), m_w(window) {
  m_start_timer.setSingleShot(true);
  connect(&m_start_timer, &QTimer::timeout, this, &MainWindowJobs::LaunchJob);
}

// --- Boxes ---

bool MainWindowJobs::AskBox(uint32_t text_id) {
  // Returns ShowBox's answer to a question box; the callers start a job only on true.
  return m_w->ShowBox(BoxIcon::kQuestion, LoadUiString(147), LoadUiString(text_id), true);
}

void MainWindowJobs::WarnBox(uint32_t text_id) {
  m_w->ShowBox(BoxIcon::kWarning, LoadUiString(147), LoadUiString(text_id));
}

void MainWindowJobs::InfoBox(const QString& text) {
  m_w->ShowBox(BoxIcon::kInformation, m_w->windowTitle(), text);
}

// --- Play state ---

void MainWindowJobs::PauseIfPlaying() {
  // Pausing goes through TogglePlay, so it also resets the speed step, as any pause there does.
  if (m_w->m_paused == 0) m_w->TogglePlay();
}

// Resumes only when playback ran before and is still paused, so a pause the user kept is not
// undone.
void MainWindowJobs::ResumeIf(bool was_playing) {
  if (was_playing && m_w->m_paused != 0) m_w->TogglePlay();
}

// --- Folder ---

bool MainWindowJobs::ChooseFolder() {
  const QString title = LoadUiString(335);
  const QString start = QString::fromStdString(m_w->m_settings.Read("FolderPath", "Path", ""));
  // A chooser set in the options replaces the system folder dialog.
  const QString chosen = m_w->m_options.choose_folder
                             ? m_w->m_options.choose_folder(title, start)
                             : QFileDialog::getExistingDirectory(m_w, title, start);
  // An empty answer means cancelled; PrepareFolder reads m_folder_chosen to end the command.
  if (chosen.isEmpty()) {
    m_folder_chosen = false;
    return false;
  }
  m_folder_chosen = true;
  std::string path = chosen.toStdString();
  // A trailing slash is added so file names can be appended directly.
  if (path.back() != '/') path.push_back('/');
  // When the path cannot be saved, the warning is shown but true is returned, and m_backup_folder
  // keeps its old value.
  if (!m_w->m_settings.Write("FolderPath", "Path", path)) {
    WarnBox(310);
    return true;
  }
  m_w->m_backup_folder = path;
  // The new folder is checked through GetFolderPath, unless this call came from there;
  // m_in_folder_path stops the two from calling each other without end.
  if (!m_in_folder_path) GetFolderPath();
  return true;
}

bool MainWindowJobs::GetFolderPath() {
  // Nothing can be checked without a settings store, so a warning is shown and false returned.
  if (!m_w->m_settings.Exists()) {
    WarnBox(328);
    Trace("Get_FolderPath() failure GetFileAttributes(APPath) == -1\n");
    return false;
  }
  std::string path = m_w->m_settings.Read("FolderPath", "Path", "");
  std::error_code ec;
  // A missing or non-directory path gets one chance: the chooser runs once, and the path is read
  // and checked again.
  if (path.empty() || !std::filesystem::is_directory(path, ec)) {
    m_w->ShowBox(BoxIcon::kInformation, LoadUiString(147), LoadUiString(326));
    m_in_folder_path = true;
    ChooseFolder();
    m_in_folder_path = false;
    path = m_w->m_settings.Read("FolderPath", "Path", "");
    if (path.empty() || !std::filesystem::is_directory(path, ec)) {
      WarnBox(327);
      return false;
    }
  }
  // The path is written back and becomes m_backup_folder only after it has passed the directory
  // check.
  if (!m_w->m_settings.Write("FolderPath", "Path", path)) {
    WarnBox(310);
    return false;
  }
  m_w->m_backup_folder = path;
  return true;
}

// Pauses, runs the folder chooser and makes sure a backup folder is usable; false when the
// command ends here.
bool MainWindowJobs::PrepareFolder(bool* paused_here) {
  *paused_here = m_w->m_paused == 0;
  PauseIfPlaying();
  ChooseFolder();
  // A cancelled chooser re-enables the window and ends the command without resuming playback.
  if (!m_folder_chosen) {
    m_w->setEnabled(true);
    m_w->update();
    return false;
  }
  // GetFolderPath runs only when no folder is known yet; its failure resumes playback.
  if (m_w->m_backup_folder.empty() && !GetFolderPath()) {
    ResumeIf(*paused_here);
    m_w->setEnabled(true);
    return false;
  }
  return true;
}

// --- Group commands ---

bool MainWindowJobs::FilterCheckedRows(bool keep_damaged) {
  CGroupList* list = m_w->m_group_list;
  const QString damaged = LoadUiString(175);
  bool any = false;
  for (int row : list->CheckedRows()) {
    const bool is_damaged = list->topLevelItem(row)->text(0).contains(damaged);
    if (is_damaged != keep_damaged) {
      list->SetRowChecked(row, false);
    } else {
      any = true;
    }
  }
  return any;
}

void MainWindowJobs::Save() {
  if (m_job_running || !m_w->SourceOpen()) return;
  RunSave();
}

// The window stays disabled while the folder is chosen; repair mode needs no folder. When no
// checked row qualifies, the backup dialog chooses the recordings instead.
void MainWindowJobs::RunSave() {
  m_w->setEnabled(false);
  if (!m_repair_mode) {
    bool paused_here = false;
    if (!PrepareFolder(&paused_here)) return;
  }
  m_w->setEnabled(true);
  if (!FilterCheckedRows(m_repair_mode)) {
    RunBackupDialog(m_repair_mode ? BackupMode::kRepair : BackupMode::kBackup);
    return;
  }
  if (m_repair_mode) {
    m_repair = true;
    double seconds = 0;
    StartGroupJob(AVI_EVENT_REPAIR_BY_GROUP, RepairRecordsOfCheckedGroups(&seconds), seconds);
    return;
  }
  double seconds = 0;
  const std::u16string folder = QString::fromStdString(m_w->m_backup_folder).toStdU16String();
  StartGroupJob(AVI_EVENT_RECORD_BY_GROUP, m_w->m_browser->CheckedJobRecords(folder, &seconds),
                seconds);
}

// The repair takes recordings one by one: one record per damaged recording of the checked groups.
std::vector<JobRecord> MainWindowJobs::RepairRecordsOfCheckedGroups(double* seconds) const {
  // The recordings of a group lie together in build.items, starting at GroupFirstRecording: a
  // group starting at 10 with count 3 covers items 10, 11 and 12. Each one marked damaged becomes
  // a record of one recording, and its duration is added to seconds.
  const GridBuild& build = m_w->m_browser->Build();
  std::vector<JobRecord> records;
  *seconds = 0;
  for (int row : m_w->m_group_list->CheckedRows()) {
    const int first = GroupFirstRecording(build.items, row);
    // Rows without a first recording or beyond the group list are skipped.
    if (first < 0 || static_cast<size_t>(row) >= build.groups.size()) continue;
    for (int i = first; i < first + build.groups[static_cast<size_t>(row)].count; ++i) {
      const GridItem& item = build.items[static_cast<size_t>(i)];
      if (item.damaged != 1) continue;
      JobRecord record{};
      record.ordinal = item.slot;
      record.first = i;
      record.count = 1;
      record.output_path[0] = u'R';  // a repair writes no file; the job wants a name
      records.push_back(record);
      *seconds += item.duration;
    }
  }
  return records;
}

void MainWindowJobs::Repair() {
  if (m_job_running || !m_w->SourceOpen()) return;
  PauseIfPlaying();
  // Repair mode is on only for this RunSave call, which uses it to skip the folder step and to
  // keep only damaged rows.
  m_repair_mode = true;
  RunSave();
  m_repair_mode = false;
}

void MainWindowJobs::Kml() {
  if (m_job_running || !m_w->SourceOpen()) return;
  m_w->setEnabled(false);
  bool paused_here = false;
  if (!PrepareFolder(&paused_here)) return;
  m_w->setEnabled(true);
  if (!FilterCheckedRows(false)) {
    m_kml = true;
    RunBackupDialog(BackupMode::kKml);
    return;
  }
  double seconds = 0;
  const std::u16string folder = QString::fromStdString(m_w->m_backup_folder).toStdU16String();
  StartGroupJob(AVI_EVENT_KML_BY_GROUP, m_w->m_browser->CheckedJobRecords(folder, &seconds),
                seconds);
}

void MainWindowJobs::Delete() {
  if (m_job_running) return;
  PauseIfPlaying();
  CRecordingBrowser* browser = m_w->m_browser.get();
  const std::vector<int> checked = m_w->m_group_list->CheckedRows();
  // m_remembered becomes the current recording's index minus the checked recordings before it, so
  // it points to the same recording once they are gone. With the current one at 7 and checked
  // recordings 2, 3 and 9, it is 5.
  if (m_w->SourceOpen() && browser->CurrentRow() >= 1) {
    const int current = browser->CurrentRow() - 1;
    int before = 0;
    const GridBuild& build = browser->Build();
    for (int row : checked) {
      const int first = GroupFirstRecording(build.items, row);
      if (first < 0 || static_cast<size_t>(row) >= build.groups.size()) continue;
      const int count = build.groups[static_cast<size_t>(row)].count;
      for (int i = first; i < first + count; ++i)
        if (i < current) ++before;
    }
    m_remembered = current - before;
  }
  // With rows checked, the job starts after one confirmation; a refusal unchecks all rows and
  // clears the delete flag.
  if (!checked.empty()) {
    m_delete = true;
    if (AskBox(351)) {
      double seconds = 0;
      StartGroupJob(AVI_EVENT_DELETE_BY_GROUP,
                    browser->CheckedJobRecords(
                        QString::fromStdString(m_w->m_backup_folder).toStdU16String(), &seconds),
                    seconds);
    } else {
      m_delete = false;
      m_w->m_group_list->UncheckAll();
    }
    return;
  }
  // With nothing checked, a locked current group needs an extra confirmation before the backup
  // dialog opens.
  const int group = browser->CurrentListRow();
  const std::vector<GroupRow>& groups = browser->Build().groups;
  const bool locked = group >= 0 && static_cast<size_t>(group) < groups.size() &&
                      groups[static_cast<size_t>(group)].locked;
  if (locked && !AskBox(354)) return;
  m_delete = true;
  RunBackupDialog(BackupMode::kDelete);
}

void MainWindowJobs::Unlock() {
  if (m_job_running) return;
  PauseIfPlaying();
  // Checked rows are unlocked after confirmation, or all rows are unchecked on refusal; with none
  // checked, the backup dialog chooses the recordings.
  if (!m_w->m_group_list->CheckedRows().empty()) {
    m_unlock = true;
    if (AskBox(352)) {
      double seconds = 0;
      StartGroupJob(AVI_EVENT_UNLOCK_BY_GROUP,
                    m_w->m_browser->CheckedJobRecords(
                        QString::fromStdString(m_w->m_backup_folder).toStdU16String(), &seconds),
                    seconds);
    } else {
      m_unlock = false;
      m_w->m_group_list->UncheckAll();
    }
    return;
  }
  m_unlock = true;
  RunBackupDialog(BackupMode::kUnlock);
}

void MainWindowJobs::ClearFlags() {
  m_delete = false;
  m_unlock = false;
  m_repair = false;
  m_kml = false;
}

void MainWindowJobs::RunBackupDialog(BackupMode mode) {
  CRecordingBrowser* browser = m_w->m_browser.get();
  const int group = browser->CurrentListRow();
  // Every mode except repair needs a current group row, or it warns and clears the flags.
  if (group < 0 && mode != BackupMode::kRepair) {
    WarnBox(303);
    m_delete = m_unlock = m_kml = false;
    return;
  }
  CBackUpDlg dialog(mode, browser->Build().items, group,
                    QString::fromStdString(m_w->m_backup_folder).toStdU16String(), m_remembered,
                    m_w);
  // The dialog can be run by a function in the options instead of being shown.
  if (m_w->m_options.backup_dialog) {
    m_w->m_options.backup_dialog(dialog);
  } else {
    dialog.exec();
  }
  // When no job was requested, a warning is shown only for a folder path that is too long, and the
  // flags are cleared; m_repair was not set yet, so it needs no clearing.
  if (!dialog.JobRequested()) {
    if (dialog.Request().path_too_long) WarnBox(kTextFolderTooLong);
    m_delete = m_unlock = m_kml = false;
    return;
  }
  const BackupRequest& request = dialog.Request();
  // The dialog's index replaces m_remembered, and the reload after the job uses it.
  m_remembered = request.remembered_index;
  if (mode == BackupMode::kRepair) m_repair = true;
  StartGroupJob(JobKindOfMode(mode), request.records, request.total_seconds);
}

// --- Running a job ---

void MainWindowJobs::StartGroupJob(int32_t kind, std::vector<JobRecord> records, double seconds) {
  // With no records nothing starts: the flags are cleared and controls stay as they are.
  if (records.empty()) {
    ClearFlags();
    return;
  }
  m_job_running = true;
  m_kind = kind;
  m_notice_shown = false;
  m_records = std::move(records);
  // Only backups are renamed away from earlier outputs; the other kinds write no files under those
  // names.
  if (kind == AVI_EVENT_RECORD_BY_GROUP) AvoidEarlierBackups(&m_records);
  // The recordings as the person saw them listed: the job acts on exactly those.
  m_identities.clear();
  // Identities are taken only for a card source with a player, and never for KML.
  if (m_w->m_source_kind == kSourceKindCard && kind != AVI_EVENT_KML_BY_GROUP &&
      m_w->m_player != nullptr)
    m_identities = IdentitiesOfRecords(m_w->m_player->Entries(), m_records);
  // The folder is copied now, so OfferOutputFolder offers the folder this job wrote to.
  m_output_folder = m_w->m_backup_folder;
  m_progress_step = ProgressStepOf(kind, m_records, seconds);
  m_progress_position = 0;
  ShowProgress();
  m_w->m_progress->show();
  kv::CloseJob(m_w->m_facade);
  // The checked rows are cleared once their records have been taken.
  m_w->m_group_list->UncheckAll();
  if (CardWriteKind(kind)) {
    for (int32_t id : {kIdOpen, kIdPlayPause, kIdSnapshot, kIdSave, kIdSlow, kIdFast, kIdToolBox})
      m_w->EnableControl(id, false);
    m_w->m_grid_area->setEnabled(false);
    m_w->m_list_area->setEnabled(false);
  } else {
    m_w->SetButtonState(kStateJob);
  }
  // The job itself starts only when the timer fires; see kStartDelayMs.
  m_start_timer.start(kStartDelayMs);
}

void MainWindowJobs::LaunchJob() {
  // Backup and KML jobs pass channel 3 to StartJob, and every other kind passes 0.
  const int32_t channel =
      m_kind == AVI_EVENT_RECORD_BY_GROUP || m_kind == AVI_EVENT_KML_BY_GROUP ? 3 : 0;
  KVCtrl* facade = m_w->m_facade;
  facade->JobContext().SetReplaceOutputs(false);
  // The clock starts just before the job, so RemainingText measures the job alone.
  m_clock.start();
  const int32_t started = facade->StartJob(m_records.data(), static_cast<int32_t>(m_records.size()),
                                           m_kind, channel, m_identities);
  // A nonzero result means the job started. Otherwise the refusal and the skipped recordings are
  // listed, the controls restored and JobEnded emitted.
  if (started != 0) return;
  const CSourceBoxCtx& ctx = facade->JobContext();
  QString why = QString::fromStdString(ctx.StartRefusal());
  for (const SkippedRecording& s : ctx.SkippedRecordings())
    why += QStringLiteral("\n%1: %2")
               .arg(QString::fromStdString(s.identity.name), QString::fromStdString(s.reason));
  Trace("MainWindowJobs: the job could not start\n");
  m_w->ShowBox(BoxIcon::kWarning, LoadUiString(147), LoadUiString(kTextJobNotStarted).arg(why));
  ClearFlags();
  RestoreControls();
  emit JobEnded();
}

void MainWindowJobs::StopJob() {
  // While the start delay runs no job exists yet: the timer is stopped and the window reset
  // directly.
  if (m_start_timer.isActive()) {
    m_start_timer.stop();
    ClearFlags();
    RestoreControls();
    emit JobEnded();
    return;
  }
  // Without waiting: the job may be waiting for the window to take a message.
  m_w->m_facade->JobContext().RequestStop();
}

// Undoes everything StartGroupJob disabled, whichever path it took, returns the buttons to
// kStateCard, hides and resets the bar, and allows new jobs.
void MainWindowJobs::RestoreControls() {
  m_progress_position = 0;
  m_w->SetButtonState(kStateCard);
  m_w->EnableControl(kIdOpen, true);
  m_w->EnableControl(kIdToolBox, true);
  m_w->m_grid_area->setEnabled(true);
  m_w->m_list_area->setEnabled(true);
  m_w->m_group_list->setEnabled(true);
  m_w->m_grid->setEnabled(true);
  m_w->m_progress->hide();
  m_w->m_progress->setValue(0);
  m_w->m_progress->resetFormat();
  m_job_running = false;
}

// Extrapolates linearly from the time so far. At 25 percent after 30 s, 30 × 0.75 / 0.25 = 90 s,
// shown as "1:30". Nothing is shown up to 2 percent, from 100 percent on, or before the clock
// starts.
QString MainWindowJobs::RemainingText() const {
  const double done = m_progress_position / 100.0;
  if (done <= 0.02 || done >= 1.0 || !m_clock.isValid()) return QString();
  const double elapsed = static_cast<double>(m_clock.elapsed()) / 1000.0;
  const int left = static_cast<int>(elapsed * (1.0 - done) / done + 0.5);
  return QStringLiteral("%1:%2").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0'));
}

void MainWindowJobs::ShowProgress() {
  QProgressBar* bar = m_w->m_progress;
  // Positions above 100 leave the bar as it is.
  if (m_progress_position > 100) return;
  bar->setValue(static_cast<int>(m_progress_position));
  const QString left = RemainingText();
  if (left.isEmpty()) {
    bar->resetFormat();
  } else {
    bar->setFormat(LoadUiString(kTextProgressLeft).arg(bar->value()).arg(left));
  }
}

void MainWindowJobs::EndOfJob() {
  // The kind is kept from before the job is closed and the list reloaded, for the output-folder
  // offer at the end.
  const int32_t kind = m_kind;
  kv::CloseJob(m_w->m_facade);
  RestoreControls();
  // Set again right after RestoreControls, so new jobs stay refused until the reload below is
  // done.
  m_job_running = true;  // until the reload is done
  // After a KML job from a file or list source, the card-only commands are greyed again.
  if (m_kml && (m_w->m_source_kind == kSourceKindFile || m_w->m_source_kind == kSourceKindList)) {
    for (int32_t id : {kIdSave, kIdDelete, kIdUnlock, kIdRepair})
      m_w->EnableControl(id, false);
    m_kml = false;
  }
  if (m_delete || m_unlock || m_repair) {
    const bool after_delete = m_delete;
    ClearFlags();
    // The last file index is reset to -1 before the list is read again with the remembered
    // position.
    m_w->m_last_file_index = -1;
    m_w->m_opener->ReloadAfterJob(after_delete, m_remembered);
  }
  m_kml = false;
  m_job_running = false;
  emit JobEnded();
  // The output folder is offered only after backup and KML jobs, and only after JobEnded has been
  // emitted.
  if (kind == AVI_EVENT_RECORD_BY_GROUP || kind == AVI_EVENT_KML_BY_GROUP) OfferOutputFolder();
}

void MainWindowJobs::OfferOutputFolder() {
  // A backup that produced no files offers nothing; a KML job is offered its folder regardless.
  if (m_w->m_facade->JobContext().OutputFiles().empty() && m_kind == AVI_EVENT_RECORD_BY_GROUP)
    return;
  const QString folder = QString::fromStdString(m_output_folder);
  if (folder.isEmpty()) return;
  if (!m_w->ShowBox(BoxIcon::kInformation, m_w->windowTitle(),
                    LoadUiString(kTextOpenOutputFolder).arg(folder), true))
    return;
  if (m_w->m_options.open_folder) {
    m_w->m_options.open_folder(folder);
  } else {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
  }
}

void MainWindowJobs::JobFailed() {
  const std::vector<SkippedRecording>& skipped = m_w->m_facade->JobContext().SkippedRecordings();
  // Skipped recordings are listed by name and reason; without any, a general box is shown unless a
  // notice box already appeared during this job.
  if (!skipped.empty()) {
    QString names;
    for (const SkippedRecording& s : skipped)
      names += QStringLiteral("\n%1: %2")
                   .arg(QString::fromStdString(s.identity.name), QString::fromStdString(s.reason));
    m_w->ShowBox(BoxIcon::kWarning, LoadUiString(147),
                 LoadUiString(kTextRecordingsSkipped).arg(skipped.size()) + names);
  } else if (!m_notice_shown) {
    m_w->ShowBox(BoxIcon::kNone, m_w->windowTitle(), LoadUiString(328));
  }
  kv::CloseJob(m_w->m_facade);
  RestoreControls();
  m_job_running = true;
  // A card job that failed part way may have changed the card: the list is read again.
  if (m_delete || m_unlock || m_repair) {
    const bool after_delete = m_delete;
    ClearFlags();
    m_w->m_opener->ReloadAfterJob(after_delete, m_remembered);
  }
  ClearFlags();
  m_job_running = false;
  emit JobEnded();
}

// Returns true for every job message it knows, even when nothing is done with it. Each progress
// message adds the step in percent: a step of 0.05 adds 5.
bool MainWindowJobs::HandleMessage(uint32_t msg, intptr_t lparam) {
  switch (msg) {
    case kMsgJobProgress:
      m_progress_position += 100.0 * m_progress_step;
      ShowProgress();
      return true;
    case kMsgJobFinished:
      if (m_job_running) EndOfJob();
      return true;
    case kMsgJobFailed:
      // Only a failure message whose lparam is -9 ends a running job here.
      if (lparam == -9 && m_job_running) JobFailed();
      return true;
    case kMsgRepairFinished:
      m_w->ShowBox(BoxIcon::kInformation, m_w->windowTitle(), LoadUiString(336));
      return true;
    case kMsgBackupStarted:
      return true;
    case kMsgNotice:
      m_notice_shown = true;
      // The lparam of a notice is the id of the text to show.
      InfoBox(LoadUiString(static_cast<uint32_t>(lparam)));
      return true;
    default:
      return false;
  }
}

// --- Snapshot ---

void MainWindowJobs::Snapshot() {
  if (m_job_running) return;
  // Playback state is saved before the pause, so it can be resumed after the dialog.
  const bool was_playing = m_w->m_paused == 0;
  PauseIfPlaying();
  m_w->setEnabled(false);
  const QString filter = QStringLiteral("Files(*.jpg)");
  const QString start = QString::fromStdString(m_w->m_backup_folder);
  QString name = m_w->m_options.save_file
                     ? m_w->m_options.save_file(filter)
                     : QFileDialog::getSaveFileName(m_w, QString(), start, filter);
  if (!name.isEmpty()) {
    // ".jpg" is added when it is not found at position 1 or later: "a" becomes "a.jpg", and
    // "trip.jpg" is kept.
    if (name.indexOf(QStringLiteral(".jpg"), 1) < 0) name += QStringLiteral(".jpg");
    std::error_code ec;
    const bool exists = std::filesystem::exists(name.toStdString(), ec);
    // An existing file is replaced only after the user confirms; a new name is written at once.
    if (!exists || AskBox(356)) kv::RequestSnapshot(0, 0, 255, name.toStdString());
  }
  ResumeIf(was_playing);
  m_w->setEnabled(true);
  kv::Repaint();
}

}  // namespace trackette
