/*
 * Opens the reader without parsing, then reads the header, GPS, G-sensor and image-quality buffers
 * in turn. Each buffer is held by a unique_ptr that hands it back to FreeBuffer.
 */
#include "format/recording_meta.h"

#include <cstring>
#include <memory>

#include "format/kv_avi_codec.h"

namespace trackette {

bool LoadRecordingMeta(const std::filesystem::path& path, RecordingMeta* meta, std::string* error) {
  KVAVICodec codec;
  if (codec.Reader().Open(path, false) != 0) {
    if (error != nullptr) *error = "not a readable AVI file";
    return false;
  }
  auto release = [&codec](uint8_t* p) { codec.FreeBuffer(p); };
  using Buffer = std::unique_ptr<uint8_t, decltype(release)>;
  uint32_t size = 0;

  Buffer header(codec.ReadHeader(&size), release);
  // header_size keeps the payload size even when the payload is too short to fill meta->header.
  meta->header_size = header ? size : 0;
  if (header && size >= sizeof(RecordingHeader)) {
    RecordingHeader h;
    std::memcpy(&h, header.get(), sizeof h);
    meta->header = h;
  }

  size = 0;
  Buffer gps(codec.ReadGps(&size), release);
  if (gps) meta->gps = DecodeGps(gps.get(), size);

  size = 0;
  Buffer gsensor(codec.ReadGSensor(&size, &meta->gsensor_header), release);
  meta->gsensor = CopyRecords<GSensorSample>(gsensor.get(), size);

  size = 0;
  // The image-quality header is read into a local and is not kept in meta.
  IqHeader iq_header{};
  Buffer iq(codec.ReadIq(&size, &iq_header), release);
  if (iq) meta->iq = DecodeIq(iq.get(), size);
  return true;
}

}  // namespace trackette
