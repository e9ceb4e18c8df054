// A frame pacer: a frame period, an accumulated deadline and an event. The facade keeps one per
// display channel; playback is paced by PlayCtrl, so nothing waits on it.
#pragma once

#include <cstdint>
#include <memory>

#include "common/auto_reset_event.h"

namespace trackette {

class CFpsCtrl {
 public:
  explicit CFpsCtrl(float fps);
  CFpsCtrl(const CFpsCtrl&) = delete;
  CFpsCtrl& operator=(const CFpsCtrl&) = delete;

  // Milliseconds per frame (1000 / frame rate; 0 for a rate that is not positive).
  double PeriodMs() const { return m_period_ms; }
  // Restarts the deadline at `now_ms`.
  void Start(uint64_t now_ms);
  // Advances the deadline by one period and returns how long until it is reached (<= 0: due).
  double Next(uint64_t now_ms);
  double Deadline() const { return m_deadline_ms; }
  AutoResetEvent* Event() { return m_event.get(); }

 private:
  double m_period_ms;
  double m_deadline_ms = 0;
  std::unique_ptr<AutoResetEvent> m_event;
};

}  // namespace trackette
