// CSourceBoxCtx: the job context. It runs one background job at a time on its thread, reads and
// writes the card through its own CStoReader base with its own copy of the card directory, and
// reports through its owner's messages.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "card/card_write_guard.h"
#include "card/sto_reader.h"
#include "jobs/job_env.h"
#include "jobs/job_owner.h"
#include "jobs/job_types.h"
#include "jobs/source_ctx.h"

namespace trackette {

class CSourceBoxCtx : public CSourceCtx, public CStoReader, public JobEnv {
 public:
  // Directory load results.
  static constexpr int kLoadOk = 0;
  static constexpr int kLoadDevice = -1;
  static constexpr int kLoadNoMemory = -6;
  static constexpr int kLoadNotRecorder = -7;

  explicit CSourceBoxCtx(JobOwner* owner);
  ~CSourceBoxCtx() override;

  // Stores the request unless a job is under way; always true.
  bool SetJob(JobRecord* records, int32_t record_count, int32_t kind);
  void SetVolumePath(const std::string& path) { m_volume_path = path; }

  // Loads the card directory when needed and starts the job thread.
  bool Start() override;
  // Asks the job to stop, waits up to timeout_ms, and puts the job state back to idle; the
  // directory copy and the open device stay for a following job.
  void Stop(int timeout_ms) override;
  int Run() override;
  void Wait(int ms) override;
  // Asks the running job to end at its next checkpoint, without waiting for it.
  void RequestStop() { m_running.store(0); }
  // Stop(10000), then flushes and closes the card device.
  void Close() override;

  // Why the last Start refused the card (card_write_guard.h), or empty.
  const std::string& StartRefusal() const { return m_start_refusal; }

  // Reads the card directory into the entry list: 0, or -1, -6, -7 (above).
  int LoadDirectory();

  int32_t Event() const { return m_event; }
  int32_t RecordCount() const { return m_record_count; }
  const std::vector<JobFileEntry*>& EntryList() const { return m_entries; }

  // --- JobEnv ---
  bool Running() const override { return m_running.load() != 0; }
  void WaitForHandle(const char* line) override;
  void PostMessage(uint32_t msg, intptr_t lparam) override;
  void SendMessage(uint32_t msg, intptr_t lparam) override;
  void Notice(int text_id) override;
  CStoReader& Device() override { return *this; }
  int64_t RecordingAreaOffset() const override { return m_area_offset; }
  std::vector<JobFileEntry*>& Recordings() override { return m_fettoplay_vector; }
  uint8_t* WorkBuffer() override { return m_work.get(); }
  const std::string& VolumePath() const override { return m_volume_path; }
  int32_t ChannelSelection() const override;
  void ResetFrameQueues() override;
  void EndJob() override;

  JobOwner* Owner() const { return m_owner; }

 private:
  int OpenCardDevice();
  void ResetJobState();
  // Card writes and backups hold the card write guard until the job thread ends.
  bool GuardCard();

  std::unique_ptr<uint8_t[]> m_work;  // m_pSubBlk
  int32_t m_event = AVI_EVENT_IDLE;
  int64_t m_area_offset = 0;
  std::unique_ptr<JobFileEntry[]> m_directory;  // 256 slots
  JobFileEntry* m_current_entry = nullptr;
  std::vector<JobFileEntry*> m_entries;
  std::vector<JobFileEntry*> m_fettoplay_vector;
  JobRecord* m_records = nullptr;
  int32_t m_record_count = 0;
  std::string m_volume_path;
  int64_t m_gps_log_start = -1;  // the card's GPS log file, or -1
  CStoReader m_spare_reader;     // kept for the tool box; no job uses it
  CardWriteGuard m_guard;
  std::string m_start_refusal;
};

}  // namespace trackette
