// What a job running on the job thread sees of its job context and of the player facade.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "card/sto_reader.h"
#include "jobs/job_types.h"

namespace trackette {

class JobEnv {
 public:
  virtual ~JobEnv() = default;

  // False once the job was asked to stop; jobs test it at their checkpoints.
  virtual bool Running() const = 0;
  // Sleeps in 10 ms steps for up to ms milliseconds, less when the job is asked to stop.
  virtual void Wait(int ms) = 0;
  // Returns once the thread handle is stored, logging `line` and waiting 100 ms per round.
  virtual void WaitForHandle(const char* line) = 0;

  // Engine messages to the facade's receiver (8025, 8026, 8033, 8044, ...).
  virtual void PostMessage(uint32_t msg, intptr_t lparam) = 0;
  // Delivers a message and waits until the receiver has handled it.
  virtual void SendMessage(uint32_t msg, intptr_t lparam) = 0;
  // Tells the person the interface text `text_id` and waits until it was acknowledged.
  virtual void Notice(int text_id) = 0;

  // The card as the job context opened it; every card read and write of a job goes through it.
  virtual CStoReader& Device() = 0;
  // Flushes and closes the card device after a failed read or write (the next job reopens it).
  virtual void Close() = 0;
  // Byte offset of the recorder volume's data region (the directory, lock map at + 8192, clusters).
  virtual int64_t RecordingAreaOffset() const = 0;
  // The recordings of the card in the player's order; entries point into the directory buffer.
  virtual std::vector<JobFileEntry*>& Recordings() = 0;
  // 2,359,296 bytes of scratch for sector reads, chunks and encoded frames.
  virtual uint8_t* WorkBuffer() = 0;
  // The card volume's device path given by the program when it opened the card.
  virtual const std::string& VolumePath() const = 0;
  // 1 channel 1, 2 channel 2, 3 both.
  virtual int32_t ChannelSelection() const = 0;
  // Empties the facade's channel-1 frame queues (after backup, delete and unlock).
  virtual void ResetFrameQueues() = 0;
  // Back to idle after a normal end: running again, record count and kind 0.
  virtual void EndJob() = 0;

  // An output file the job completed (under its final name).
  virtual void OutputWritten(const std::filesystem::path& path) { (void)path; }
  // True when an output may replace a file of the same name; otherwise such an output fails.
  virtual bool ReplaceOutputs() const { return false; }
};

}  // namespace trackette
