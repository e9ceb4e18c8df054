/*
 * Works out a list's trips and events with one background task per Start. The thread hands its
 * result over under m_mutex in m_done, tagged with the generation it started under, and then
 * queues Take onto the object's thread, which moves the result into m_kept. Cancel joins the
 * thread and bumps the generation, so a delivery still queued from an earlier list is ignored.
 * Wait takes the result synchronously.
 */
#include "ui/list_events_cache.h"

#include "common/trace.h"
#include "engine/media_play_ctrl.h"
#include "engine/recording_sensors.h"

namespace trackette {

ListEventsResult SummariseList(std::vector<RecordingSensors> sensors,
                               const EventThresholds& thresholds) {
  ListEventsResult out;
  out.thresholds = thresholds;
  out.trips = SummariseTrips(sensors, thresholds);
  out.events = ListEvents(sensors, thresholds);
  // The sensors are moved in only after trips and events have been read from them.
  out.sensors = std::move(sensors);
  return out;
}

ListEventsCache::ListEventsCache(QObject* parent) : QObject(parent) {}

ListEventsCache::~ListEventsCache() {
  Cancel();
}

void ListEventsCache::Start(MediaPlayCtrl* player, const EventThresholds& thresholds) {
  Cancel();
  if (player == nullptr) return;
  const uint64_t generation = m_generation;
  m_thread = std::thread([this, player, thresholds, generation] {
    std::vector<RecordingSensors> sensors = ReadListSensorsOnOwnReaders(*player, m_cancel);
    // A cancelled task stores nothing and queues no delivery.
    if (m_cancel.load()) return;
    ListEventsResult result = SummariseList(std::move(sensors), thresholds);
    {
      std::lock_guard lock(m_mutex);
      m_done = std::move(result);
      m_done_generation = generation;
    }
    // Dropped by Qt when this object is gone first (it joins this thread before it goes).
    QMetaObject::invokeMethod(
        this, [this, generation] { Take(generation); }, Qt::QueuedConnection);
  });
}

void ListEventsCache::Cancel() {
  if (m_thread.joinable()) {
    m_cancel.store(true);
    m_thread.join();
    // The flag is cleared after the join so that the next Start's task is not stopped at once.
    m_cancel.store(false);
  }
  {
    std::lock_guard lock(m_mutex);
    m_done.reset();
  }
  ++m_generation;  // a delivery still queued belongs to the list that went
  m_ready = false;
  m_kept = ListEventsResult();
}

bool ListEventsCache::Wait() {
  if (m_ready) return true;
  if (!m_thread.joinable()) return false;
  m_thread.join();
  // After the join the thread has either stored its result or been cancelled. The queued Take that
  // follows then returns early, because m_ready is already set.
  Take(m_generation);
  return m_ready;
}

void ListEventsCache::Resummarise(const EventThresholds& thresholds) {
  if (!m_ready) return;
  // The kept sensors move into SummariseList and come back in the new result, so no recording is
  // read again.
  m_kept = SummariseList(std::move(m_kept.sensors), thresholds);
  emit Arrived();
}

void ListEventsCache::Take(uint64_t generation) {
  // A stale generation or a result already taken, for example by Wait, is ignored.
  if (generation != m_generation || m_ready) return;
  {
    std::lock_guard lock(m_mutex);
    // The result is checked under the lock because the thread writes m_done under it too.
    if (!m_done || m_done_generation != generation) return;
    m_kept = std::move(*m_done);
    m_done.reset();
  }
  m_ready = true;
  Trace("ListEventsCache: %d trips, %d events\n", static_cast<int>(m_kept.trips.size()),
        static_cast<int>(m_kept.events.size()));
  emit Arrived();
}

}  // namespace trackette
