// Firmware upload: the image goes into one of two slots inside the card's first 128 MiB, behind a
// header sector with its checksum and size, where the recorder picks it up at its next start.
#include <algorithm>
#include <cstring>
#include <new>

#include "card/card_layout.h"
#include "common/byte_order.h"
#include "common/trace.h"
#include "devtools/card_session.h"
#include "devtools/card_tools.h"

namespace trackette {

namespace {

constexpr uint32_t kPartialOffset = 4096;
constexpr uint32_t kPartialSize = 0x9F000;  // 651264 bytes
constexpr uint32_t kPartialWordOffset = 4092;
constexpr uint32_t kSlotChoiceOffset = 688632;

bool InSizeRange(size_t size) {
  return size >= kMinFirmwareSize && size <= kMaxFirmwareSize;
}

}  // namespace

uint32_t FirmwareChecksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 1 < size; i += 2)
    sum += LoadLE16(data + i);
  if (i < size) sum += data[i];  // the last byte with a zero byte after it
  return sum;
}

uint32_t FirmwarePartialChecksum(const std::vector<uint8_t>& image) {
  if (!InSizeRange(image.size())) return 0;
  return FirmwareChecksum(image.data() + kPartialOffset, kPartialSize);
}

bool IsValidFirmwareImage(const std::vector<uint8_t>& image) {
  if (!InSizeRange(image.size())) return false;
  if (std::memcmp(image.data(), "KVBOOT", 6) == 0) return true;
  return LoadLE32(image.data() + kPartialWordOffset) == FirmwarePartialChecksum(image);
}

uint64_t FirmwareSlotAddress(const std::vector<uint8_t>& image, int target) {
  if (target == 120) return kFirmwareSlot1;
  if (target == 125) return kFirmwareSlot2;
  if (target != 0) return 0;
  // An image larger than 688632 bytes whose word there is set goes to the 120 MiB slot; the
  // word's bytes past the end of the file count as the zeros that pad it to whole sectors.
  if (image.size() <= kSlotChoiceOffset) return kFirmwareSlot2;
  uint8_t word[4] = {};
  std::memcpy(word, image.data() + kSlotChoiceOffset,
              std::min<size_t>(4, image.size() - kSlotChoiceOffset));
  return LoadLE32(word) != 0 ? kFirmwareSlot1 : kFirmwareSlot2;
}

int CardTools::UploadFirmware(char letter, const std::vector<uint8_t>& image, int target) {
  if (target != 0 && target != 120 && target != 125) return card_result::kFailed;
  CardSession card(m_opener);
  const int opened = card.Open(letter, true, true);
  if (opened != card_result::kOk) return WriteOpenFailure(opened);
  if (!IsValidFirmwareImage(image)) return card_result::kInvalid;
  bool read_failed = false;
  if (!card.HasRecorderPcVolume(&read_failed))
    return read_failed ? card_result::kFailed : card_result::kNotRecorderFormat;

  const uint64_t slot = FirmwareSlotAddress(image, target);
  const uint32_t size =
      static_cast<uint32_t>((image.size() + kSectorSize - 1) / kSectorSize) * kSectorSize;
  // The image must end before the recorder volume: an image running past 128 MiB would overwrite
  // the recorder's boot sector and file system.
  if (slot + kSectorSize + size > VBR_START_ADDR) {
    Trace("CDiskSystem::UploadFirmware - image of %u bytes does not fit the slot at %llx\n", size,
          static_cast<unsigned long long>(slot));
    return card_result::kInvalid;
  }
  std::vector<uint8_t> header, block;
  try {
    header.assign(kSectorSize, 0);
    block.assign(kFirmwareBlockSize, 0);
  } catch (const std::bad_alloc&) {
    return card_result::kOutOfMemory;
  }
  StoreLE32(header.data(), FirmwareChecksum(image.data(), image.size()));
  StoreLE32(header.data() + 4, size);
  if (!card.Device().WriteAt(slot, header.data(), kSectorSize)) return card_result::kFailed;

  const uint32_t blocks = (size + 102911) / kFirmwareBlockSize;
  for (uint32_t i = 0; i < blocks; ++i) {
    const uint64_t from = uint64_t{i} * kFirmwareBlockSize;
    const uint64_t address = slot + kSectorSize + from;
    // The zero padding of the last block stops where the recorder volume begins.
    if (address >= VBR_START_ADDR) break;
    std::fill(block.begin(), block.end(), 0);
    if (from < image.size()) {
      const size_t count = std::min<size_t>(kFirmwareBlockSize, image.size() - from);
      std::memcpy(block.data(), image.data() + from, count);
    }
    const auto count =
        static_cast<uint32_t>(std::min<uint64_t>(kFirmwareBlockSize, VBR_START_ADDR - address));
    if (!card.Device().WriteAt(address, block.data(), count)) return card_result::kFailed;
  }
  card.Close();
  SetTimeZone(letter, LocalUtcOffsetHours());
  return card_result::kOk;
}

}  // namespace trackette
