// Stands in for the backup job in a tree that does not carry it yet: the job reports failure.
#include "common/trace.h"
#include "jobs/backup_by_group.h"

namespace trackette {

bool FATSaveByGroup(JobEnv& env, JobRecord*, int) {
  env.WaitForHandle("FATSaveByGroup Thread is not IsActive\n");
  Trace("FATSaveByGroup - backup is not part of this build \n");
  return false;
}

}  // namespace trackette
