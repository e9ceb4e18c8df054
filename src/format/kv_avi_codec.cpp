/*
 * Gives KVAVICodec its metadata methods. Reads look up chunks appended after the RIFF chunk of the
 * file open in the reader, through m_reader_io, and writes append chunks through m_writer_io at
 * the writer's current position. Each sensor read fills its header record from a separate header
 * chunk before returning the data chunk. Buffers handed out come from malloc, either here or from
 * ReadAppendedChunk, whose buffers this file itself releases with free, so FreeBuffer can release
 * any of them.
 */
#include "format/kv_avi_codec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/byte_order.h"
#include "format/appended_chunks.h"
#include "format/cut_recording.h"

namespace trackette {

namespace {

// Zeroes a stored header record and fills it with the first bytes of its chunk's payload (a
// shorter payload leaves the rest zero, a longer one is cut).
void ReadHeaderChunk(FileIOInstance* io, uint32_t id, void* header, size_t header_size) {
  std::memset(header, 0, header_size);
  uint32_t size = 0;
  uint8_t* bytes = ReadAppendedChunk(io, id, &size);
  if (bytes == nullptr) return;
  std::memcpy(header, bytes, std::min<size_t>(size, header_size));
  std::free(bytes);
}

}  // namespace

// The two files are members of the first base, so they are already built when AVIDec and AVIEnc
// receive their addresses.
KVAVICodec::KVAVICodec() : AVIDec(&m_reader_io), AVIEnc(&m_writer_io) {}

KVAVICodec::~KVAVICodec() = default;

uint8_t* KVAVICodec::ReadAppended(uint32_t id, uint32_t* size) {
  *size = 0;
  if (AVIDec::IsOpen() == 0) return nullptr;
  return ReadAppendedChunk(&m_reader_io, id, size);
}

uint8_t* KVAVICodec::ReadGps(uint32_t* size) {
  return ReadAppended(FourCC("gps1"), size);
}

uint8_t* KVAVICodec::ReadGSensor(uint32_t* size, GSensorHeader* header) {
  if (header != nullptr) {
    std::memset(header, 0, sizeof(*header));
    if (AVIDec::IsOpen() != 0)
      ReadHeaderChunk(&m_reader_io, FourCC("gsrh"), header, sizeof(*header));
  }
  return ReadAppended(FourCC("gsr1"), size);
}

uint8_t* KVAVICodec::ReadIq(uint32_t* size, IqHeader* header) {
  if (header != nullptr) {
    std::memset(header, 0, sizeof(*header));
    if (AVIDec::IsOpen() != 0)
      ReadHeaderChunk(&m_reader_io, FourCC("iqdh"), header, sizeof(*header));
  }
  return ReadAppended(FourCC("iqd1"), size);
}

uint8_t* KVAVICodec::ReadHeader(uint32_t* size) {
  uint8_t* stored = ReadAppended(FourCC("kvh1"), size);
  if (stored != nullptr || AVIDec::IsOpen() == 0) return stored;
  // A cut copy lost its appended chunks; its fixed AVI header stands in for the stored header.
  RecordingHeader header{};
  if (!HeaderOfCutRecording(&m_reader_io, &header)) return nullptr;
  // Copied into a malloc buffer so that the caller releases it with FreeBuffer, like a stored
  // header. Its size is always sizeof(RecordingHeader), so callers see a full-length header.
  auto* out = static_cast<uint8_t*>(std::malloc(sizeof header));
  if (out == nullptr) return nullptr;
  std::memcpy(out, &header, sizeof header);
  *size = sizeof header;
  return out;
}

void KVAVICodec::FreeBuffer(uint8_t* buffer) {
  std::free(buffer);
}

int KVAVICodec::WriteGps(const void* data, uint32_t length) {
  return WriteAppendedChunk(&m_writer_io, FourCC("gps1"), data, length);
}

int KVAVICodec::WriteGSensor(const void* data, uint32_t length, const GSensorHeader* header) {
  // The header chunk goes first, and a failure returns before the data chunk, so when a header is
  // given no data chunk follows a failed header chunk.
  if (header != nullptr &&
      WriteAppendedChunk(&m_writer_io, FourCC("gsrh"), header, sizeof(GSensorHeader)) != 0) {
    return -1;
  }
  return WriteAppendedChunk(&m_writer_io, FourCC("gsr1"), data, length);
}

int KVAVICodec::WriteIq(const void* data, uint32_t length, const IqHeader* header) {
  if (header != nullptr &&
      WriteAppendedChunk(&m_writer_io, FourCC("iqdh"), header, sizeof(IqHeader)) != 0) {
    return -1;
  }
  return WriteAppendedChunk(&m_writer_io, FourCC("iqd1"), data, length);
}

int KVAVICodec::WriteHeader(const uint32_t (&values)[9]) {
  uint8_t payload[sizeof(RecordingHeader)];
  // Nine u32 values fill the record exactly (36 bytes), each stored little-endian so the payload
  // layout does not depend on the host.
  static_assert(sizeof(payload) == sizeof(values));
  for (size_t i = 0; i < 9; ++i)
    StoreLE32(payload + 4 * i, values[i]);
  return WriteAppendedChunk(&m_writer_io, FourCC("kvh1"), payload, sizeof(payload));
}

}  // namespace trackette
