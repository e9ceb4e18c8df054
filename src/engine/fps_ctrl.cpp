/*
 * Paces frames by a deadline that grows by one period on each Next, so lateness in one call does
 * not shift later deadlines.
 */
#include "engine/fps_ctrl.h"

#include <new>

namespace trackette {

CFpsCtrl::CFpsCtrl(float fps)
    : m_period_ms(fps > 0 ? 1000.0 / static_cast<double>(fps) : 0.0),
      m_event(new (std::nothrow) AutoResetEvent(false)) {}

void CFpsCtrl::Start(uint64_t now_ms) {
  m_deadline_ms = static_cast<double>(now_ms);
}

double CFpsCtrl::Next(uint64_t now_ms) {
  m_deadline_ms += m_period_ms;
  // At 25 fps the period is 40 ms, so Start(1000) then Next(1030) returns 10.
  return m_deadline_ms - static_cast<double>(now_ms);
}

}  // namespace trackette
