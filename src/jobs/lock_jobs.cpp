// Delete and unlock of card groups, and unlock of PC files.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "card/card_layout.h"
#include "common/message_sink.h"
#include "common/trace.h"
#include "jobs/card_directory.h"
#include "jobs/group_jobs.h"
#include "jobs/volume_access.h"

namespace trackette {

namespace {

// A group counts as protected when either of these bits is set in its first slot's lock byte.
constexpr uint8_t kProtected = 0x02 | 0x08;

// Clears the lock bytes of a group whose first slot is protected. The group's recordings are
// those at its list positions, wherever their slots are; a record that names no list positions
// clears `count` slots from `ordinal` on.
void UnlockGroup(uint8_t* lock_map, const JobRecord& record,
                 const std::vector<JobFileEntry*>& list) {
  if (record.ordinal < 0 || record.ordinal >= kJobDirectorySlots) return;
  // Slot n's lock byte is at 2n + 1 of the map, and only the group's first slot is tested.
  if ((lock_map[2 * record.ordinal + 1] & kProtected) == 0) return;
  const int64_t first = record.first;
  // Both values zero mean the single recording at list position 0.
  const int64_t count = record.first == 0 && record.count == 0 ? 1 : record.count;
  // When the range fits the list, each entry's own ordinal is cleared; otherwise slots run on from
  // `ordinal` and stop at the last directory slot.
  if (first >= 0 && count > 0 && first + count <= static_cast<int64_t>(list.size())) {
    for (int64_t i = first; i < first + count; ++i)
      lock_map[2 * list[static_cast<size_t>(i)]->ordinal + 1] = 0;
    return;
  }
  for (int32_t i = 0; i < record.count; ++i) {
    const int32_t slot = record.ordinal + i;
    if (slot >= kJobDirectorySlots) break;
    lock_map[2 * slot + 1] = 0;
  }
}

uint64_t LockMapAddress(JobEnv& env) {
  return static_cast<uint64_t>(env.RecordingAreaOffset()) + kLockMapOffset;
}

bool UnlockPcFiles(JobEnv& env, JobOwner* owner, JobRecord* records) {
  const std::vector<std::string> paths = owner->RecordingPaths();
  // An empty path list returns false before EndJob.
  if (paths.empty()) return false;
  // Only the first record is used; positions outside the list and files that do not exist are
  // skipped.
  for (int32_t i = 0; i < records[0].count; ++i) {
    const int64_t at = int64_t{records[0].first} + i;
    if (at < 0 || at >= static_cast<int64_t>(paths.size())) continue;
    const std::filesystem::path path = paths[static_cast<size_t>(at)];
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) continue;
    // A read-only file is one its owner may not write; giving that back keeps the other bits.
    if ((status.permissions() & std::filesystem::perms::owner_write) ==
        std::filesystem::perms::none) {
      std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, ec);
      // A failed permission change is only logged and does not fail the job.
      if (ec) Trace("CSourceBoxCtx::UnlockByGroup - %s stays read-only \n", path.c_str());
    }
  }
  env.EndJob();
  env.PostMessage(kMsgJobFinished, 0);
  return true;
}

}  // namespace

bool DeleteByGroup(JobEnv& env, JobRecord* records, int record_count) {
  env.WaitForHandle("FATSaveByGroup Thread is not IsActive\n");
  VolumeHandle volume;
  // A failed dismount ends the job before the card is touched.
  if (!volume.Dismount(env.VolumePath())) return false;
  CStoReader& dev = env.Device();
  uint8_t lock_map[kSectorSize];
  if (!dev.ReadAt(LockMapAddress(env), lock_map, kSectorSize)) {
    env.Close();
    return false;
  }
  // The locks of every group are cleared in a single sector write, before any recording is erased.
  for (int r = 0; r < record_count; ++r)
    UnlockGroup(lock_map, records[r], env.Recordings());
  if (!dev.WriteAt(LockMapAddress(env), lock_map, kSectorSize)) {
    env.Close();
    env.PostMessage(kMsgJobFinished, 0);
    return false;
  }

  static const uint8_t kZeros[kSectorSize] = {};
  std::vector<JobFileEntry*>& list = env.Recordings();
  for (int r = 0; r < record_count; ++r) {
    if (list.empty()) return false;
    JobRecord& rec = records[r];
    bool first_look = true;
    // `first` is counted down to skip entries and `count` is counted down for each erased one,
    // which uses up the record. Example: first 2 and count 3 skip two entries, erase the next
    // three, then stop at the check at the bottom of the loop.
    for (JobFileEntry* entry : list) {
      // The record's `count` recordings from position `first` on; both 0 take the first alone.
      if (rec.first == 0 && rec.count == 0 && first_look) {
        Trace("CSourceBoxCtx record only one file");
        first_look = false;
      } else {
        first_look = false;
        if (rec.first > 0) {
          --rec.first;
          continue;
        }
        if (rec.count < 1) break;
        --rec.count;
      }
      if (!env.Running()) break;
      const int64_t s = RecordingStart(env.RecordingAreaOffset(), entry->FirstCluster());
      // An entry with no valid start is passed over without a write.
      if (s < 0) continue;
      // Zeroing one sector at the recording's start is the whole erase.
      if (!dev.WriteAt(static_cast<uint64_t>(s), kZeros, kSectorSize)) {
        env.Close();
        return false;
      }
      env.PostMessage(kMsgJobProgress, 0);
      if (rec.first == 0 && rec.count == 0) break;
    }
    if (!env.Running()) {
      Trace("FATSaveByGroup - !m_running 5\n");
      break;
    }
  }
  volume.Close();
  env.ResetFrameQueues();
  env.EndJob();
  env.PostMessage(kMsgJobFinished, 0);
  return true;
}

bool UnlockByGroup(JobEnv& env, JobOwner* owner, JobRecord* records, int record_count) {
  env.WaitForHandle("FATSaveByGroup Thread is not IsActive\n");
  if (record_count < 1) return false;
  // When the list kind has either bit of 0x5 set, the PC files are unlocked and the card is never
  // read.
  if (owner != nullptr && owner->HasRecordingList() && (owner->RecordingListKind() & 0x5) != 0)
    return UnlockPcFiles(env, owner, records);

  CStoReader& dev = env.Device();
  uint8_t lock_map[kSectorSize];
  if (!dev.ReadAt(LockMapAddress(env), lock_map, kSectorSize)) return false;
  VolumeHandle volume;
  if (!volume.Dismount(env.VolumePath())) return false;
  for (int r = 0; r < record_count; ++r) {
    // Records with a count of 0 or less are skipped, so the both-zero form that DeleteByGroup
    // accepts unlocks nothing here.
    if (records[r].count > 0) UnlockGroup(lock_map, records[r], env.Recordings());
  }
  if (!dev.WriteAt(LockMapAddress(env), lock_map, kSectorSize)) {
    volume.Close();
    env.Close();
    // The finished message is posted even though the job returns false.
    env.PostMessage(kMsgJobFinished, 0);
    return false;
  }
  volume.Close();
  env.ResetFrameQueues();
  env.EndJob();
  env.PostMessage(kMsgJobFinished, 0);
  return true;
}

}  // namespace trackette
