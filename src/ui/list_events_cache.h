// The trips and driving events of the player's list, worked out once per loaded list on a thread
// of its own and kept for the window: the group list's trip columns, the grid's event marks, the
// map's event markers and the next/previous event keys read them.
//
// The task reads every recording on readers of its own (card readers too: each has its own
// device handle and the card file system guards its open-file table, so they read beside the
// player). It reads the list and the card's directory as they are, so Cancel must run before
// either changes; the result comes back on the window's thread through its event queue.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/driving_events.h"
#include "engine/trips.h"

namespace trackette {

class MediaPlayCtrl;

struct ListEventsResult {
  std::vector<TripSummary> trips;
  std::vector<DrivingEvent> events;       // in list order
  EventThresholds thresholds;             // they were found with
  std::vector<RecordingSensors> sensors;  // kept, to find them again with other thresholds
};

// The trips and events of a list of recordings with their sensor data (which it keeps).
ListEventsResult SummariseList(std::vector<RecordingSensors> sensors,
                               const EventThresholds& thresholds);

class ListEventsCache : public QObject {
  Q_OBJECT

 public:
  explicit ListEventsCache(QObject* parent = nullptr);
  ~ListEventsCache() override;
  ListEventsCache(const ListEventsCache&) = delete;
  ListEventsCache& operator=(const ListEventsCache&) = delete;

  // Starts working out the player's list (a running task is cancelled first). The player must
  // outlive the task: Cancel before it goes.
  void Start(MediaPlayCtrl* player, const EventThresholds& thresholds);
  // Stops a running task, waits for its thread and forgets the kept result. Runs before the
  // player's list or the card's directory changes.
  void Cancel();
  // Waits for a running task and takes its result at once (the queued delivery then finds it
  // taken). False when no task was started since the last Cancel.
  bool Wait();
  // Works the kept result out again with other thresholds (from the kept sensor data, without
  // reading the recordings again) and announces it. Nothing without a result.
  void Resummarise(const EventThresholds& thresholds);

  bool Running() const { return m_thread.joinable() && !m_ready; }
  bool Ready() const { return m_ready; }
  const ListEventsResult& Result() const { return m_kept; }

 signals:
  // The result of the task arrived (on the thread of this object).
  void Arrived();

 private:
  void Take(uint64_t generation);

  std::thread m_thread;
  std::atomic<bool> m_cancel{false};
  std::mutex m_mutex;  // guards m_done and m_done_generation
  std::optional<ListEventsResult> m_done;
  uint64_t m_done_generation = 0;
  uint64_t m_generation = 0;
  bool m_ready = false;
  ListEventsResult m_kept;
};

}  // namespace trackette
