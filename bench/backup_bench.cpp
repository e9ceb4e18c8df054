// Backing up a group of plain 720p recordings from a card image into AVI files (the job over a
// job environment that reads the image), against copying the same recording extents (header,
// movie data and index of each recording) with a plain read + write loop and with dd. The card
// is made once by the recorder simulator: 4 recordings of 10 seconds at 30 frames per second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/byte_order.h"
#include "jobs/backup_by_group.h"
#include "jobs/card_job_env.h"
#include "sim/sim_card.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;

// A byte range of the card image, from a recording's first byte (its header) to the end of its
// index.
struct Extent {
  uint64_t address;
  uint64_t bytes;
};

// Builds the simulated card once, then reads each recording's header and index from it to find the
// extent the copy benchmarks replay; all three benchmarks share the image, the extents and their
// byte total.
class BackupInput {
 public:
  BackupInput() {
    // The process id keeps the folders of concurrent runs apart.
    m_dir = fs::temp_directory_path() / ("trackette-backup-bench-" + std::to_string(::getpid()));
    fs::create_directories(m_dir);
    m_image = m_dir / "card.img";
    sim::SimCardScenario scenario;
    scenario.base.width = 1280;
    scenario.base.height = 720;
    scenario.base.fps = 30;
    scenario.base.seconds = 10;
    scenario.groups = {4};
    sim::SimCardOptions options;
    options.gps_log = false;
    std::string error;
    // The recordings are built before the card is written; either step fills error when it fails.
    m_ok = sim::BuildSimCardRecordings(scenario, &options.recordings, &error) &&
           sim::WriteSimCard(options, m_image, &m_result, &error);
    if (!m_ok) {
      std::fprintf(stderr, "backup bench: %s\n", error.c_str());
      return;
    }
    const int fd = ::open(m_image.c_str(), O_RDONLY | O_CLOEXEC);
    for (const sim::SimCardSlot& slot : m_result.slots) {
      // Start of a recording from its slot number: slot 0 begins at data_region + 0x8000, slot 1
      // at data_region + 4097 * 0x8000.
      const uint64_t s = m_result.data_region + (1 + 4096ull * slot.slot) * 0x8000;
      uint8_t header[512], index[512];
      // A short read skips this slot, which leaves fewer than 4 extents and makes ok() false.
      if (::pread(fd, header, 512, static_cast<off_t>(s)) != 512) continue;
      // The index lies 500 bytes past the 32-bit little-endian value at header offset 504; a value
      // of 1000000 puts it at s + 1000500.
      const uint64_t index_at = s + 500 + LoadLE32(header + 504);
      if (::pread(fd, index, 512, static_cast<off_t>(index_at)) != 512) continue;
      // The extent ends 16 bytes past the index start plus the value at index offset 12; with
      // index_at = s + 1000500 and a value of 4800, bytes = 1005316.
      m_extents.push_back({s, index_at + 16 + LoadLE32(index + 12) - s});
      m_bytes += m_extents.back().bytes;
    }
    ::close(fd);
  }
  ~BackupInput() {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  // Four extents are needed because the scenario asks for one group of 4 recordings.
  bool ok() const { return m_ok && m_extents.size() == 4; }
  const fs::path& image() const { return m_image; }
  const fs::path& dir() const { return m_dir; }
  uint64_t data_region() const { return m_result.data_region; }
  const std::vector<Extent>& extents() const { return m_extents; }
  uint64_t bytes() const { return m_bytes; }

 private:
  fs::path m_dir;
  fs::path m_image;
  sim::SimCardResult m_result;
  std::vector<Extent> m_extents;
  uint64_t m_bytes = 0;
  bool m_ok = false;
};

// Made on first use and shared by every benchmark; the destructor removes the folder at program
// exit.
const BackupInput& Input() {
  static BackupInput input;
  return input;
}

void BM_BackupGroup(benchmark::State& state) {
  if (!Input().ok()) {
    state.SkipWithError("the card image could not be made");
    return;
  }
  const fs::path out = Input().dir() / "out";
  for (auto _ : state) {
    // Made anew each iteration because the end of the iteration removes it.
    fs::create_directories(out);
    // A new environment per iteration, so every run loads the card from scratch.
    test::CardJobEnv env;
    if (!env.Load(Input().image(), Input().data_region())) {
      state.SkipWithError("the card does not load");
      return;
    }
    JobRecord record{};
    record.count = 4;
    const std::string base = (out / "G").string();
    // Each char is widened to char16_t; stopping one short of the array end leaves the zero from
    // record{} as terminator.
    for (size_t k = 0; k < base.size() && k + 1 < std::size(record.output_path); ++k)
      record.output_path[k] = static_cast<char16_t>(base[k]);
    if (!FATSaveByGroup(env, &record, 1)) {
      state.SkipWithError("the backup failed");
      return;
    }
    fs::remove_all(out);
  }
  // Throughput counts the recordings' extent bytes, not the size of the AVI files written, so all
  // three benchmarks report against the same total.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Input().bytes()));
}
BENCHMARK(BM_BackupGroup)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyExtentsReadWrite(benchmark::State& state) {
  if (!Input().ok()) {
    state.SkipWithError("the card image could not be made");
    return;
  }
  const fs::path copy = Input().dir() / "copy.bin";
  std::vector<uint8_t> buffer(1 << 20);
  for (auto _ : state) {
    const int in = ::open(Input().image().c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (const Extent& e : Input().extents()) {
      for (uint64_t done = 0; done < e.bytes;) {
        // At most 1 MiB per read, less for the last piece of an extent.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), e.bytes - done));
        const ssize_t got = ::pread(in, buffer.data(), n, static_cast<off_t>(e.address + done));
        // A failed or short read or write ends only this extent; the next extent is still copied.
        if (got <= 0 || ::write(out, buffer.data(), static_cast<size_t>(got)) != got) break;
        done += static_cast<uint64_t>(got);
      }
    }
    ::close(out);
    ::close(in);
  }
  // The copy is removed once, after all iterations, since O_TRUNC already empties it at each open.
  fs::remove(copy);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Input().bytes()));
}
BENCHMARK(BM_CopyExtentsReadWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyExtentsDd(benchmark::State& state) {
  if (!Input().ok() || std::system("command -v dd >/dev/null 2>&1") != 0) {
    state.SkipWithError("no card image or no dd");
    return;
  }
  const fs::path copy = Input().dir() / "copy-dd.bin";
  std::string script;
  for (const Extent& e : Input().extents())
    script += "dd if='" + Input().image().string() +
              "' bs=1M iflag=skip_bytes,count_bytes skip=" + std::to_string(e.address) +
              " count=" + std::to_string(e.bytes) + " status=none;";
  // The braces send every dd's output into one file, the extents concatenated in order, as the
  // read and write loop does.
  const std::string command = "{ " + script + " } > '" + copy.string() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("dd failed");
      return;
    }
  }
  fs::remove(copy);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Input().bytes()));
}
BENCHMARK(BM_CopyExtentsDd)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace trackette
