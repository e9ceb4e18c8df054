// A recording on the recorder's card: an AVI reader (and an unused writer) over two card files,
// with the recording header built from the fixed places of the recorder's AVI header and the
// sensor data read from the three 32 KiB metadata blocks near the end of the preallocated file.
#pragma once

#include <cstdint>

#include "card/qdisk_file_io.h"
#include "format/avi_dec.h"
#include "format/avi_enc.h"
#include "format/kv_codec.h"

namespace trackette {

class QDiskSystem;

// The metadata blocks of a card recording, by their offset in the recording file.
struct CardMetadataBlock {
  uint32_t offset;       // in the recording file
  char tag[5];           // first four bytes of the block
  uint32_t data_offset;  // where the data start, from the block's first byte
};
inline constexpr CardMetadataBlock kCardIqBlock = {0x7FE8000, "KVIQ", 12};
inline constexpr CardMetadataBlock kCardGSensorBlock = {0x7FF0000, "KVGS", 8};
inline constexpr CardMetadataBlock kCardGpsBlock = {0x7FF8000, "KVGI", 8};
// Each block owns 32 KiB of the file; a longer stated length is cut to what the block holds.
inline constexpr uint32_t kCardMetadataBlockSize = 0x8000;
// A card recording's size in MiB is never given as more than its preallocated file.
inline constexpr uint32_t kCardMaxSizeMiB = 128;

namespace detail {
// The two card files live in a base that is built before, and destroyed after, the reader and
// the writer that use them.
struct KVCardAVICodecFiles {
  explicit KVCardAVICodecFiles(QDiskSystem* system) : m_reader_io(system), m_writer_io(system) {}
  QDiskFileIO m_reader_io;
  QDiskFileIO m_writer_io;
};
}  // namespace detail

class KVCardAVICodec : private detail::KVCardAVICodecFiles,
                       public AVIDec,
                       public AVIEnc,
                       public KVCodecInstance {
 public:
  // Card names resolve through `system`, which must outlive the codec.
  explicit KVCardAVICodec(QDiskSystem* system);
  ~KVCardAVICodec() override;
  KVCardAVICodec(const KVCardAVICodec&) = delete;
  KVCardAVICodec& operator=(const KVCardAVICodec&) = delete;

  // Open, Close and IsOpen exist on both sides; name the side.
  AVIDec& Reader() { return *this; }
  AVIEnc& Writer() { return *this; }

  // Metadata of the recording open in the reader (opened with or without parsing).
  uint8_t* ReadGps(uint32_t* size) override;
  uint8_t* ReadGSensor(uint32_t* size, GSensorHeader* header) override;
  uint8_t* ReadIq(uint32_t* size, IqHeader* header) override;
  // The 36-byte header built from the fixed places of the AVI header.
  uint8_t* ReadHeader(uint32_t* size) override;
  void FreeBuffer(uint8_t* buffer) override;

  // Picture size found by the last successful ReadHeader (0 before).
  uint32_t Width() const { return m_width; }
  uint32_t Height() const { return m_height; }

  QDiskFileIO& ReaderIO() { return m_reader_io; }

 private:
  bool ReadAt(uint64_t offset, void* buffer, uint32_t count);
  uint8_t* ReadBlock(const CardMetadataBlock& block, uint32_t* size, uint8_t* head);
  bool SizeFromIndex(uint32_t movi_size, uint32_t total_frames, uint16_t* size_mib,
                     bool* has_index);

  uint32_t m_width = 0;
  uint32_t m_height = 0;
};

}  // namespace trackette
