// Card images for the tool-box service tests, a raw device that fails at a chosen sector and logs
// every write, and the md5sum oracle for password digests.
#pragma once

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "card/card_fixture.h"
#include "card/sto_reader.h"
#include "devtools/card_format.h"
#include "devtools/card_tools.h"
#include "support/test_support.h"

namespace trackette::test {

constexpr uint64_t kSmallestCard = (2ull << 30) + 512;  // one sector above the 2 GiB limit

// What the faulty device should fail, and what it saw.
struct FaultPlan {
  enum class Op { kNone, kRead, kWrite };
  Op op = Op::kNone;
  uint64_t sector = 0;  // fails a transfer that covers this sector
  int open_error = 0;   // when set, opening the drive fails with this errno
  int faults = 0;       // transfers failed
  std::vector<std::pair<uint64_t, uint32_t>> writes;  // address and size of each write done

  int WritesCovering(uint64_t address) const {
    int n = 0;
    for (const auto& [at, count] : writes)
      n += (address >= at && address < at + count) ? 1 : 0;
    return n;
  }
};

class FaultyDevice : public CDiskSystem {
 public:
  explicit FaultyDevice(std::shared_ptr<FaultPlan> plan) : m_plan(std::move(plan)) {}
  bool ReadAt(uint64_t address, void* buffer, uint32_t count) override {
    if (Hits(FaultPlan::Op::kRead, address, count)) return false;
    return CStoReader::ReadAt(address, buffer, count);
  }
  bool WriteAt(uint64_t address, const void* buffer, uint32_t count) override {
    if (Hits(FaultPlan::Op::kWrite, address, count)) return false;
    const bool ok = CStoReader::WriteAt(address, buffer, count);
    if (ok) m_plan->writes.emplace_back(address, count);
    return ok;
  }

 private:
  bool Hits(FaultPlan::Op op, uint64_t address, uint32_t count) {
    const uint64_t at = m_plan->sector * 512;
    if (m_plan->op != op || at + 512 <= address || at >= address + count) return false;
    ++m_plan->faults;
    return true;
  }
  std::shared_ptr<FaultPlan> m_plan;
};

inline CardTools::DeviceOpener FaultyOpener(std::shared_ptr<FaultPlan> plan) {
  return [plan](int number, bool write, int* error) -> std::unique_ptr<CStoReader> {
    if (plan->open_error != 0) {
      *error = plan->open_error;
      return nullptr;
    }
    auto device = std::make_unique<FaultyDevice>(plan);
    if (!device->OpenDevice(number, write)) {
      *error = device->LastError();
      return nullptr;
    }
    return device;
  };
}

// A sparse card image formatted for the recorder and made drive D.
inline bool MakeRecorderCard(const std::filesystem::path& image, uint64_t size = kSmallestCard) {
  CreateSparse(image, size);
  UseImages({image});
  int error = 0;
  return FormatCard('D', BuildPcVolumeImage(), nullptr, &error);
}

// The settings sector's address on the card of drive D, found through the formatter's layout.
inline uint64_t SettingsAddressOfD() {
  CStoReader device;
  if (!device.OpenDevice(0, false)) return 0;
  uint64_t size = 0;
  device.DiskSize(&size);
  const uint64_t offset = CreateRecordingFiles(device, size / 512, false);
  return offset == 0 ? 0 : 0x8000000 + offset + 9216;
}

// md5sum's lower-case hex digest of the bytes.
inline std::string Md5sum(const std::string& bytes) {
  TempDir dir;
  const auto file = dir / "data";
  WriteFileBytes(file, Bytes(bytes.begin(), bytes.end()));
  const auto r = RunCommand("md5sum " + ShellQuote(file.string()));
  return r.out.substr(0, 32);
}

// md5sum of a byte range of a file (head/tail through dd).
inline std::string Md5sumOfRange(const std::filesystem::path& file, uint64_t offset,
                                 uint64_t size) {
  const auto r = RunCommand("dd if=" + ShellQuote(file.string()) +
                            " iflag=skip_bytes,count_bytes bs=1M skip=" + std::to_string(offset) +
                            " count=" + std::to_string(size) + " status=none | md5sum");
  return r.out.substr(0, 32);
}

// The stored current form of a password's digest, by md5sum.
inline Bytes CurrentFormByMd5sum(const std::string& password) {
  const std::string hex = Md5sum(password);
  return Bytes(hex.begin(), hex.end());
}

// The stored legacy form: md5sum of the first n bytes of the UTF-16LE text (iconv), n being its
// number of UTF-16 units, as the UTF-16LE encoding of the hex text's first 16 characters.
inline Bytes LegacyFormByMd5sum(const std::string& password) {
  TempDir dir;
  const auto file = dir / "pw";
  WriteFileBytes(file, Bytes(password.begin(), password.end()));
  const std::string utf16 = "iconv -f UTF-8 -t UTF-16LE " + ShellQuote(file.string());
  const auto bytes = RunCommand(utf16 + " | wc -c");
  const size_t units = std::stoul(bytes.out) / 2;
  const auto digest = RunCommand(utf16 + " | head -c " + std::to_string(units) + " | md5sum");
  Bytes stored;
  for (int i = 0; i < 16; ++i) {
    stored.push_back(static_cast<uint8_t>(digest.out[i]));
    stored.push_back(0);
  }
  return stored;
}

}  // namespace trackette::test
