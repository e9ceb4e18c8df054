#include "present/jpeg_files.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/byte_order.h"
#include "present/huffman_tables.h"

namespace trackette {
namespace {

// A file written in binary mode; closed on every path, with the close result available.
class OutFile {
 public:
  explicit OutFile(const std::filesystem::path& path) : m_file(std::fopen(path.c_str(), "wb")) {}
  ~OutFile() { Close(); }
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  bool is_open() const { return m_file != nullptr; }
  bool Write(const void* data, size_t size) {
    return size == 0 || std::fwrite(data, 1, size, m_file) == size;
  }
  // True when the file was closed without an error.
  bool Close() {
    if (m_file == nullptr) return true;
    const bool ok = std::fclose(m_file) == 0;
    m_file = nullptr;
    return ok;
  }

 private:
  std::FILE* m_file;
};

constexpr uint8_t kSoi = 0xD8;
constexpr uint8_t kApp0 = 0xE0;
constexpr uint8_t kComment = 0xFE;

// Start of image and the JFIF segment of the GPS-tagged file, then the start of the Exif
// segment (APP1, length 180, "Exif" and two 0 bytes).
constexpr std::array<uint8_t, 30> kExifFileHead = {
    0xFF, kSoi, 0xFF, kApp0, 0x00, 0x10, 'J',  'F',  'I',  'F', 0x00, 0x01, 0x02, 0x02, 0x00,
    0x00, 0x00, 0x00, 0x00,  0x00, 0xFF, 0xE1, 0x00, 0xB4, 'E', 'x',  'i',  'f',  0x00, 0x00};

// Start of image and the JFIF segment of the plain file.
constexpr std::array<uint8_t, 20> kPlainFileHead = {0xFF, kSoi, 0xFF, kApp0, 0x00, 0x10, 'J',
                                                    'F',  'I',  'F',  0x00,  0x01, 0x01, 0x00,
                                                    0x00, 0x01, 0x00, 0x01,  0x00, 0x00};

constexpr size_t kTiffSize = 172;
constexpr uint32_t kGpsDirectory = 26;
constexpr uint32_t kLatitudeData = 116;
constexpr uint32_t kLongitudeData = 140;
constexpr uint32_t kSpeedData = 164;

static_assert(kExifFileHead.size() + kTiffSize + kHuffmanSegmentSize == kExifJpegHeaderSize);
static_assert(kPlainFileHead.size() + kHuffmanSegmentSize == kPlainJpegHeaderSize);
static_assert(kExifFileHead.size() - 20 - 2 + kTiffSize == 180);  // the APP1 length

// A non-negative value truncated to a RATIONAL part; nonsense (NaN, negative) gives 0.
uint32_t RationalPart(double value) {
  if (!(value >= 0)) return 0;
  if (value >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(value);
}

void PutEntry(uint8_t* p, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
  StoreLE16(p, tag);
  StoreLE16(p + 2, type);
  StoreLE32(p + 4, count);
  StoreLE32(p + 8, value);
}

// An ASCII entry of one letter: the letter, a 0 byte and two padding bytes 0.
void PutLetterEntry(uint8_t* p, uint16_t tag, char letter) {
  PutEntry(p, tag, 2, 2, 0);
  p[8] = static_cast<uint8_t>(letter);
}

void PutRational(uint8_t* p, uint32_t numerator, uint32_t denominator) {
  StoreLE32(p, numerator);
  StoreLE32(p + 4, denominator);
}

// Degrees, minutes and seconds of a coordinate, each truncated, as three RATIONALs over 1.
void PutCoordinate(uint8_t* p, double coordinate) {
  const double a = std::fabs(coordinate);
  const double degrees = std::trunc(a);
  const double minutes = std::trunc((a - degrees) * 60);
  const double seconds = std::trunc((a - degrees - minutes / 60) * 3600);
  PutRational(p, RationalPart(degrees), 1);
  PutRational(p + 8, RationalPart(minutes), 1);
  PutRational(p + 16, RationalPart(seconds), 1);
}

// The TIFF block of the Exif segment: directory 0 pointing at the GPS directory, which holds the
// version, the latitude and longitude with their references and the speed in km/h.
std::array<uint8_t, kTiffSize> BuildGpsTiff(double latitude, double longitude, double speed) {
  std::array<uint8_t, kTiffSize> t{};
  uint8_t* p = t.data();
  p[0] = 'I';
  p[1] = 'I';
  StoreLE16(p + 2, 42);
  StoreLE32(p + 4, 8);
  StoreLE16(p + 8, 1);
  PutEntry(p + 10, 0x8825, 4, 1, kGpsDirectory);
  StoreLE32(p + 22, 0);

  StoreLE16(p + 26, 7);
  uint8_t* e = p + 28;
  PutEntry(e, 0, 1, 4, 0);
  e[8] = 2;
  e[9] = 2;
  PutLetterEntry(e + 12, 1, latitude > 0 ? 'N' : 'S');
  PutEntry(e + 24, 2, 5, 3, kLatitudeData);
  PutLetterEntry(e + 36, 3, longitude > 0 ? 'E' : 'W');
  PutEntry(e + 48, 4, 5, 3, kLongitudeData);
  PutLetterEntry(e + 60, 12, 'K');
  PutEntry(e + 72, 13, 5, 1, kSpeedData);
  StoreLE32(p + 112, 0);

  PutCoordinate(p + kLatitudeData, latitude);
  PutCoordinate(p + kLongitudeData, longitude);
  PutRational(p + kSpeedData, RationalPart(std::trunc(speed * 10)), 10);
  return t;
}

void ReportBadFrame(const char* writer, int size, const std::filesystem::path& path) {
  std::fprintf(stderr, "%s - Frame of %d bytes is not a JPEG picture, %s not written\n", writer,
               size, path.c_str());
}

}  // namespace

int JpegHeadSize(const uint8_t* data, int size) {
  if (data == nullptr || size < 6) return -1;
  if (data[0] != 0xFF || data[1] != kSoi || data[2] != 0xFF) return -1;
  if (data[3] != kApp0 && data[3] != kComment) return -1;
  const int length = LoadBE16(data + 4);  // counts its own two bytes
  if (length < 2) return -1;
  const int head = 4 + length;
  return head < size ? head : -1;
}

int WriteExifJpeg(const _frame_t& frame, const std::filesystem::path& path) {
  std::array<uint8_t, kExifJpegHeaderSize> header;
  const std::array<uint8_t, kTiffSize> tiff =
      BuildGpsTiff(frame.latitude, frame.longitude, frame.speed_kmh);
  std::memcpy(header.data(), kExifFileHead.data(), kExifFileHead.size());
  std::memcpy(header.data() + kExifFileHead.size(), tiff.data(), tiff.size());
  std::memcpy(header.data() + kExifFileHead.size() + kTiffSize, StandardHuffmanTables.data(),
              kHuffmanSegmentSize);

  const uint8_t* data = frame.data;
  const int size = frame.fsize;
  const int skip = JpegHeadSize(data, size);
  if (skip < 0) {
    ReportBadFrame("WriteExifJpeg", size, path);
    return -1;
  }

  OutFile file(path);
  if (!file.is_open()) {
    std::fprintf(stderr, "Error creating file %s\n", path.c_str());
    return -1;
  }
  // Header, TIFF header, rest of the TIFF block, Huffman tables, picture: one block each.
  const struct {
    const uint8_t* data;
    size_t size;
  } blocks[] = {
      {header.data(), 30},
      {header.data() + 30, 8},
      {header.data() + 38, 164},
      {header.data() + 202, kHuffmanSegmentSize},
      {data + skip, static_cast<size_t>(size - skip)},
  };
  int result = 0;
  for (const auto& block : blocks) {
    if (!file.Write(block.data, block.size)) {
      std::fprintf(stderr, "Error writing to file %s\n", path.c_str());
      result = -1;
      break;
    }
  }
  if (result == 0) std::printf("Wrote file %s\n", path.c_str());
  if (!file.Close()) {
    std::fprintf(stderr, "Error writing to file %s\n", path.c_str());
    return 1;
  }
  return result;
}

bool SaveJPEG(const uint8_t* data, int size, const std::filesystem::path& path) {
  const int skip = JpegHeadSize(data, size);
  if (skip < 0) {
    ReportBadFrame("SaveJPEG", size, path);
    return false;
  }
  OutFile file(path);
  if (!file.is_open()) {
    std::fprintf(stderr, "SaveJPEG - Error creating file %s\n", path.c_str());
    return false;
  }
  std::array<uint8_t, kPlainJpegHeaderSize> header;
  std::memcpy(header.data(), kPlainFileHead.data(), kPlainFileHead.size());
  std::memcpy(header.data() + kPlainFileHead.size(), StandardHuffmanTables.data(),
              kHuffmanSegmentSize);
  const bool written = file.Write(header.data(), header.size()) &&
                       file.Write(data + skip, static_cast<size_t>(size - skip));
  if (!written) std::fprintf(stderr, "SaveJPEG - Error writing to file %s\n", path.c_str());
  // A failed close loses buffered bytes: the file is not complete.
  if (!file.Close()) {
    std::fprintf(stderr, "SaveJPEG - Error writing to file %s\n", path.c_str());
    return false;
  }
  return written;
}

bool SaveJPEG2(const uint8_t* data, int size, const std::filesystem::path& path) {
  if (data == nullptr || size <= 0) {
    std::fprintf(stderr, "SaveJPEG2 - Nothing to write to file %s\n", path.c_str());
    return false;
  }
  OutFile file(path);
  if (!file.is_open()) {
    std::fprintf(stderr, "SaveJPEG2 - Error creating file %s\n", path.c_str());
    return false;
  }
  const bool written = file.Write(data, static_cast<size_t>(size));
  if (!written) std::fprintf(stderr, "SaveJPEG2 - Error writing to file %s\n", path.c_str());
  if (!file.Close()) {
    std::fprintf(stderr, "SaveJPEG2 - Error writing to file %s\n", path.c_str());
    return false;
  }
  return written;
}

}  // namespace trackette
