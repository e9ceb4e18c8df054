/*
 * Builds a simulated recorder card image. A sparse file of the requested size is registered as the
 * only drive, formatted, given default device settings and, when asked, a password. It is then
 * mounted once to learn its files and data region. Each requested recording is generated into a
 * temporary AVI, read back, laid out in card form, and written straight into its slot's clusters
 * together with its metadata blocks. The lock map follows, and the GPS log goes into the last file
 * when asked. BuildSimCardRecordings expands a scenario of groups into the per-slot recordings
 * that WriteSimCard takes.
 */
#include "sim/sim_card.h"

#include <unistd.h>

#include <cstring>
#include <memory>

#include "card/card_layout.h"
#include "card/kv_card_avi_codec.h"
#include "card/qdisk_system.h"
#include "card/sto_reader.h"
#include "common/byte_order.h"
#include "devtools/card_format.h"
#include "devtools/card_tools.h"
#include "platform/block_device.h"
#include "platform/drive_table.h"
#include "sim/card_form_recording.h"
#include "sim/sensor_tracks.h"

namespace trackette::sim {
namespace {

namespace fs = std::filesystem;

// The GPS log file: a 128 KiB header ("GPSL", 28 bytes, then 16380 segment entries of offset and
// record count), the segments' GpsRecords after it.
constexpr uint32_t kGpsLogHeaderSize = 0x20000;
// The segment table starts at byte 32 with 8 bytes per entry: 32 + 16380 × 8 = 131072, exactly the
// header size.
constexpr uint32_t kGpsLogSegments = 16380;
constexpr uint32_t kGpsLogFirstSegment = 32;

bool Fail(std::string* error, const std::string& what) {
  if (error != nullptr) *error = what;
  return false;
}

// Rounds up to a whole number of sectors: one byte past a sector boundary takes a whole extra
// sector, and zero stays zero.
uint64_t RoundUpToSector(uint64_t n) {
  return (n + kSectorSize - 1) / kSectorSize * kSectorSize;
}

// Puts the previous drive table back when the card is done.
class DriveTableScope {
 public:
  // The table is built from the image path alone, without a device scan, and made current. The
  // destructor reinstates the previous table, so every return from WriteSimCard after the scope is
  // created restores it.
  explicit DriveTableScope(const fs::path& image) : m_previous(CurrentDriveTable()) {
    DriveScanOptions options;
    options.scan_devices = false;
    options.named = {image};
    m_table = std::make_shared<const DriveTable>(DriveTable::Scan(options));
    SetCurrentDriveTable(m_table);
  }
  ~DriveTableScope() { SetCurrentDriveTable(m_previous); }
  DriveTableScope(const DriveTableScope&) = delete;
  DriveTableScope& operator=(const DriveTableScope&) = delete;
  const DriveTable& table() const { return *m_table; }

 private:
  std::shared_ptr<const DriveTable> m_previous;
  std::shared_ptr<const DriveTable> m_table;
};

bool CreateSparseImage(const fs::path& image, uint64_t bytes, std::string* error) {
  int err = 0;
  UniqueFd fd = OpenPlainFile(image, true, &err);
  if (!fd.Valid())
    return Fail(error, "cannot create " + image.string() + ": " + std::strerror(err));
  // Truncating to zero first drops any old contents; extending again leaves a hole that reads as
  // zeros.
  if (::ftruncate(fd.Get(), 0) != 0 || ::ftruncate(fd.Get(), static_cast<off_t>(bytes)) != 0)
    return Fail(error, "cannot size " + image.string() + ": " + std::strerror(errno));
  return true;
}

// Writes bytes at an address in whole sectors (the tail of the last one zeroed).
bool WriteSectors(CStoReader& device, uint64_t address, std::vector<uint8_t> bytes) {
  // bytes is taken by value, so the padding never alters the caller's buffer.
  bytes.resize(RoundUpToSector(bytes.size()), 0);
  return device.WriteAt(address, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Generates one recording through a scratch file and lays it out in card form.
bool MakeCardRecording(const SimCardRecording& r, const fs::path& scratch, SimCardSlot* slot,
                       CardFormRecording* card, std::string* error) {
  SimOptions o = r.options;
  // The index is always written, since the card layout is derived from it.
  o.write_index = true;
  CardFormEnding ending;
  // Example: 10 seconds at 30 fps gives full_seconds 10 and extra_frames 15. Eleven seconds are
  // generated with zero frame totals in the headers.
  if (r.power_cut) {
    // The power fails half a second into the second after the last whole one.
    ending.power_cut = true;
    ending.full_seconds = o.seconds;
    ending.extra_frames = std::max<uint32_t>(1, o.fps / 2);
    o.seconds += 1;
    o.zero_total_frames = true;
  }
  std::string problem;
  const bool written = WriteSimRecording(o, scratch, &slot->recording, &problem);
  std::vector<uint8_t> bytes;
  if (written) {
    std::error_code ec;
    const auto size = fs::file_size(scratch, ec);
    int err = 0;
    UniqueFd fd = OpenPlainFile(scratch, false, &err);
    // The whole scratch file is read in one pread; a short read empties bytes, which is reported
    // below.
    if (!ec && fd.Valid()) {
      bytes.resize(size);
      if (::pread(fd.Get(), bytes.data(), size, 0) != static_cast<ssize_t>(size)) bytes.clear();
    }
  }
  std::error_code ignored;
  // The scratch file is removed before any failure is returned, so it never lingers.
  fs::remove(scratch, ignored);
  if (!written) return Fail(error, "slot " + std::to_string(r.slot) + ": " + problem);
  if (bytes.empty()) return Fail(error, "cannot read back the scratch recording");
  if (!LayOutCardRecording(bytes, slot->recording, ending, card, &problem))
    return Fail(error, "slot " + std::to_string(r.slot) + ": " + problem);
  // The slot's counts are filled in only after the layout succeeded.
  slot->slot = r.slot;
  slot->frames = card->frames;
  slot->index_entries = card->index_entries;
  return true;
}

bool WriteBlock(CStoReader& device, uint64_t file, const CardMetadataBlock& block,
                const std::vector<uint8_t>& bytes) {
  // An empty block still gets its first sector cleared, so no stale tag survives.
  return WriteSectors(device, file + block.offset,
                      bytes.empty() ? std::vector<uint8_t>(kSectorSize, 0) : bytes);
}

// Each slot with GPS records gets one segment: an entry holds the offset past the header and the
// record count, and the records follow as raw bytes. Slots beyond 16380 segments are skipped.
std::vector<uint8_t> GpsLogFile(const std::vector<SimCardSlot>& slots) {
  std::vector<uint8_t> log(kGpsLogHeaderSize, 0);
  std::memcpy(log.data(), "GPSL", 4);
  uint32_t segment = 0;
  for (const SimCardSlot& s : slots) {
    const std::vector<GpsRecord>& gps = s.recording.gps;
    if (gps.empty() || segment == kGpsLogSegments) continue;
    const uint32_t offset = static_cast<uint32_t>(log.size() - kGpsLogHeaderSize);
    uint8_t* entry = log.data() + kGpsLogFirstSegment + 8 * segment++;
    StoreLE32(entry, offset);
    StoreLE32(entry + 4, static_cast<uint32_t>(gps.size()));
    const auto* bytes = reinterpret_cast<const uint8_t*>(gps.data());
    log.insert(log.end(), bytes, bytes + gps.size() * sizeof(GpsRecord));
  }
  return log;
}

}  // namespace

bool WriteSimCard(const SimCardOptions& options, const fs::path& image, SimCardResult* result,
                  std::string* error) {
  SimCardResult out;
  // Size checks come before the image is created, so bad options leave no file behind.
  if (options.card_bytes % kSectorSize != 0) return Fail(error, "card size must be whole sectors");
  if (options.card_bytes <= kMinCardSectors * kSectorSize)
    return Fail(error, "the card must be larger than 2 GiB");
  for (const SimCardRecording& r : options.recordings) {
    const std::string problem = CheckSimOptions(r.options);
    if (!problem.empty()) return Fail(error, "slot " + std::to_string(r.slot) + ": " + problem);
  }
  if (!CreateSparseImage(image, options.card_bytes, error)) return false;

  DriveTableScope scope(image);
  const DriveEntry* drive = scope.table().ByPath(image);
  if (drive == nullptr) return Fail(error, "the image cannot be used as a card");
  const char letter = drive->letter;
  int format_error = 0;
  if (!FormatCard(letter, BuildPcVolumeImage(), {}, &format_error))
    return Fail(error, "formatting the card failed (" + std::to_string(format_error) + ")");
  CardTools tools;
  if (tools.WriteDeviceSettings(letter, DeviceSettings{}) != card_result::kOk)
    return Fail(error, "writing the device settings failed");
  if (!options.password.empty() &&
      tools.SetCardPassword(letter, "", options.password) != card_result::kOk)
    return Fail(error, "setting the card password failed");

  // The block destroys the QDiskSystem before the image is opened directly for writing.
  std::vector<DirFileEntry> entries;
  {
    QDiskSystem disk;
    if (disk.Init(letter) != 0) return Fail(error, "the formatted card does not mount");
    disk.StopWatcher();
    entries = disk.Entries();
    out.data_region = disk.DataRegion();
  }
  out.files = static_cast<uint32_t>(entries.size());
  // The GPS log claims the last file, so no recording may use that slot.
  if (options.gps_log && !entries.empty()) out.gps_log_slot = static_cast<int>(entries.size()) - 1;
  std::set<uint32_t> used;
  for (const SimCardRecording& r : options.recordings) {
    // Every slot must exist, must not be the GPS log file, and may appear only once.
    if (r.slot >= out.files || static_cast<int>(r.slot) == out.gps_log_slot)
      return Fail(error,
                  "slot " + std::to_string(r.slot) + " is not a recording file of this card");
    if (!used.insert(r.slot).second)
      return Fail(error, "slot " + std::to_string(r.slot) + " is given twice");
  }

  CStoReader device;
  if (!device.OpenFile(image, true)) return Fail(error, "cannot open the card image");
  auto file_start = [&](uint32_t slot) {
    // Cluster numbering starts at 2 at the data region, so cluster 2 begins exactly at
    // data_region.
    return out.data_region + (uint64_t{FirstCluster(entries[slot])} - 2) * kCardClusterSize;
  };
  // The lock map is read first, so slots without a new recording keep their existing bytes.
  uint8_t lock_map[kSectorSize];
  if (!device.ReadAt(out.data_region + kLockMapOffset, lock_map, kSectorSize))
    return Fail(error, "cannot read the lock map");

  // Process id and image name keep concurrent runs from sharing a scratch file.
  const fs::path scratch =
      fs::temp_directory_path() /
      ("trackette-card-" + std::to_string(::getpid()) + "-" + image.filename().string() + ".avi");
  for (const SimCardRecording& r : options.recordings) {
    SimCardSlot slot;
    CardFormRecording card;
    if (!MakeCardRecording(r, scratch, &slot, &card, error)) return false;
    const uint64_t s = file_start(r.slot);
    if (!WriteSectors(device, s, std::move(card.avi)) ||
        !WriteBlock(device, s, kCardIqBlock, card.iq_block) ||
        !WriteBlock(device, s, kCardGSensorBlock, card.gsensor_block) ||
        !WriteBlock(device, s, kCardGpsBlock, card.gps_block))
      return Fail(error, "writing the recording of slot " + std::to_string(r.slot) + " failed");
    // Each slot owns two lock-map bytes, and the flags go in the second; slot 3 writes byte 7.
    lock_map[2 * r.slot + 1] = r.lock_flags;
    out.slots.push_back(std::move(slot));
  }
  if (!device.WriteAt(out.data_region + kLockMapOffset, lock_map, kSectorSize))
    return Fail(error, "cannot write the lock map");
  // The GPS log is built from the recordings just written, so it only holds their records.
  if (out.gps_log_slot >= 0 &&
      !WriteSectors(device, file_start(static_cast<uint32_t>(out.gps_log_slot)),
                    GpsLogFile(out.slots)))
    return Fail(error, "cannot write the GPS log");
  device.CloseDevice();
  // result is only assigned on success.
  if (result != nullptr) *result = std::move(out);
  return true;
}

bool BuildSimCardRecordings(const SimCardScenario& sc, std::vector<SimCardRecording>* recordings,
                            std::string* error) {
  recordings->clear();
  // Recordings in a group follow each other back to back. Each later group starts gap_seconds
  // after the previous recording ends.
  DateTimeStamp start = sc.base.start;
  uint32_t slot = 0;
  std::set<uint32_t> taken;
  for (size_t g = 0; g < sc.groups.size(); ++g) {
    if (g > 0) start = AddSeconds(start, sc.gap_seconds);
    for (uint32_t k = 0; k < sc.groups[g]; ++k) {
      // Free slots are skipped, so such files stay without a recording.
      while (sc.free_slots.count(slot) != 0)
        ++slot;
      SimCardRecording r;
      r.slot = slot;
      r.options = sc.base;
      r.options.start = start;
      r.options.group_key = static_cast<uint8_t>(g + 1);
      // Adding the slot number gives each recording its own random stream.
      r.options.seed = sc.base.seed + slot;
      const bool two = sc.two_camera.count(slot) != 0;
      const bool half = sc.half_height.count(slot) != 0;
      if (two || half) {
        // Two cameras give 1280×480, or 1440×240 with half height; half height alone gives
        // 720×240.
        r.options.width = two ? (half ? 1440 : 1280) : 720;
        r.options.height = half ? 240 : 480;
      }
      if (auto it = sc.locks.find(slot); it != sc.locks.end()) r.lock_flags = it->second;
      r.power_cut = sc.power_cut.count(slot) != 0;
      start = AddSeconds(start, sc.base.seconds);
      taken.insert(slot);
      recordings->push_back(r);
      ++slot;
    }
  }
  // Every slot named by a lock, power cut, two-camera or half-height set must hold a recording;
  // otherwise the scenario fails with that slot named.
  auto check = [&](uint32_t s, const char* what) {
    if (taken.count(s) != 0) return true;
    return Fail(error, std::string(what) + " names slot " + std::to_string(s) +
                           ", which holds no recording");
  };
  for (const auto& [s, flags] : sc.locks)
    if (!check(s, "a lock")) return false;
  for (uint32_t s : sc.power_cut)
    if (!check(s, "a power cut")) return false;
  for (uint32_t s : sc.two_camera)
    if (!check(s, "two cameras")) return false;
  for (uint32_t s : sc.half_height)
    if (!check(s, "half height")) return false;
  return true;
}

}  // namespace trackette::sim
