// Shared pieces of the job tests: an owner standing in for the player facade, simulated cards and
// a comparison of two card images sector by sector over their stored data.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "card/card_fixture.h"
#include "common/message_sink.h"
#include "engine/kv.h"
#include "jobs/job_owner.h"
#include "jobs/source_box_ctx.h"
#include "platform/sound_device.h"
#include "sim/sim_card.h"
#include "support/test_support.h"

namespace trackette::test {

// The facade's side of a job: messages into a queue, the card as drive `drive`.
class FakeOwner : public JobOwner {
 public:
  void PostJobMessage(uint32_t msg, intptr_t lparam) override { sink.Post(msg, 0, lparam); }
  void SendJobMessage(uint32_t msg, intptr_t lparam) override {
    ++sent;
    sink.Send(msg, 0, lparam);
  }
  bool ListReadsCard() const override { return reads_card; }
  int SourceDriveNumber() const override { return drive; }
  int32_t ChannelSelection() const override { return 3; }
  void ResetChannel1Queues() override { ++queue_resets; }
  bool HasRecordingList() const override { return has_list; }
  int32_t RecordingListKind() const override { return list_kind; }
  std::vector<std::string> RecordingPaths() const override { return paths; }
  bool ReadRecordingGps(int32_t index, std::vector<GpsRecord>* records) override {
    if (on_read) on_read(index);
    auto it = gps.find(index);
    if (it == gps.end()) return false;
    *records = it->second;
    return true;
  }

  // Messages until the job context's thread has ended.
  std::vector<Message> Drain(CSourceCtx& ctx) {
    std::vector<Message> out;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      if (auto m = sink.TakeFor(std::chrono::milliseconds(20))) {
        out.push_back(*m);
      } else if (!ctx.Busy() || std::chrono::steady_clock::now() > give_up) {
        while (auto rest = sink.TryTake())
          out.push_back(*rest);
        return out;
      }
    }
  }

  QueueMessageSink sink;
  bool reads_card = true;
  int drive = 0;
  bool has_list = true;
  int32_t list_kind = 2;
  std::vector<std::string> paths;
  std::map<int32_t, std::vector<GpsRecord>> gps;
  std::function<void(int32_t)> on_read;
  int sent = 0;
  int queue_resets = 0;
};

inline std::vector<uint32_t> Numbers(const std::vector<Message>& messages) {
  std::vector<uint32_t> out;
  for (const Message& m : messages)
    out.push_back(m.msg);
  return out;
}

// A simulated card: small pictures, short recordings.
inline sim::SimCardScenario SmallScenario() {
  sim::SimCardScenario sc;
  sc.base.width = 320;
  sc.base.height = 240;
  sc.base.fps = 30;
  sc.base.seconds = 2;
  sc.base.quantiser = 24;
  return sc;
}

inline bool WriteCard(const std::vector<sim::SimCardRecording>& recordings,
                      const std::filesystem::path& image, sim::SimCardResult* result) {
  sim::SimCardOptions options;
  options.card_bytes = 3ull << 30;
  options.recordings = recordings;
  std::string error;
  const bool ok = sim::WriteSimCard(options, image, result, &error);
  EXPECT_TRUE(ok) << error;
  return ok;
}

// Start of the recording in a directory slot of a simulated card.
inline uint64_t SlotStart(const sim::SimCardResult& card, const std::filesystem::path& image,
                          uint32_t slot) {
  const Bytes entry = GetAt(image, card.data_region + 32 * slot, 32);
  const uint32_t cluster = (uint32_t{LoadLE16(&entry[20])} << 16) | LoadLE16(&entry[26]);
  return card.data_region + (uint64_t{cluster} - 2) * 0x8000;
}

// The data extents of a sparse file.
inline std::vector<std::pair<uint64_t, uint64_t>> DataExtents(const std::filesystem::path& p) {
  std::vector<std::pair<uint64_t, uint64_t>> out;
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  off_t at = 0;
  for (;;) {
    const off_t data = ::lseek(fd, at, SEEK_DATA);
    if (data < 0) break;
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    out.emplace_back(static_cast<uint64_t>(data), static_cast<uint64_t>(hole));
    at = hole;
  }
  ::close(fd);
  return out;
}

// The 512-byte sectors in which two images of one size differ, over the data either holds.
inline std::set<uint64_t> ChangedSectors(const std::filesystem::path& a,
                                         const std::filesystem::path& b) {
  std::vector<std::pair<uint64_t, uint64_t>> ranges = DataExtents(a);
  for (const auto& r : DataExtents(b))
    ranges.push_back(r);
  std::set<uint64_t> out;
  const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
  const int fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<uint8_t> ba(1 << 20);
  std::vector<uint8_t> bb(1 << 20);
  std::set<uint64_t> done;
  for (const auto& [from, to] : ranges) {
    for (uint64_t at = from / 512 * 512; at < to; at += ba.size()) {
      const size_t n =
          static_cast<size_t>(std::min<uint64_t>(ba.size(), (to - at + 511) / 512 * 512));
      const ssize_t ra = ::pread(fa, ba.data(), n, static_cast<off_t>(at));
      const ssize_t rb = ::pread(fb, bb.data(), n, static_cast<off_t>(at));
      if (ra < 0 || rb < 0) break;
      for (size_t s = 0; s < n; s += 512) {
        const bool differ = (ra != rb && s < static_cast<size_t>(std::max(ra, rb))) ||
                            std::memcmp(ba.data() + s, bb.data() + s, 512) != 0;
        if (differ) out.insert(at + s);
      }
    }
  }
  ::close(fa);
  ::close(fb);
  return out;
}

// The player facade with a card image opened and listed as the program does it, torn down in
// order. Open returns the number of recordings listed (0 when the card cannot be opened).
class CardPlayer {
 public:
  ~CardPlayer() { Close(); }

  int32_t Open(const std::filesystem::path& image) {
    UseImages({image});
    facade = kv::CreatePlayer();
    kv::SetNotifyWindow(facade, &sink, 0);
    kv::SetSoundDevice(facade, std::make_unique<NullSoundDevice>());
    player = kv::GetMediaPlayer(facade);
    if (kv::SetSource(facade, "car2://0") != 1 || kv::OpenCard("D", "") != 0) return 0;
    kv::SetVolumePath(facade, image.string());
    kv::SetSourceType(player, kSourceCard);
    return kv::LoadFileList(player, std::string());
  }
  void Close() {
    if (facade == nullptr) return;
    kv::CloseCard();
    kv::ReleaseMediaPlayer(player);
    kv::DestroyPlayer(facade);
    facade = nullptr;
  }
  // The messages of the job under way, until its thread has ended.
  std::vector<Message> Drain() {
    std::vector<Message> out;
    CSourceBoxCtx& ctx = facade->JobContext();
    for (;;) {
      if (auto m = sink.TakeFor(std::chrono::milliseconds(20))) {
        out.push_back(*m);
      } else if (!ctx.Busy()) {
        while (auto rest = sink.TryTake())
          out.push_back(*rest);
        return out;
      }
    }
  }

  QueueMessageSink sink;
  KVCtrl* facade = nullptr;
  MediaPlayCtrl* player = nullptr;
};

inline void CopySparse(const std::filesystem::path& from, const std::filesystem::path& to) {
  RunCommand("cp --sparse=always " + ShellQuote(from.string()) + " " + ShellQuote(to.string()));
}

}  // namespace trackette::test
