/*
 * Runs the group backup job. FATSaveByGroup releases the volume and then runs each job record in
 * order. For each record, SaveGroup walks the shared recording list, skips `first` recordings and
 * copies the next `count` into a BackupGroup. The group opens its output at the first copied
 * recording and closes it when the walk ends. env.Running is checked between recordings so that a
 * cancel stops cleanly. A write failure posts the finished message and a disk notice, while other
 * failures return false without posting.
 */
#include "jobs/backup_by_group.h"

#include <string>

#include "common/message_sink.h"
#include "common/trace.h"
#include "jobs/backup_output.h"
#include "jobs/backup_recording.h"
#include "jobs/backup_volume.h"

namespace trackette {
namespace {

using backup::BackupGroup;
using backup::CopyResult;

// Text shown when an output file cannot be written.
constexpr int kTextDiskCapacity = 353;

enum class GroupResult { kDone, kFailed, kWriteFailed };

std::u16string OutputBase(const JobRecord& record) {
  std::u16string base;
  for (char16_t c : record.output_path) {
    // Copying stops at the first NUL, so a zero-padded path buffer yields just the name.
    if (c == 0) break;
    base += c;
  }
  return base;
}

// Takes the record's recordings in list order: `count` of them from position `first`, or the
// first recording alone when both are 0. Counts `first` and `count` down in place.
GroupResult SaveGroup(JobEnv& env, JobRecord& record) {
  BackupGroup group(env, OutputBase(record));
  bool first_looked_at = true;
  for (JobFileEntry* entry : env.Recordings()) {
    Trace("CSourceBoxCtx: record thread start...\n");
    // With both counters at 0, the first recording is copied without touching them. After that
    // first_looked_at is false and count 0 breaks. For example, first 2 and count 1 skips two
    // recordings, copies the third, then stops.
    if (record.first == 0 && record.count == 0 && first_looked_at) {
      Trace("CSourceBoxCtx record only one file");
    } else {
      first_looked_at = false;
      if (record.first > 0) {
        --record.first;
        continue;
      }
      if (record.count < 1) break;
      --record.count;
    }
    first_looked_at = false;
    if (!env.Running()) {
      Trace("FATSaveByGroup - !m_running 1\n");
      break;
    }
    // The output is opened lazily from the first recording that is actually copied.
    if (!group.HasOutput() && !group.OpenOutput(*entry)) return GroupResult::kFailed;
    const CopyResult copied = backup::CopyRecording(env, group, *entry);
    if (copied == CopyResult::kFailed) return GroupResult::kFailed;
    if (copied == CopyResult::kWriteFailed) {
      // A write failure abandons the partial output instead of closing it.
      group.AbandonOutput();
      return GroupResult::kWriteFailed;
    }
    // kEndGroup skips EndRecording for this recording, but the output is still closed below.
    if (copied == CopyResult::kEndGroup) break;
    if (!group.EndRecording()) return GroupResult::kWriteFailed;
    if (!env.Running()) {
      Trace("FATSaveByGroup - !m_running 4\n");
      break;
    }
  }
  if (group.HasOutput() && !group.CloseOutput()) return GroupResult::kWriteFailed;
  return GroupResult::kDone;
}

}  // namespace

bool FATSaveByGroup(JobEnv& env, JobRecord* records, int record_count) {
  env.WaitForHandle("FATSaveByGroup Thread is not IsActive\n");
  env.PostMessage(kMsgBackupStarted, 0);
  if (!backup::ReleaseVolume(env)) {
    env.Close();
    Trace("fileHandle == INVALID_HANDLE_VALUE\n");
    return false;
  }
  // SaveGroup counts each record's `first` and `count` down in place, so the caller's records show
  // where each group stopped.
  for (int k = 0; k < record_count && records != nullptr; ++k) {
    if (env.Recordings().empty()) {
      Trace("FATSaveByGroup: m_fettoplay_vector.empty()\n");
      return false;
    }
    const GroupResult result = SaveGroup(env, records[k]);
    // This failure returns false without EndJob or any posted message.
    if (result == GroupResult::kFailed) return false;
    if (result == GroupResult::kWriteFailed) {
      env.EndJob();
      env.PostMessage(kMsgJobFinished, 0);
      env.Notice(kTextDiskCapacity);
      Trace("FATSaveByGroup - AVI Write file Fail, Please check your disk !! \n");
      return true;
    }
    if (!env.Running()) {
      Trace("FATSaveByGroup - !m_running 5\n");
      break;
    }
  }
  env.ResetFrameQueues();
  env.EndJob();
  env.PostMessage(kMsgJobFinished, 0);
  return true;
}

}  // namespace trackette
