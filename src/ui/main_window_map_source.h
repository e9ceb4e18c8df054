// What the map window reads from the main window: the current recording and its group from the
// grid, frame counts and GPS fixes from the recording list.
#pragma once

#include "ui/map/google_map_dlg.h"

namespace trackette {

class ZADIZEZIri;

class MainWindowMapSource : public MapDataSource {
 public:
  explicit MainWindowMapSource(ZADIZEZIri* window) : m_w(window) {}

  int32_t CurrentRecordingCounter() const override;
  bool CurrentGroup(int32_t* first, int32_t* count) const override;
  uint32_t RecordingFrameCount(int32_t index) const override;
  std::vector<_GpsValEntry> RecordingFixes(int32_t index) override;

 private:
  ZADIZEZIri* m_w;
};

}  // namespace trackette
