// Backup of card groups into AVI files.
#pragma once

#include "jobs/job_env.h"

namespace trackette {

// Writes each record's recordings as "<output_path>-<n>.avi" files of at most 14 recordings. True
// when the job ended (normally, cancelled, or after a reported write failure); false on failure.
bool FATSaveByGroup(JobEnv& env, JobRecord* records, int record_count);

}  // namespace trackette
