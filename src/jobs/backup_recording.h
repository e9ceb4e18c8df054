// Copying one card recording into the open output: its metadata, then its chunks in the order of
// its own index, video copied (or re-encoded at double height) and sound decoded to PCM.
#pragma once

#include "jobs/backup_output.h"
#include "jobs/job_env.h"

namespace trackette::backup {

enum class CopyResult {
  kDone,         // the recording is done (wholly, or as far as its index allowed)
  kEndGroup,     // not a recording, or the job was asked to stop: the group's walk ends
  kFailed,       // a card read, a chunk or the transcoder failed: the job fails
  kWriteFailed,  // the output could not be written
  kNotCopied,    // no usable index: the recording is left out and the job ends as failed
};

CopyResult CopyRecording(JobEnv& env, BackupGroup& group, const JobFileEntry& entry);

}  // namespace trackette::backup
