// Runs the card jobs over a hostile card: a small simulated card is built once and kept in memory;
// each input is a list of patches onto the places the jobs read (boot sectors, directory slots,
// lock map, recording headers, chunk headers, index sectors, metadata blocks). The directory load,
// the repair of every recording, a backup of everything, unlock and delete must neither crash nor
// hang, and every card write must land in the lock map or inside a listed recording's file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "card/card_layout.h"
#include "card/kv_card_avi_codec.h"
#include "common/byte_order.h"
#include "format/kv_layout.h"
#include "format/recording_order.h"
#include "fuzz_scratch_image.h"
#include "jobs/backup_by_group.h"
#include "jobs/card_directory.h"
#include "jobs/group_jobs.h"
#include "jobs/job_env.h"
#include "platform/drive_table.h"
#include "sim/sim_card.h"

namespace {

using namespace trackette;
namespace fs = std::filesystem;

using Sector = std::array<uint8_t, kSectorSize>;
using SectorMap = std::unordered_map<uint64_t, Sector>;

// The card as a block device in memory: the simulated card's sectors, this run's patches and
// writes on top, zeros elsewhere. Like a drive it rounds addresses down to whole sectors and
// refuses transfers past its end.
class MemoryCard : public CStoReader {
 public:
  MemoryCard(const SectorMap& base, uint64_t size) : m_base(base), m_size(size) {}

  void Reset() {
    m_overlay.clear();
    m_closed = false;
    m_lock_map = UINT64_MAX;
    m_files.clear();
  }
  void Close() { m_closed = true; }
  // The next job opens the card again after a failed transfer closed it.
  void Reopen() { m_closed = false; }
  // Writes are allowed to the lock map and to these recording files only.
  void AllowWrites(uint64_t lock_map, std::vector<uint64_t> files) {
    m_lock_map = lock_map;
    m_files = std::move(files);
  }
  // Patches the card before the jobs run.
  void Patch(uint64_t address, const uint8_t* data, size_t count) {
    for (size_t done = 0; done < count;) {
      const uint64_t at = address + done;
      const size_t in_sector = static_cast<size_t>(at % kSectorSize);
      const size_t n = std::min<size_t>(count - done, kSectorSize - in_sector);
      std::memcpy(Mutable(at / kSectorSize).data() + in_sector, data + done, n);
      done += n;
    }
  }

  bool ReadAt(uint64_t address, void* buffer, uint32_t count) override {
    address -= address % kSectorSize;
    if (m_closed || !Inside(address, count)) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    for (uint32_t done = 0; done < count;) {
      const uint64_t at = address + done;
      const uint32_t in_sector = static_cast<uint32_t>(at % kSectorSize);
      const uint32_t n = std::min<uint32_t>(count - done, kSectorSize - in_sector);
      const Sector* s = Find(at / kSectorSize);
      if (s != nullptr) {
        std::memcpy(out + done, s->data() + in_sector, n);
      } else {
        std::memset(out + done, 0, n);
      }
      done += n;
    }
    return true;
  }

  bool WriteAt(uint64_t address, const void* buffer, uint32_t count) override {
    address -= address % kSectorSize;
    if (m_closed || !Inside(address, count)) return false;
    if (!Allowed(address, count)) {
      std::fprintf(stderr, "card write of %u bytes at 0x%llx outside the recordings\n", count,
                   static_cast<unsigned long long>(address));
      std::abort();
    }
    Patch(address, static_cast<const uint8_t*>(buffer), count);
    return true;
  }

 private:
  bool Inside(uint64_t address, uint64_t count) const {
    return address <= m_size && count <= m_size - address;
  }
  bool Allowed(uint64_t address, uint64_t count) const {
    if (address == m_lock_map && count == kSectorSize) return true;
    return std::any_of(m_files.begin(), m_files.end(), [&](uint64_t s) {
      return address >= s && address + count <= s + kRecordingFileSize;
    });
  }
  const Sector* Find(uint64_t sector) const {
    if (auto it = m_overlay.find(sector); it != m_overlay.end()) return &it->second;
    if (auto it = m_base.find(sector); it != m_base.end()) return &it->second;
    return nullptr;
  }
  Sector& Mutable(uint64_t sector) {
    auto [it, added] = m_overlay.try_emplace(sector);
    if (added) {
      auto b = m_base.find(sector);
      if (b != m_base.end()) {
        it->second = b->second;
      } else {
        it->second.fill(0);
      }
    }
    return it->second;
  }

  const SectorMap& m_base;
  uint64_t m_size;
  SectorMap m_overlay;
  bool m_closed = false;
  uint64_t m_lock_map = UINT64_MAX;
  std::vector<uint64_t> m_files;
};

class FuzzJobEnv : public JobEnv {
 public:
  FuzzJobEnv(MemoryCard& card, std::string volume, std::vector<uint8_t>& work)
      : m_card(card), m_volume(std::move(volume)), m_work(work) {}

  bool Load() {
    m_card.Reopen();
    m_running = true;
    m_list.clear();
    CardDirectory dir;
    if (ReadCardDirectory(m_card, m_work.data(), &dir) != 0) return false;
    m_area = dir.area_offset;
    m_directory = dir.slots;
    for (uint8_t ordinal : dir.recordings)
      m_list.push_back(&m_directory[ordinal]);
    OrderByTimeThenGroup(
        m_list, [](const JobFileEntry* e) { return e->start; },
        [](const JobFileEntry* e) { return e->group_key | (e->pad25 << 8); });
    std::vector<uint64_t> files;
    for (const JobFileEntry* e : m_list) {
      const int64_t s = RecordingStart(m_area, e->FirstCluster());
      if (s >= 0) files.push_back(static_cast<uint64_t>(s));
    }
    m_card.AllowWrites(static_cast<uint64_t>(m_area) + kLockMapOffset, files);
    return true;
  }

  bool Running() const override { return m_running; }
  void Wait(int) override {}
  void WaitForHandle(const char*) override {}
  void PostMessage(uint32_t, intptr_t) override {}
  void SendMessage(uint32_t, intptr_t) override {}
  void Notice(int) override {}
  CStoReader& Device() override { return m_card; }
  void Close() override {
    m_running = false;
    m_card.Close();
  }
  int64_t RecordingAreaOffset() const override { return m_area; }
  std::vector<JobFileEntry*>& Recordings() override { return m_list; }
  uint8_t* WorkBuffer() override { return m_work.data(); }
  const std::string& VolumePath() const override { return m_volume; }
  int32_t ChannelSelection() const override { return 3; }
  void ResetFrameQueues() override {}
  void EndJob() override { m_running = true; }

 private:
  MemoryCard& m_card;
  std::string m_volume;
  std::vector<uint8_t>& m_work;
  std::array<JobFileEntry, kJobDirectorySlots> m_directory{};
  std::vector<JobFileEntry*> m_list;
  int64_t m_area = 0;
  bool m_running = true;
};

struct Region {
  uint64_t at;
  uint32_t size;
};

struct Fixture {
  fs::path folder;
  uint64_t card_bytes = 0;
  SectorMap base;
  std::vector<Region> regions;
  std::string volume;
};

SectorMap ReadSectors(const fs::path& image) {
  SectorMap out;
  const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  off_t at = 0;
  for (;;) {
    const off_t data = ::lseek(fd, at, SEEK_DATA);
    if (data < 0) break;
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    for (off_t s = data / kSectorSize * kSectorSize; s < hole; s += kSectorSize) {
      Sector sector{};
      if (::pread(fd, sector.data(), kSectorSize, s) < 0) std::abort();
      if (std::any_of(sector.begin(), sector.end(), [](uint8_t b) { return b != 0; }))
        out.emplace(static_cast<uint64_t>(s) / kSectorSize, sector);
    }
    at = hole;
  }
  ::close(fd);
  return out;
}

sim::SimOptions Tiny(uint32_t width, uint32_t height, uint32_t fps, uint32_t seconds,
                     uint8_t minute, uint8_t key) {
  sim::SimOptions o;
  o.width = width;
  o.height = height;
  o.fps = fps;
  o.seconds = seconds;
  o.quantiser = 31;
  o.sample_rate = 8080;  // half the sound to decode and write per run
  o.start = {24, 5, 17, 8, minute, 0};
  o.group_key = key;
  o.seed = minute;
  return o;
}

Fixture& TheFixture() {
  static Fixture* fixture = [] {
    auto* f = new Fixture;
    f->folder = trackette::fuzz::ScratchFolder("trackette-jobs-fuzz");
    fs::create_directories(f->folder);
    const fs::path image = f->folder / "card.img";
    sim::SimCardOptions options;
    options.card_bytes = (2ull << 30) + (256ull << 20);
    options.gps_log = false;
    options.recordings = {
        {0, Tiny(160, 120, 24, 1, 10, 1), 0x02, false},
        {1, Tiny(160, 120, 4, 1, 11, 1), 0, true},
        {2, Tiny(720, 240, 2, 1, 20, 2), 0x08, false},
    };
    sim::SimCardResult result;
    std::string error;
    if (!sim::WriteSimCard(options, image, &result, &error)) {
      std::fprintf(stderr, "simulated card: %s\n", error.c_str());
      std::abort();
    }
    f->card_bytes = options.card_bytes;
    f->base = ReadSectors(image);
    // The jobs dismount the volume the program names: the image stands in for the card volume.
    DriveScanOptions scan;
    scan.scan_devices = false;
    scan.named = {image};
    SetCurrentDriveTable(std::make_shared<const DriveTable>(DriveTable::Scan(scan)));
    f->volume = image.string();

    const uint64_t d = result.data_region;
    f->regions = {{0, 512}, {VBR_START_ADDR, 512}, {d, 256}, {d + kLockMapOffset, 512}};
    MemoryCard card(f->base, f->card_bytes);
    for (uint32_t slot = 0; slot < 3; ++slot) {
      uint8_t e[32];
      card.ReadAt(d + 32 * slot, e, sizeof e);
      const uint32_t cluster = (uint32_t{LoadLE16(e + 20)} << 16) | LoadLE16(e + 26);
      const uint64_t s = d + (uint64_t{cluster} - 2) * kJobClusterBytes;
      uint8_t h[512];
      card.ReadAt(s, h, sizeof h);
      const uint32_t movi = LoadLE32(h + kKVMoviSizeOffset);
      f->regions.push_back({s, 512});
      f->regions.push_back({s + 512, std::min<uint32_t>(movi, 0x10000)});
      f->regions.push_back({s + kKVMoviListOffset + movi, 0x2000});
      f->regions.push_back({s + kCardIqBlock.offset, 512});
      f->regions.push_back({s + kCardGSensorBlock.offset, 512});
      f->regions.push_back({s + kCardGpsBlock.offset, 512});
    }
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(TheFixture().folder, ec);
    });
    return f;
  }();
  return *fixture;
}

JobRecord Record(int32_t ordinal, int32_t first, int32_t count, const fs::path& base) {
  JobRecord r{};
  r.ordinal = ordinal;
  r.first = first;
  r.count = count;
  const std::string text = base.string();
  for (size_t k = 0; k < text.size() && k + 1 < std::size(r.output_path); ++k)
    r.output_path[k] = static_cast<char16_t>(text[k]);
  return r;
}

}  // namespace

namespace {

void RunJobs(const uint8_t* data, size_t size) {
  Fixture& f = TheFixture();
  static MemoryCard card(f.base, f.card_bytes);
  card.Reset();

  // Eight control bytes choose the unlock, delete and second backup requests; then patches follow:
  // region, 16-bit offset in it, length - 1, bytes.
  uint8_t control[8] = {};
  const size_t head = std::min<size_t>(size, sizeof control);
  if (head > 0) std::memcpy(control, data, head);
  size_t at = head;
  while (at + 4 <= size) {
    const Region& r = f.regions[data[at] % f.regions.size()];
    const uint32_t offset = LoadLE16(data + at + 1) % r.size;
    const size_t wanted = size_t{data[at + 3]} + 1;
    at += 4;
    const size_t n = std::min({wanted, size - at, size_t{r.size - offset}});
    card.Patch(r.at + offset, data + at, n);
    at += n;
  }

  static std::vector<uint8_t> work(kJobWorkBufferBytes);
  // TRACKETTE_FUZZ_VERBOSE=1 shows what the jobs made of an input.
  static const bool verbose = std::getenv("TRACKETTE_FUZZ_VERBOSE") != nullptr;
  FuzzJobEnv env(card, f.volume, work);
  if (!env.Load()) {
    if (verbose) std::fprintf(stderr, "no directory\n");
    return;
  }

  std::vector<JobRecord> repair;
  for (const JobFileEntry* e : env.Recordings())
    repair.push_back(Record(e->ordinal, 0, 0, {}));
  // Control byte 5, bit 0: the backup reads the card as it is, without a repair before it.
  const bool repaired = (control[5] & 1) == 0 && !repair.empty() &&
                        RepairByGroup(env, repair.data(), static_cast<int>(repair.size()));

  if (!env.Load()) return;
  JobRecord backup[2] = {
      Record(0, 0, static_cast<int32_t>(env.Recordings().size()), f.folder / "all"),
      Record(0, static_cast<int8_t>(control[6]), static_cast<int8_t>(control[7]),
             f.folder / "part")};
  // Control byte 5, bit 1: the second request too (most runs back up once, which is the most
  // expensive job here).
  const bool saved = FATSaveByGroup(env, backup, (control[5] & 2) != 0 ? 2 : 1);
  if (verbose) {
    std::fprintf(stderr, "recordings %zu repaired %d saved %d:", env.Recordings().size(), repaired,
                 saved);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(f.folder, ec))
      std::fprintf(stderr, " %s=%llu", entry.path().filename().c_str(),
                   static_cast<unsigned long long>(entry.file_size(ec)));
    std::fprintf(stderr, "\n");
  }

  if (!env.Load()) return;
  JobRecord unlock = Record(control[0], 0, static_cast<int8_t>(control[1]), {});
  UnlockByGroup(env, nullptr, &unlock, 1);

  if (!env.Load()) return;
  JobRecord del =
      Record(control[2], static_cast<int8_t>(control[3]), static_cast<int8_t>(control[4]), {});
  DeleteByGroup(env, &del, 1);
}

}  // namespace

// Fontconfig keeps its configuration for the life of the process and nothing tears it down.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One run over the card as simulated first: the font and codec libraries keep what they set up
  // on first use, which would otherwise look like a leak of the first input that needs them.
  static const bool warmed = [] {
    RunJobs(nullptr, 0);
    return true;
  }();
  (void)warmed;
  RunJobs(data, size);
  return 0;
}
