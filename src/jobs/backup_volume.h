// Before the backup reads the card raw, the card's volume is opened once to prove it is there and
// then dismounted, so that no file system on the PC works on the card meanwhile.
#pragma once

#include <string>

#include "jobs/job_env.h"

namespace trackette::backup {

// The volume path names a drive of the drive table ("\\.\E:", "E:", "E", a device or image path)
// or a file. False when it cannot be opened for reading.
bool ReleaseVolume(JobEnv& env);

}  // namespace trackette::backup
