// Job requests made from the player's recording list: the groups as the recording grid shows
// them, and the records naming chosen groups.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/recording_groups.h"
#include "format/recording_model.h"
#include "jobs/job_types.h"

namespace trackette {

// A zero-filled record for a group: ordinal, first, count, the output base path (folder plus base
// name, no extension) and the title. Paths longer than the record holds are cut.
JobRecord MakeJobRecord(const RecordingGroup& group, const std::string& output_path,
                        const std::string& title = std::string());

// The identities of `count` recordings of the list from position `first` on (as many as exist).
std::vector<RecordingIdentity> ListedIdentities(const std::vector<KVFileInfo>& list, int32_t first,
                                                int32_t count);

// The identities of each record's recordings (`first` and `count` in the list), for a job that
// must act on exactly those.
JobIdentities IdentitiesOfRecords(const std::vector<KVFileInfo>& list,
                                  const std::vector<JobRecord>& records);

// True when a path fits a record's output path field whole (a cut path would name another file).
bool JobPathFits(const std::string& path);

// The record's output path and title as UTF-8.
std::string JobOutputPath(const JobRecord& record);
std::string JobTitle(const JobRecord& record);

}  // namespace trackette
