// A recording on a PC whose end was cut off (an interrupted copy or download): its RIFF chunk
// claims more bytes than the file holds, so the index and the appended chunks with the recorder's
// header are gone. The recorder's fixed 512-byte AVI header at the start still tells the picture
// size, the frame rate, the start and the group key, which is enough to list and play it by
// walking its movie data, as a recording without an index plays.
#pragma once

#include "format/file_io.h"
#include "format/recording_model.h"

namespace trackette {

// Fills *header from the fixed AVI header of the open file when the file is such a cut recording
// (its RIFF chunk runs past the end of the file and the private stream header carries the
// recorder's tag). The header is marked damaged, with 0 total frames, as an unfinished recording
// is. False, and *header untouched, for any other file.
bool HeaderOfCutRecording(FileIOInstance* io, RecordingHeader* header);

}  // namespace trackette
