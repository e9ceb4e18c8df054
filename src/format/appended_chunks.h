// Top-level chunks appended after the RIFF chunk of a recording on a PC (kvh1, gps1, gsrh, gsr1,
// iqdh, iqd1): found by walking the chunks that follow the RIFF chunk, written at the current
// position of a file.
#pragma once

#include <cstdint>

#include "format/file_io.h"

namespace trackette {

// Where an appended chunk's payload lies.
struct AppendedChunkPlace {
  uint32_t payload_position = 0;
  uint32_t size = 0;
};

// Walks the chunks after the RIFF chunk (no alignment between them) for the first one whose id is
// `id`. A chunk of payload size 0 ends the walk, as do a read error and a chunk that reaches past
// the end of the file. The I/O position is left anywhere.
bool FindAppendedChunk(FileIOInstance* io, uint32_t id, AppendedChunkPlace* place);

// The payload of the appended chunk `id` in a new buffer (release with std::free) and its size;
// null with size 0 when there is none or it cannot be read or held.
uint8_t* ReadAppendedChunk(FileIOInstance* io, uint32_t id, uint32_t* size);

// Writes the 8-byte chunk header and the payload at the current position. 0 when the whole chunk
// was written, -1 otherwise. An empty payload writes nothing and gives 0: a chunk of size 0 would
// end the search for every chunk after it.
int WriteAppendedChunk(FileIOInstance* io, uint32_t id, const void* data, uint32_t length);

}  // namespace trackette
