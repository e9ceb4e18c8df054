// The KML exports: one file per group from the player's recordings, and one file per day from the
// card's GPS log.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "card/gps_log.h"
#include "common/date_time.h"
#include "common/message_sink.h"
#include "common/trace.h"
#include "jobs/group_jobs.h"
#include "jobs/job_records.h"
#include "jobs/kml_writer.h"

namespace trackette {

namespace {

// Interface text shown when an output file cannot be written.
constexpr int kTextWriteFailed = 353;

constexpr uint64_t kGpsLogFileBytes = 0x8000000;
constexpr int kGpsStampAt = 23;

}  // namespace

bool KMLByGroup(JobEnv& env, JobOwner* owner, JobRecord* records, int record_count) {
  env.WaitForHandle("CSourceBoxCtx::KMLByGroup - Thread is not IsActive\n");
  if (owner == nullptr || !owner->HasRecordingList()) {
    Trace("CSourceBoxCtx::KMLByGroup - player_inst==NULL");
    return false;
  }
  env.PostMessage(kMsgJobProgress, 0);
  for (int r = 0; r < record_count; ++r) {
    JobRecord& rec = records[r];
    const std::string path = JobOutputPath(rec) + ".kml";
    KmlDocument doc;
    if (!doc.Create(path, JobTitle(rec))) {
      // Reported, and the other groups are still written.
      Trace("CSourceBoxCtx::KMLByGroup - cannot create %s \n", path.c_str());
      env.Notice(kTextWriteFailed);
    } else {
      for (int32_t j = 0; j < rec.count; ++j) {
        std::vector<GpsRecord> gps;
        if (!owner->ReadRecordingGps(rec.first + j, &gps)) {
          Trace("CSourceBoxCtx::KMLByGroup - codec==NULL , index = %d \n", j);
        } else {
          for (const GpsRecord& g : gps) {
            if (const auto point = KmlPointOf(g)) doc.AddPoint(*point);
          }
        }
        if (!env.Running()) {
          Trace("CSourceBoxCtx::KMLByGroup - !m_running 4\n");
          break;
        }
      }
      if (!doc.Close()) {
        Trace("CSourceBoxCtx::KMLByGroup - write %s failed \n", path.c_str());
        env.Notice(kTextWriteFailed);
      }
    }
    env.PostMessage(kMsgJobProgress, 0);
    if (!env.Running()) {
      Trace("FATSaveByGroup - !m_running 5\n");
      break;
    }
  }
  env.EndJob();
  env.PostMessage(kMsgJobFinished, 0);
  return true;
}

bool KMLByGpsLog(JobEnv& env, int64_t log_start, JobRecord* records, int record_count) {
  env.WaitForHandle("CSourceBoxCtx::KMLByGpsLog - Thread is not IsActive\n");
  if (log_start < 0 || record_count < 1) {
    Trace("CSourceBoxCtx::KMLByGpsLog - no GPS log \n");
    return false;
  }
  CStoReader& dev = env.Device();
  uint8_t* work = env.WorkBuffer();
  if (!dev.ReadAt(static_cast<uint64_t>(log_start), work, kGpsLogHeaderSize) ||
      std::memcmp(work, "GPSL", 4) != 0) {
    env.Close();
    return false;
  }
  struct Segment {
    uint64_t at;
    uint32_t count;
    std::array<uint8_t, 6> stamp;
  };
  // Segments inside the log that do not overlap: the log is read once at most, whatever the
  // header claims.
  const std::vector<GpsLogSegment> table = UsableGpsLogSegments(work, kGpsLogFileBytes);
  std::vector<Segment> segments;
  for (const GpsLogSegment& usable : table) {
    const uint64_t at = usable.at;
    GpsRecord first;
    if (!dev.ReadAt(static_cast<uint64_t>(log_start) + at, work, 1024)) {
      env.Close();
      return false;
    }
    // The device reads from the sector that holds the record; two sectors hold all of it.
    std::memcpy(&first, work + (at % 512), sizeof first);
    if (first.status != 'A') continue;
    Segment seg{at, usable.count, {}};
    std::memcpy(seg.stamp.data(), reinterpret_cast<const uint8_t*>(&first) + kGpsStampAt, 6);
    segments.push_back(seg);
  }
  std::stable_sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) {
    return CompareStamps(a.stamp.data(), b.stamp.data()) < 0;
  });
  // One document per day, named after the day of the segments' first records.
  std::map<std::string, std::vector<const Segment*>> days;
  std::vector<std::string> order;
  for (const Segment& seg : segments) {
    char day[16];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", 2000 + seg.stamp[0], seg.stamp[1],
                  seg.stamp[2]);
    if (days.find(day) == days.end()) order.push_back(day);
    days[day].push_back(&seg);
  }
  const std::string base = JobOutputPath(records[0]);
  env.PostMessage(kMsgJobProgress, 0);
  for (const std::string& day : order) {
    const std::string path = base + "Gps_Log" + day + ".kml";
    KmlDocument doc;
    if (!doc.Create(path, JobTitle(records[0]).empty() ? day : JobTitle(records[0]))) {
      Trace("CSourceBoxCtx::KMLByGpsLog - cannot create %s \n", path.c_str());
      env.Notice(kTextWriteFailed);
      continue;
    }
    for (const Segment* seg : days[day]) {
      const uint64_t begin = static_cast<uint64_t>(log_start) + seg->at;
      const uint64_t end = begin + uint64_t{seg->count} * sizeof(GpsRecord);
      // In pieces of the work buffer, each read in whole sectors from the sector that holds the
      // next record.
      const uint64_t piece = kJobWorkBufferBytes - 512;
      uint64_t next = begin;
      while (next < end) {
        const uint64_t from = next / 512 * 512;
        const uint64_t upto = std::min(end, from + piece);
        const uint64_t bytes = (upto - from + 511) / 512 * 512;
        if (!dev.ReadAt(from, work, static_cast<uint32_t>(bytes))) {
          doc.Close();
          env.Close();
          return false;
        }
        for (; next + sizeof(GpsRecord) <= upto; next += sizeof(GpsRecord)) {
          GpsRecord g;
          std::memcpy(&g, work + (next - from), sizeof g);
          if (const auto point = KmlPointOf(g)) doc.AddPoint(*point);
        }
      }
      if (!env.Running()) break;
    }
    if (!doc.Close()) env.Notice(kTextWriteFailed);
    env.PostMessage(kMsgJobProgress, 0);
    if (!env.Running()) break;
  }
  env.EndJob();
  env.PostMessage(kMsgJobFinished, 0);
  return true;
}

}  // namespace trackette
