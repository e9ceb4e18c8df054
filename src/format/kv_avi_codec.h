// A recording on a PC: an AVI reader and an AVI writer over two files of its own, with the
// recorder's metadata (recording header, GPS, G-sensor and image-quality data) kept in chunks
// appended after the RIFF chunk.
#pragma once

#include <cstdint>

#include "format/avi_dec.h"
#include "format/avi_enc.h"
#include "format/disk_file_io.h"
#include "format/kv_codec.h"

namespace trackette {

namespace detail {
// The two files live in a base that is built before, and destroyed after, the reader and the
// writer that use them.
struct KVAVICodecFiles {
  DiskFileIO m_reader_io;
  DiskFileIO m_writer_io;
};
}  // namespace detail

class KVAVICodec : private detail::KVAVICodecFiles,
                   public AVIDec,
                   public AVIEnc,
                   public KVCodecInstance {
 public:
  KVAVICodec();
  ~KVAVICodec() override;
  KVAVICodec(const KVAVICodec&) = delete;
  KVAVICodec& operator=(const KVAVICodec&) = delete;

  // Open, Close and IsOpen exist on both sides; name the side.
  AVIDec& Reader() { return *this; }
  AVIEnc& Writer() { return *this; }

  // Metadata of the file open in the reader.
  uint8_t* ReadGps(uint32_t* size) override;
  uint8_t* ReadGSensor(uint32_t* size, GSensorHeader* header) override;
  uint8_t* ReadIq(uint32_t* size, IqHeader* header) override;
  uint8_t* ReadHeader(uint32_t* size) override;
  void FreeBuffer(uint8_t* buffer) override;

  // Metadata chunks written at the writer's current position, after its index and before it is
  // closed. 0 when everything was written, -1 otherwise.
  int WriteGps(const void* data, uint32_t length);
  int WriteGSensor(const void* data, uint32_t length, const GSensorHeader* header);
  int WriteIq(const void* data, uint32_t length, const IqHeader* header);
  int WriteHeader(const uint32_t (&values)[9]);

 private:
  uint8_t* ReadAppended(uint32_t id, uint32_t* size);
};

}  // namespace trackette
