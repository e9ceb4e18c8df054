/*
 * Reads the [Events] thresholds from a ProfileFile through the callback reader, noting each key
 * whose text is present but not a valid threshold.
 */
#include "engine/event_settings.h"

namespace trackette {

EventThresholds ReadEventThresholds(const ProfileFile& settings,
                                    std::vector<std::string>* unreadable) {
  return ReadEventThresholds([&](const char* key) {
    std::string text = settings.Read(kEventsSection, key, "");
    if (unreadable != nullptr && !text.empty() && !ParseThreshold(text)) unreadable->push_back(key);
    return text;
  });
}

}  // namespace trackette
