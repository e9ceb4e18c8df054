// The jobs of the job context besides the backup: repair, delete and unlock of card groups, and
// the KML exports. Each runs on the job thread and returns false for a failure that the
// dispatcher reports with 8032.
#pragma once

#include <cstdint>

#include "jobs/job_env.h"
#include "jobs/job_owner.h"

namespace trackette {

// Rebuilds the index and the frame counts of the recordings whose ordinal a record names. Progress
// messages are sent (the receiver has handled each before the job goes on).
bool RepairByGroup(JobEnv& env, JobRecord* records, int record_count);
// Clears the lock bytes of protected groups and erases the first sector of each recording taken.
bool DeleteByGroup(JobEnv& env, JobRecord* records, int record_count);
// Clears the lock bytes of protected groups on the card, or the read-only state of PC files.
bool UnlockByGroup(JobEnv& env, JobOwner* owner, JobRecord* records, int record_count);
// One KML file per record from the GPS data of the player's recordings.
bool KMLByGroup(JobEnv& env, JobOwner* owner, JobRecord* records, int record_count);
// One KML file per day of the card's GPS log, whose file starts at byte `log_start` of the card
// (-1: the card has none).
bool KMLByGpsLog(JobEnv& env, int64_t log_start, JobRecord* records, int record_count);

}  // namespace trackette
