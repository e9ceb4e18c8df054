// Listing a card of 256 recordings the way the recording list does it (mount, then for every
// directory entry: open the card file without parsing and build its header from the fixed
// places), against reading the same sectors raw: with dd (one process per run of sectors, as a
// shell script would) and with plain preads in this process. The card image is made once by the
// recorder simulator in a temporary folder (sparse, 33 GiB, 256 recordings of two seconds at 30
// frames per second, so that each index reaches into a second sector).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "card/kv_card_avi_codec.h"
#include "card/qdisk_system.h"
#include "common/byte_order.h"
#include "platform/drive_table.h"
#include "sim/sim_card.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRecordings = 256;

// A run of sectors the listing reads: first byte address and length.
struct SectorRun {
  uint64_t address;
  uint32_t bytes;
};

class CardInput {
 public:
  CardInput() {
    m_dir = fs::temp_directory_path() / ("trackette-card-bench-" + std::to_string(::getpid()));
    fs::create_directories(m_dir);
    m_image = m_dir / "card.img";
    sim::SimCardScenario scenario;
    scenario.base.width = 160;
    scenario.base.height = 120;
    scenario.base.fps = 30;
    scenario.base.seconds = 2;
    scenario.base.quantiser = 20;
    scenario.groups = {64, 64, 64, 64};
    sim::SimCardOptions options;
    options.card_bytes = 33ull << 30;
    options.gps_log = false;
    std::string error;
    m_ok = sim::BuildSimCardRecordings(scenario, &options.recordings, &error) &&
           sim::WriteSimCard(options, m_image, &m_result, &error) &&
           m_result.slots.size() == kRecordings;
    if (!m_ok) {
      std::fprintf(stderr, "card bench: %s\n", error.c_str());
      return;
    }
    DriveScanOptions scan;
    scan.scan_devices = false;
    scan.named = {m_image};
    SetCurrentDriveTable(std::make_shared<const DriveTable>(DriveTable::Scan(scan)));
    CollectRuns();
  }
  ~CardInput() {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  bool ok() const { return m_ok; }
  const fs::path& image() const { return m_image; }
  const std::vector<SectorRun>& runs() const { return m_runs; }
  const fs::path& dd_script() const { return m_script; }

 private:
  // The sectors the listing reads: sector 0 (twice), the recorder boot sector, the directory and
  // the lock map, then per recording its header sector, its index header sector and the sector
  // that holds the last index entry when that is another one.
  void CollectRuns() {
    const uint64_t d = m_result.data_region;
    m_runs = {{0, 512}, {0, 512}, {0x8000000, 512}, {d, 8192}, {d + 8192, 512}};
    const int fd = ::open(m_image.c_str(), O_RDONLY | O_CLOEXEC);
    for (const sim::SimCardSlot& slot : m_result.slots) {
      const uint64_t s = d + (1 + 4096ull * slot.slot) * 0x8000;
      uint8_t header[512];
      if (::pread(fd, header, sizeof header, static_cast<off_t>(s)) != sizeof header) continue;
      const uint64_t index_sector = s + LoadLE32(header + 504) + 500;
      uint8_t index[512];
      if (::pread(fd, index, sizeof index, static_cast<off_t>(index_sector)) != sizeof index)
        continue;
      const uint64_t last = index_sector + 16 + (LoadLE32(index + 12) / 16 - 1) * 16;
      m_runs.push_back({s, 512});
      m_runs.push_back({index_sector, 512});
      if (last / 512 != index_sector / 512) m_runs.push_back({last / 512 * 512, 512});
    }
    ::close(fd);
    m_script = m_dir / "read-sectors.sh";
    std::ofstream script(m_script);
    for (const SectorRun& r : m_runs) {
      script << "dd if='" << m_image.string() << "' of=/dev/null bs=512 skip=" << r.address / 512
             << " count=" << r.bytes / 512 << " status=none\n";
    }
  }

  fs::path m_dir;
  fs::path m_image;
  fs::path m_script;
  sim::SimCardResult m_result;
  std::vector<SectorRun> m_runs;
  bool m_ok = false;
};

const CardInput& Input() {
  static CardInput input;
  return input;
}

void BM_CardListHeaders(benchmark::State& state) {
  if (!Input().ok()) {
    state.SkipWithError("the card image could not be made");
    return;
  }
  size_t listed = 0;
  for (auto _ : state) {
    QDiskSystem disk;
    if (disk.Init('D') != 0) {
      state.SkipWithError("the card does not mount");
      return;
    }
    disk.StopWatcher();
    KVCardAVICodec codec(&disk);
    listed = 0;
    for (const DirFileEntry& e : disk.Entries()) {
      uint32_t size = 0;
      if (codec.Reader().Open(EntryName(e), false) != 0) continue;
      uint8_t* header = codec.ReadHeader(&size);
      listed += header != nullptr && size == 36 ? 1 : 0;
      codec.FreeBuffer(header);
      codec.Reader().Close();
    }
    benchmark::DoNotOptimize(listed);
  }
  if (listed != kRecordings) state.SkipWithError("not every recording was listed");
  state.counters["recordings"] = static_cast<double>(listed);
}
BENCHMARK(BM_CardListHeaders)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CardSectorsPread(benchmark::State& state) {
  if (!Input().ok()) {
    state.SkipWithError("the card image could not be made");
    return;
  }
  std::vector<uint8_t> buffer(8192);
  for (auto _ : state) {
    const int fd = ::open(Input().image().c_str(), O_RDONLY | O_CLOEXEC);
    for (const SectorRun& r : Input().runs())
      benchmark::DoNotOptimize(::pread(fd, buffer.data(), r.bytes, static_cast<off_t>(r.address)));
    ::close(fd);
  }
  state.counters["runs"] = static_cast<double>(Input().runs().size());
}
BENCHMARK(BM_CardSectorsPread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CardSectorsDd(benchmark::State& state) {
  if (!Input().ok() || std::system("command -v dd >/dev/null 2>&1") != 0) {
    state.SkipWithError("no card image or no dd");
    return;
  }
  const std::string command = "sh '" + Input().dd_script().string() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("dd failed");
      return;
    }
  }
  state.counters["runs"] = static_cast<double>(Input().runs().size());
}
BENCHMARK(BM_CardSectorsDd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace trackette
