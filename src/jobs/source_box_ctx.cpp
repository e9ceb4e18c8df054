/*
 * Runs the card jobs for CSourceBoxCtx. SetJob stores a request. Start loads the card directory
 * when needed, takes the card write guard for writing and backup kinds, turns identities into
 * records and starts the thread. Run then dispatches on m_event to a group job function, which
 * calls back through the JobEnv methods here for the device, the work buffer, messages and the
 * m_running flag. LoadDirectory fills m_directory with the card's slots and m_entries with
 * pointers into it, while m_fettoplay_vector is the list the job walks. EndJob and ResetJobState
 * put the kind back to idle, but the directory copy and the open device outlive a job.
 */
#include "jobs/source_box_ctx.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/byte_order.h"
#include "common/message_sink.h"
#include "common/ticks.h"
#include "common/trace.h"
#include "format/recording_order.h"
#include "jobs/backup_by_group.h"
#include "jobs/card_directory.h"
#include "jobs/group_jobs.h"

namespace trackette {

CSourceBoxCtx::CSourceBoxCtx(JobOwner* owner) : CSourceCtx(owner) {}

// Clearing m_running makes the job leave at its next checkpoint. The wait also covers a thread
// that forgot its handle. The device is closed only after that wait, because the job thread reads
// and writes it until Run returns.
CSourceBoxCtx::~CSourceBoxCtx() {
  m_running.store(0);
  WaitForJobThreadEnd();
  CloseDevice();
}

bool CSourceBoxCtx::SetJob(JobRecord* records, int32_t record_count, int32_t kind,
                           JobIdentities identities) {
  if (HasThreadHandle()) return true;
  // Records are kept by pointer: ResolveIdentities later rewrites this array in place, so the
  // caller's array must outlive the job.
  m_records = records;
  m_record_count = record_count;
  m_event = kind;
  m_identities = std::move(identities);
  m_skipped.clear();
  // m_outputs is filled by OutputWritten from the job thread, so it is cleared under the same
  // lock.
  std::lock_guard<std::mutex> hold(m_outputs_lock);
  m_outputs.clear();
  return true;
}

std::vector<std::filesystem::path> CSourceBoxCtx::OutputFiles() const {
  std::lock_guard<std::mutex> hold(m_outputs_lock);
  return m_outputs;
}

void CSourceBoxCtx::OutputWritten(const std::filesystem::path& path) {
  std::lock_guard<std::mutex> hold(m_outputs_lock);
  m_outputs.push_back(path);
}

bool CSourceBoxCtx::Start() {
  m_start_refusal.clear();
  // The card is read only when the owner's list reads it, and never for AVI_EVENT_KML_BY_GROUP.
  const bool reads_card =
      m_event != AVI_EVENT_KML_BY_GROUP && m_owner != nullptr && m_owner->ListReadsCard();
  const bool by_identity = reads_card && !m_identities.empty();
  // Acting on identities means checking them against what the card holds now: the directory is
  // read afresh.
  if (by_identity && IsOpen()) CloseDevice();
  // Without identities, an already open device and directory are reused as they are. Any
  // LoadDirectory result other than kLoadOk ends Start.
  if (reads_card && !IsOpen()) {
    const int rc = LoadDirectory();
    if (rc != kLoadOk) {
      Trace("CSourceBoxCtx::Start - load file entry failed %d \n", rc);
      return false;
    }
  }
  if (!GuardCard()) return false;
  // When no entries were loaded, the list the job walks keeps its previous contents.
  if (!m_entries.empty()) m_fettoplay_vector = m_entries;
  if (by_identity && !ResolveIdentities()) {
    Trace("CSourceBoxCtx::Start - none of the chosen recordings is on the card as listed \n");
    // Each failure after GuardCard releases the guard it may hold. On success, Run releases it
    // when the job function returns.
    m_guard.Release();
    return false;
  }
  if (CreateJobThread()) return true;
  m_guard.Release();
  return false;
}

bool CSourceBoxCtx::GuardCard() {
  // The repair, delete and unlock kinds write the card, and the record kind counts as a backup.
  // Other kinds, or an owner whose list does not read the card, need no guard.
  const bool writes = m_event == AVI_EVENT_REPAIR || m_event == AVI_EVENT_REPAIR_BY_GROUP ||
                      m_event == AVI_EVENT_DELETE_BY_GROUP || m_event == AVI_EVENT_UNLOCK_BY_GROUP;
  const bool backup = m_event == AVI_EVENT_RECORD_BY_GROUP;
  if ((!writes && !backup) || m_owner == nullptr || !m_owner->ListReadsCard()) return true;
  const auto table = CurrentDriveTable();
  const DriveEntry* drive = table->ByNumber(m_owner->SourceDriveNumber());
  if (drive == nullptr) return true;  // nothing to open: the job fails on its own
  // A result of 0 from ForWrite or ForBackup means the guard is held. Any other result leaves its
  // reason for StartRefusal.
  if ((writes ? m_guard.ForWrite(*drive, false) : m_guard.ForBackup(*drive)) == 0) return true;
  m_start_refusal = m_guard.Refusal();
  return false;
}

// Records and identity lists are walked in step, so records beyond the shorter count are dropped.
// Each identity meets four checks in order and only the first failing reason is kept. Example: A
// with two identities of which one is valid, B with none valid and C with two valid become A{first
// 0, count 1} and C{first 1, count 2}, giving a record count of 2.
bool CSourceBoxCtx::ResolveIdentities() {
  std::vector<JobFileEntry*> chosen;
  int32_t kept = 0;
  const size_t records = std::min(m_identities.size(), static_cast<size_t>(m_record_count));
  for (size_t r = 0; r < records; ++r) {
    const int32_t first = static_cast<int32_t>(chosen.size());
    for (const RecordingIdentity& id : m_identities[r]) {
      JobFileEntry* entry = &m_directory[id.slot];
      const std::array<char, 11>& name = m_names[id.slot];
      const char* reason = nullptr;
      if (std::find(m_entries.begin(), m_entries.end(), entry) == m_entries.end()) {
        reason = "the card holds no readable recording in its slot";
      } else if (std::string(name.data(), strnlen(name.data(), name.size())) != id.name) {
        reason = "its slot holds a recording of another name";
      } else if (std::memcmp(entry->start, id.start.data(), sizeof entry->start) != 0) {
        reason = "its slot holds a recording of another start time";
      } else if (std::find(chosen.begin(), chosen.end(), entry) != chosen.end()) {
        reason = "it was chosen twice";
      }
      if (reason != nullptr) {
        Trace("CSourceBoxCtx::ResolveIdentities - slot %u skipped: %s \n", unsigned{id.slot},
              reason);
        m_skipped.push_back({id, reason});
        continue;
      }
      chosen.push_back(entry);
    }
    const int32_t count = static_cast<int32_t>(chosen.size()) - first;
    if (count == 0) continue;
    JobRecord record = m_records[r];
    record.first = first;
    record.count = count;
    record.ordinal = chosen[static_cast<size_t>(first)]->ordinal;
    // kept never passes r, so this overwrites only records already read.
    m_records[kept++] = record;
  }
  m_record_count = kept;
  // From here the job walks only the chosen entries, in identity order rather than the directory's
  // time order.
  m_fettoplay_vector = std::move(chosen);
  return kept > 0;
}

void CSourceBoxCtx::ResetJobState() {
  m_event = AVI_EVENT_IDLE;
  m_entries.clear();
  m_current_entry = nullptr;
}

void CSourceBoxCtx::Stop(int timeout_ms) {
  ReleaseJobThread(timeout_ms);
  ResetJobState();
}

void CSourceBoxCtx::Wait(int ms) {
  CSourceCtx::Wait(ms);
}

void CSourceBoxCtx::Close() {
  Stop(10000);
  CloseDevice();
}

int CSourceBoxCtx::OpenCardDevice() {
  const int drive = m_owner != nullptr ? m_owner->SourceDriveNumber() : -1;
  // With no owner the drive is -1, which fails like an unopenable device and returns kLoadDevice.
  if (drive < 0 || !OpenDevice(drive, true)) {
    Trace("CSourceBoxCtx::LoadFileEntry - open PhysicalDrive%d failed \n", drive);
    return kLoadDevice;
  }
  return kLoadOk;
}

int CSourceBoxCtx::LoadDirectory() {
  if (!m_work) {
    // The work buffer and the directory are allocated once and kept. Failed allocation returns
    // kLoadNoMemory instead of throwing, closing any device just opened.
    m_work.reset(new (std::nothrow) uint8_t[kJobWorkBufferBytes]);
    if (!m_work) return kLoadNoMemory;
  }
  const int opened = OpenCardDevice();
  if (opened != kLoadOk) return opened;
  if (!m_directory) {
    m_directory.reset(new (std::nothrow) JobFileEntry[kJobDirectorySlots]);
    if (!m_directory) {
      CloseDevice();
      return kLoadNoMemory;
    }
  }
  // The entries of an earlier load point into the buffer about to be overwritten.
  m_entries.clear();
  m_fettoplay_vector.clear();
  m_current_entry = nullptr;
  m_gps_log_start = -1;

  CardDirectory dir;
  const int rc = ReadCardDirectory(*this, m_work.get(), &dir);
  if (rc != kLoadOk) {
    CloseDevice();
    return rc;
  }
  // The offset, GPS log start, slots and names are replaced only after a successful read. Each
  // ordinal the card lists adds a pointer into m_directory.
  m_area_offset = dir.area_offset;
  m_gps_log_start = dir.gps_log_start;
  std::memcpy(m_directory.get(), dir.slots.data(), sizeof(JobFileEntry) * kJobDirectorySlots);
  m_names = dir.names;
  for (uint8_t ordinal : dir.recordings)
    m_entries.push_back(&m_directory[ordinal]);
  // Entries are ordered by start time, with ties broken by a 16-bit key: group_key is the low byte
  // and group_key_high the high byte, so 0x34 and 0x12 give 0x1234.
  OrderByTimeThenGroup(
      m_entries, [](const JobFileEntry* e) { return e->start; },
      [](const JobFileEntry* e) { return e->group_key | (e->group_key_high << 8); });
  return kLoadOk;
}

int CSourceBoxCtx::Run() {
  // The kind is read once, so EndJob setting m_event to idle during the job does not change the
  // failure check below.
  const int32_t kind = m_event;
  Trace("CSourceBoxCtx: thread start...%s\n", JobKindName(kind));
  bool ok = true;
  switch (kind) {
    case AVI_EVENT_RECORD_BY_GROUP:
      ok = FATSaveByGroup(*this, m_records, m_record_count);
      break;
    case AVI_EVENT_REPAIR:
    case AVI_EVENT_REPAIR_BY_GROUP:
      ok = RepairByGroup(*this, m_records, m_record_count);
      break;
    case AVI_EVENT_DELETE_BY_GROUP:
      ok = DeleteByGroup(*this, m_records, m_record_count);
      break;
    case AVI_EVENT_UNLOCK_BY_GROUP:
      ok = UnlockByGroup(*this, m_owner, m_records, m_record_count);
      break;
    case AVI_EVENT_KML_BY_GROUP:
      ok = KMLByGroup(*this, m_owner, m_records, m_record_count);
      break;
    case AVI_EVENT_KML_BY_GPSLOG:
      ok = KMLByGpsLog(*this, m_gps_log_start, m_records, m_record_count);
      break;
    default:
      break;
  }
  Trace("CSourceBoxCtx: thread quit!\n");
  m_guard.Release();
  // Recordings left alone because the card no longer holds them as listed fail the job.
  if (!m_skipped.empty()) ok = false;
  // kMsgJobFailed with -9 is posted only for kinds whose values lie from RECORD_BY_GROUP to
  // KML_BY_GPSLOG inclusive, except AVI_EVENT_REPAIR. Run returns 0 whatever the result.
  if (!ok && kind != AVI_EVENT_REPAIR && kind >= AVI_EVENT_RECORD_BY_GROUP &&
      kind <= AVI_EVENT_KML_BY_GPSLOG) {
    PostMessage(kMsgJobFailed, -9);
  }
  return 0;
}

void CSourceBoxCtx::WaitForHandle(const char* line) {
  while (!HasThreadHandle()) {
    // Each 100 ms pass logs the caller's line again.
    Trace("%s", line);
    // The handle is stored right after the thread is made; a stop must not end this wait early.
    SleepMs(100);
  }
}

void CSourceBoxCtx::PostMessage(uint32_t msg, intptr_t lparam) {
  // Both message forms go to the owner's post and send calls; with no owner the message is
  // dropped.
  if (m_owner != nullptr) m_owner->PostJobMessage(msg, lparam);
}

void CSourceBoxCtx::SendMessage(uint32_t msg, intptr_t lparam) {
  if (m_owner != nullptr) m_owner->SendJobMessage(msg, lparam);
}

void CSourceBoxCtx::Notice(int text_id) {
  SendMessage(kMsgNotice, text_id);
}

int32_t CSourceBoxCtx::ChannelSelection() const {
  // With no owner the selection is 3.
  return m_owner != nullptr ? m_owner->ChannelSelection() : 3;
}

void CSourceBoxCtx::ResetFrameQueues() {
  if (m_owner != nullptr) m_owner->ResetChannel1Queues();
}

void CSourceBoxCtx::EndJob() {
  // The job functions call this near their end. It sets m_running back to 1, so Running reads true
  // again after the job, and clears the record count and kind.
  m_running.store(1);
  m_record_count = 0;
  m_event = AVI_EVENT_IDLE;
}

}  // namespace trackette
