// CSourceBoxCtx: the job context. It runs one background job at a time on its thread, reads and
// writes the card through its own CStoReader base with its own copy of the card directory, and
// reports through its owner's messages.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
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

  // Stores the request unless a job is under way; always true. With `identities` (one list per
  // record), a card job reads the directory afresh and acts only on the recordings that the card
  // still holds as listed, whatever positions the records name; see SkippedRecordings.
  bool SetJob(JobRecord* records, int32_t record_count, int32_t kind,
              JobIdentities identities = {});
  // The chosen recordings the last job left alone, with the reason; a job that skipped any ends
  // as failed.
  const std::vector<SkippedRecording>& SkippedRecordings() const { return m_skipped; }
  // The files the last job completed, in the order it completed them.
  std::vector<std::filesystem::path> OutputFiles() const;
  // Whether a job's output may replace an existing file of its name (off: such an output fails).
  void SetReplaceOutputs(bool replace) { m_replace_outputs = replace; }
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
  void OutputWritten(const std::filesystem::path& path) override;
  bool ReplaceOutputs() const override { return m_replace_outputs; }

  JobOwner* Owner() const { return m_owner; }

 private:
  int OpenCardDevice();
  void ResetJobState();
  // Points the records at the recordings their identities name; false when none is left.
  bool ResolveIdentities();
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
  int64_t m_gps_log_start = -1;                     // the card's GPS log file, or -1
  std::array<std::array<char, 11>, 256> m_names{};  // directory names by slot
  JobIdentities m_identities;
  std::vector<SkippedRecording> m_skipped;
  mutable std::mutex m_outputs_lock;
  std::vector<std::filesystem::path> m_outputs;
  std::atomic<bool> m_replace_outputs{false};
  CStoReader m_spare_reader;  // kept for the tool box; no job uses it
  CardWriteGuard m_guard;
  std::string m_start_refusal;
};

}  // namespace trackette
