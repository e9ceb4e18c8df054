// The driving-event thresholds of the settings file's [Events] section: one reader for the
// desktop program and the command line.
#pragma once

#include <string>
#include <vector>

#include "engine/driving_events.h"
#include "platform/profile_file.h"

namespace trackette {

// The thresholds the settings give; absent keys keep their defaults. A value that is not a
// number of 0 or more keeps its default too, and its key is added to *unreadable (when given),
// so that a caller can say so.
EventThresholds ReadEventThresholds(const ProfileFile& settings,
                                    std::vector<std::string>* unreadable = nullptr);

}  // namespace trackette
