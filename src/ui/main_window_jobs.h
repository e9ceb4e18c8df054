// The main window's card jobs: the group commands (Save, Repair, KML, Delete, Unlock), the backup
// dialog, the folder chooser, the job's progress and end messages, and the Snapshot command. The
// job runs on the job thread; the window only reacts to its messages.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <string>
#include <vector>

#include "jobs/job_types.h"
#include "ui/backup/backup_rows.h"

namespace trackette {

class ZADIZEZIri;

class MainWindowJobs : public QObject {
  Q_OBJECT

 public:
  explicit MainWindowJobs(ZADIZEZIri* window);

  // --- Commands ---
  void Save();
  void Repair();
  void Kml();
  void Delete();
  void Unlock();
  void Snapshot();
  // Stop during a job: the job is asked to end at its next checkpoint (a start still waiting is
  // called off); its end message puts the window back.
  void StopJob();

  // --- Folder ---
  // The folder browser titled with text 335; false when cancelled. A chosen folder is stored with
  // a trailing "/".
  bool ChooseFolder();
  // Makes sure a usable backup folder is stored; false (after telling why) when there is none.
  bool GetFolderPath();

  // Job messages (8025, 8026, 8032, 8033, 8044, 8046); false for any other message.
  bool HandleMessage(uint32_t msg, intptr_t lparam);

  // --- State ---
  bool JobRunning() const { return m_job_running; }
  bool StartPending() const { return m_start_timer.isActive(); }
  int32_t JobKind() const { return m_kind; }
  double ProgressPosition() const { return m_progress_position; }
  double ProgressStep() const { return m_progress_step; }
  bool DeleteFlag() const { return m_delete; }
  bool UnlockFlag() const { return m_unlock; }
  bool RepairFlag() const { return m_repair; }
  bool KmlFlag() const { return m_kml; }
  bool FolderChosen() const { return m_folder_chosen; }
  int RememberedIndex() const { return m_remembered; }
  // The records of the job under way (or last started).
  const std::vector<JobRecord>& Records() const { return m_records; }

 signals:
  // A job has ended (after its end or failure message was handled).
  void JobEnded();

 private:
  void RunSave();
  // Unchecks the rows whose text shows the damaged suffix (or, keeping damaged, those that do
  // not); true when a row stays checked.
  bool FilterCheckedRows(bool keep_damaged);
  bool PrepareFolder(bool* paused_here);
  void RunBackupDialog(BackupMode mode);
  void StartGroupJob(int32_t kind, std::vector<JobRecord> records, double seconds);
  void LaunchJob();
  void RestoreControls();
  void EndOfJob();
  void JobFailed();
  void ShowProgress();
  void PauseIfPlaying();
  void ResumeIf(bool was_playing);
  bool AskBox(uint32_t text_id);
  void WarnBox(uint32_t text_id);
  void InfoBox(const QString& text);
  std::vector<JobRecord> RepairRecordsOfCheckedGroups(double* seconds) const;
  void ClearFlags();
  void OfferOutputFolder();
  QString RemainingText() const;

  ZADIZEZIri* m_w;
  QTimer m_start_timer;
  QElapsedTimer m_clock;

  bool m_delete = false;
  bool m_unlock = false;
  bool m_repair = false;
  bool m_kml = false;
  bool m_repair_mode = false;
  bool m_folder_chosen = false;
  bool m_job_running = false;
  bool m_notice_shown = false;  // the job told the person why it failed
  bool m_in_folder_path = false;
  int32_t m_kind = AVI_EVENT_IDLE;
  double m_progress_position = 0;
  double m_progress_step = 0;
  int m_remembered = -1;
  std::vector<JobRecord> m_records;
  JobIdentities m_identities;
  std::string m_output_folder;
};

}  // namespace trackette
