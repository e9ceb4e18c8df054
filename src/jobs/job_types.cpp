/*
 * Maps a job kind number to the name the job thread logs for it.
 */
#include "jobs/job_types.h"

namespace trackette {

const char* JobKindName(int32_t kind) {
  switch (kind) {
    case AVI_EVENT_IDLE:
      return "AVI_EVENT_IDLE";
    case AVI_EVENT_PLAY:
      return "AVI_EVENT_PLAY";
    case AVI_EVENT_RECORD_BY_TIME:
      return "AVI_EVENT_RECORD_BY_TIME";
    case AVI_EVENT_RECORD_BY_GROUP:
      return "AVI_EVENT_RECORD_BY_GROUP";
    case AVI_EVENT_REPAIR:
      return "AVI_EVENT_REPAIR";
    case AVI_EVENT_DELETE_BY_GROUP:
      return "AVI_EVENT_DELETE_BY_GROUP";
    case AVI_EVENT_UNLOCK_BY_GROUP:
      return "AVI_EVENT_UNLOCK_BY_GROUP";
    case AVI_EVENT_REPAIR_BY_GROUP:
      return "AVI_EVENT_REPAIR_BY_GROUP";
    case AVI_EVENT_KML_BY_GROUP:
      return "AVI_EVENT_KML_BY_GROUP";
    case AVI_EVENT_KML_BY_GPSLOG:
      return "AVI_EVENT_KML_BY_GPSLOG";
    // Any value outside the enum ends here, including 1, which no kind uses.
    default:
      return "AVI_EVENT_UNKNOWN";
  }
}

}  // namespace trackette
