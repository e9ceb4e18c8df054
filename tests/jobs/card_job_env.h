// A job environment over a card image for the job tests and benchmarks: the card opened read-only
// through a CStoReader (or a test's subclass), its directory loaded the way the job context loads
// it, and everything the job tells the program recorded.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "card/card_layout.h"
#include "card/sto_reader.h"
#include "common/byte_order.h"
#include "common/date_time.h"
#include "common/message_sink.h"
#include "format/kv_layout.h"
#include "format/recording_model.h"
#include "jobs/job_env.h"

namespace trackette::test {

// A card device that fails every read touching a chosen byte, counts write attempts and the bytes
// read, and keeps the largest read request.
class FaultyCard : public CStoReader {
 public:
  uint64_t fail_at = UINT64_MAX;
  std::atomic<int> writes{0};
  std::atomic<uint32_t> largest_read{0};
  std::atomic<uint64_t> bytes_read{0};

  bool ReadAt(uint64_t address, void* buffer, uint32_t count) override {
    if (count > largest_read) largest_read = count;
    bytes_read += count;
    if (fail_at >= address && fail_at < address + count) return false;
    return CStoReader::ReadAt(address, buffer, count);
  }
  bool WriteAt(uint64_t address, const void* buffer, uint32_t count) override {
    ++writes;
    return CStoReader::WriteAt(address, buffer, count);
  }
};

class CardJobEnv : public JobEnv {
 public:
  CardJobEnv() : m_work(kJobWorkBufferBytes) {}

  // Opens the image read-only and loads its directory; false when that fails.
  bool Load(const std::filesystem::path& image, uint64_t recording_area) {
    m_area = static_cast<int64_t>(recording_area);
    m_volume = image.string();
    if (!m_card.OpenFile(image, false)) return false;
    if (!m_card.ReadAt(recording_area, m_directory.data(), kRootDirBytes)) return false;
    std::vector<JobFileEntry*> found;
    for (uint32_t slot = 0; slot < kRootDirEntries; ++slot) {
      auto* e = reinterpret_cast<JobFileEntry*>(m_directory.data() + 32 * slot);
      if (e->tag == 0) break;
      if (e->tag != 'P') continue;
      uint8_t h[kKVHeaderSize];
      const uint64_t start = recording_area + (uint64_t{e->FirstCluster()} - 2) * kJobClusterBytes;
      if (!m_card.ReadAt(start, h, sizeof(h))) return false;
      if (LoadLE32(h) != FourCC("RIFF")) continue;
      std::memset(e->zero, 0, sizeof(e->zero));
      e->resolution = ResolutionCode(LoadLE32(h + kKVWidthOffset), LoadLE32(h + kKVHeightOffset));
      e->ordinal = static_cast<uint8_t>(slot);
      e->fps = h[kKVFpsOffset];
      std::memcpy(e->start, h + 310, 4);
      std::memcpy(e->start + 4, h + 314, 2);
      e->total_frames = LoadLE32(h + kKVTotalFramesOffset);
      e->unfinished = e->total_frames == 0 ? 1 : 0;
      e->group_key = h[321];
      found.push_back(e);
    }
    uint8_t locks[kSectorSize];
    if (!m_card.ReadAt(recording_area + kLockMapOffset, locks, sizeof(locks))) return false;
    for (size_t k = 0; k < found.size() && 2 * k + 1 < sizeof(locks); ++k)
      found[k]->lock = locks[2 * k + 1];
    std::stable_sort(found.begin(), found.end(), [](const JobFileEntry* a, const JobFileEntry* b) {
      return CompareStamps(a->start, b->start) < 0;
    });
    m_list = found;
    return true;
  }

  FaultyCard& Card() { return m_card; }

  // Clears the running flag when the n-th progress message is posted (0: never).
  void StopAfterProgress(int n) { m_stop_after = n; }
  void SetVolumePath(std::string path) { m_volume = std::move(path); }

  bool Running() const override { return m_running; }
  void Wait(int ms) override {
    for (int t = 0; t < ms && m_running; t += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  void WaitForHandle(const char*) override {}
  void PostMessage(uint32_t msg, intptr_t lparam) override {
    messages.push_back({msg, 0, lparam});
    if (msg == kMsgJobProgress && on_progress) on_progress();
    if (msg == kMsgJobProgress && ++m_progress == m_stop_after) m_running = false;
  }
  void SendMessage(uint32_t msg, intptr_t lparam) override { messages.push_back({msg, 0, lparam}); }
  void Notice(int text_id) override { notices.push_back(text_id); }
  CStoReader& Device() override { return m_card; }
  void Close() override {
    ++closes;
    m_running = false;
    m_card.CloseDevice();
  }
  int64_t RecordingAreaOffset() const override { return m_area; }
  std::vector<JobFileEntry*>& Recordings() override { return m_list; }
  uint8_t* WorkBuffer() override { return m_work.data(); }
  const std::string& VolumePath() const override { return m_volume; }
  int32_t ChannelSelection() const override { return 3; }
  void ResetFrameQueues() override { ++queue_resets; }
  void EndJob() override {
    ++end_jobs;
    m_running = true;
  }
  void OutputWritten(const std::filesystem::path& path) override { outputs.push_back(path); }

  // Runs on each progress message.
  std::function<void()> on_progress;

  // What the job told the program.
  std::vector<Message> messages;
  std::vector<std::filesystem::path> outputs;
  std::vector<int> notices;
  int closes = 0;
  int queue_resets = 0;
  int end_jobs = 0;

  int CountOf(uint32_t msg) const {
    return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                          [msg](const Message& m) { return m.msg == msg; }));
  }

 private:
  FaultyCard m_card;
  int64_t m_area = 0;
  std::string m_volume;
  std::array<uint8_t, kRootDirBytes> m_directory{};
  std::vector<JobFileEntry*> m_list;
  std::vector<uint8_t> m_work;
  std::atomic<bool> m_running{true};
  int m_progress = 0;
  int m_stop_after = 0;
};

}  // namespace trackette::test
