// Job requests made from the player's recording list: the groups as the recording grid shows
// them, and the records naming chosen groups.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/recording_model.h"
#include "jobs/job_types.h"

namespace trackette {

// Consecutive recordings of the list with one group key and one lock state.
struct RecordingGroup {
  int32_t first = 0;  // list position of the group's first recording
  int32_t count = 0;
  uint8_t slot = 0;  // card slot (directory ordinal) of the first recording
  bool locked = false;
  uint16_t key = 0;
};

std::vector<RecordingGroup> GroupRecordingList(const std::vector<KVFileInfo>& list);

// A zero-filled record for a group: ordinal, first, count, the output base path (folder plus base
// name, no extension) and the title. Paths longer than the record holds are cut.
JobRecord MakeJobRecord(const RecordingGroup& group, const std::string& output_path,
                        const std::string& title = std::string());

// The record's output path and title as UTF-8.
std::string JobOutputPath(const JobRecord& record);
std::string JobTitle(const JobRecord& record);

}  // namespace trackette
