// The SD speed test: sequential reads and a write test that writes back every block it has just
// read, on the card's last 128 MiB, so that no byte of the card changes.
#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "card/card_layout.h"
#include "common/trace.h"
#include "devtools/card_session.h"
#include "devtools/card_tools.h"

namespace trackette {

namespace {

constexpr uint32_t kBlock = 65536;
constexpr int kReadBlocks = 10;
constexpr int kWriteBlocks = 2000;
constexpr uint64_t kLastArea = 0x40000;          // sectors: the last 128 MiB
constexpr uint64_t kWriteTestBytes = 0x7D00000;  // 2000 blocks of 64 KiB, 125 MiB
constexpr uint64_t kReadTestKiB = kReadBlocks * 64;

}  // namespace

std::string SpeedTestResult::Text() const {
  char text[128];
  std::snprintf(text, sizeof text, "%s%llu kB/sec  %s%llu kB/sec",
                "Read speed :", static_cast<unsigned long long>(read_kb_per_s),
                "Write speed :", static_cast<unsigned long long>(write_kb_per_s));
  return text;
}

int CardTools::SpeedTest(char letter, const Progress& progress, SpeedTestResult* result) {
  CardSession card(m_opener);
  const int opened = card.Open(letter, true, true);
  if (opened != card_result::kOk) return WriteOpenFailure(opened);
  if (card.TotalSectors() < kLastArea) return card_result::kFailed;
  std::vector<uint8_t> block;
  try {
    block.assign(kBlock, 0);
  } catch (const std::bad_alloc&) {
    return card_result::kFailed;
  }
  CStoReader& device = card.Device();
  uint64_t at = (card.TotalSectors() - kLastArea) * kSectorSize;

  const uint64_t read_start = m_clock();
  for (int i = 0; i < kReadBlocks; ++i, at += kBlock) {
    if (!device.ReadAt(at, block.data(), kBlock)) return card_result::kFailed;
  }
  // A test faster than the clock's resolution counts as one tick: never divide by zero.
  const uint64_t read_us = std::max<uint64_t>(m_clock() - read_start, 1);

  const uint64_t write_start = m_clock();
  for (int i = 0; i < kWriteBlocks; ++i, at += kBlock) {
    if (!device.ReadAt(at, block.data(), kBlock) || !device.WriteAt(at, block.data(), kBlock))
      return card_result::kFailed;
    if (progress) progress(i / 20 + 1);
  }
  uint8_t sector[kSectorSize];
  if (!device.ReadAt(0, sector, kSectorSize) || !device.WriteAt(0, sector, kSectorSize))
    return card_result::kFailed;
  // Closing flushes the written blocks to the card; that belongs to the write time.
  card.Close();
  const uint64_t write_us = std::max<uint64_t>(m_clock() - write_start, 1);

  SpeedTestResult r;
  r.read_us = read_us;
  r.write_us = write_us;
  // kB/s as the tool box shows them: 640 KiB read in read_us, 125 MiB written per millisecond.
  r.read_kb_per_s = kReadTestKiB * 1000000 / read_us;
  r.write_kb_per_s = kWriteTestBytes * 1000 / write_us;
  *result = r;
  return card_result::kOk;
}

}  // namespace trackette
