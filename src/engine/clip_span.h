// Which frames of which recordings a clip between two times takes: frame-exact at both ends and
// across recording boundaries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/recording_model.h"

namespace trackette {

// Frames [first_frame, end_frame) of the recording at list position `recording`.
struct ClipPiece {
  int32_t recording = 0;
  uint32_t first_frame = 0;
  uint32_t end_frame = 0;
};

// The pieces of the list that cover [from, to) (UTC seconds since 1970): in each recording the
// frames whose times start in the span (frame f of a recording starts at its start + f / fps),
// in list order; a recording's frames that a recording before it already covered are left out.
std::vector<ClipPiece> ClipPieces(const std::vector<KVFileInfo>& list, double from, double to);

// A clip time: "YYYY-MM-DD HH:MM:SS[.fff]" (local time), "HH:MM:SS[.fff]" on the day the list
// starts, or plain seconds ("75.5") from the list's start. nullopt for anything else.
std::optional<double> ParseClipTime(const std::string& text, double list_start);

}  // namespace trackette
