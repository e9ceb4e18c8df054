/*
 * Locates, reads and writes the top-level chunks that sit after a file's RIFF chunk.
 * FindAppendedChunk checks the RIFF id, jumps past the RIFF chunk by its declared size, then steps
 * from header to header until it finds the wanted id. ReadAppendedChunk loads the payload found
 * there into a malloc'd buffer. WriteAppendedChunk emits one header and payload at the current
 * position. Ids and sizes are little-endian 32-bit words.
 */
#include "format/appended_chunks.h"

#include <climits>
#include <cstdlib>

#include "common/byte_order.h"

namespace trackette {

namespace {
constexpr uint64_t kChunkHeaderSize = 8;
}

bool FindAppendedChunk(FileIOInstance* io, uint32_t id, AppendedChunkPlace* place) {
  if (io == nullptr || io->IsOpen() == 0) return false;
  // Seeking to the end yields the file size.
  const int32_t file_size = io->Seek(0, 2);
  if (file_size < 0) return false;
  uint8_t header[8];
  if (io->Seek(0, 0) != 0 || io->Read(header, 8) != 8) return false;
  if (LoadLE32(header) != FourCC("RIFF")) return false;

  const uint64_t end = static_cast<uint64_t>(file_size);
  // The first appended chunk follows the RIFF header and payload: a RIFF size of 1000 puts it at
  // 1008, with no pad byte for odd sizes.
  uint64_t position = kChunkHeaderSize + LoadLE32(header + 4);
  // Walks only while a whole 8-byte header still fits in the file.
  while (position + kChunkHeaderSize <= end) {
    if (io->Seek(static_cast<int32_t>(position), 0) < 0 || io->Read(header, 8) != 8) return false;
    const uint32_t size = LoadLE32(header + 4);
    // A size of 0 stops the walk, which is why the writer never emits one.
    if (size == 0) return false;
    const uint64_t payload = position + kChunkHeaderSize;
    // A chunk cannot hold more than the file does.
    if (payload + size > end) return false;
    if (LoadLE32(header) == id) {
      place->payload_position = static_cast<uint32_t>(payload);
      place->size = size;
      return true;
    }
    position = payload + size;
  }
  return false;
}

uint8_t* ReadAppendedChunk(FileIOInstance* io, uint32_t id, uint32_t* size) {
  *size = 0;
  AppendedChunkPlace place;
  if (!FindAppendedChunk(io, id, &place)) return nullptr;
  // Find guarantees a non-zero size that fits in the file, so this never allocates zero bytes.
  auto* buffer = static_cast<uint8_t*>(std::malloc(place.size));
  if (buffer == nullptr) return nullptr;
  if (io->Seek(static_cast<int32_t>(place.payload_position), 0) < 0 ||
      io->Read(buffer, static_cast<int32_t>(place.size)) != static_cast<int32_t>(place.size)) {
    std::free(buffer);
    return nullptr;
  }
  *size = place.size;
  return buffer;
}

int WriteAppendedChunk(FileIOInstance* io, uint32_t id, const void* data, uint32_t length) {
  if (io == nullptr) return -1;
  if (length == 0) return 0;
  // Write takes an int32 length, so larger payloads are refused before anything is written.
  if (data == nullptr || length > INT32_MAX) return -1;
  uint8_t header[8];
  StoreLE32(header, id);
  StoreLE32(header + 4, length);
  if (io->Write(header, 8) != 8) return -1;
  return io->Write(data, static_cast<int32_t>(length)) == static_cast<int32_t>(length) ? 0 : -1;
}

}  // namespace trackette
