/*
 * Reads each recording's GPS fixes and G-sensor samples through a codec's metadata calls and
 * bundles them with the recording's list entry. ReadSensorsOn does the reads themselves.
 * ReadRecordingSensors runs them on the player's scratch reader for one entry, and ReadListSensors
 * repeats that over the list. ReadListSensorsOnOwnReaders opens a separate reader per entry and
 * checks a cancel flag between recordings. In the list loops, a recording that cannot be opened
 * still yields its entry with empty sensor data, so output positions match list positions for the
 * entries read.
 */
#include "engine/recording_sensors.h"

#include "common/trace.h"
#include "engine/media_play_ctrl.h"

namespace trackette {

RecordingSensors ReadSensorsOn(KVCodecInstance& codec, const KVFileInfo& info) {
  RecordingSensors rec;
  rec.info = info;
  uint32_t size = 0;
  uint8_t* gps = codec.ReadGps(&size);
  // A null buffer is decoded as zero bytes, whatever the size out-parameter holds.
  rec.fixes = DecodeGps(gps, gps != nullptr ? size : 0);
  codec.FreeBuffer(gps);
  // Reset so a size left from the GPS read cannot be taken for the G-sensor read.
  size = 0;
  uint8_t* gsensor = codec.ReadGSensor(&size, &rec.gsensor_header);
  rec.gsensor = CopyRecords<GSensorSample>(gsensor, gsensor != nullptr ? size : 0);
  codec.FreeBuffer(gsensor);
  return rec;
}

RecordingSensors ReadRecordingSensors(MediaPlayCtrl& player, int32_t index) {
  RecordingSensors rec;
  const std::vector<KVFileInfo>& list = player.Entries();
  // An index outside the list gives a result with zeroed info and no data.
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return rec;
  rec.info = list[static_cast<size_t>(index)];
  KVCodecInstance* codec = player.OpenScratch(index);
  if (codec == nullptr) {
    Trace("ReadRecordingSensors - cannot open %s\n", rec.info.path.c_str());
    return rec;
  }
  return ReadSensorsOn(*codec, rec.info);
}

std::vector<RecordingSensors> ReadListSensors(MediaPlayCtrl& player) {
  std::vector<RecordingSensors> out;
  const size_t count = player.Entries().size();
  out.reserve(count);
  for (size_t i = 0; i < count; ++i)
    out.push_back(ReadRecordingSensors(player, static_cast<int32_t>(i)));
  return out;
}

std::vector<RecordingSensors> ReadListSensorsOnOwnReaders(MediaPlayCtrl& player,
                                                          const std::atomic<bool>& cancelled) {
  std::vector<RecordingSensors> out;
  const std::vector<KVFileInfo>& list = player.Entries();
  out.reserve(list.size());
  // The flag is checked only before each open, so a recording already being read is finished
  // before the loop stops.
  for (size_t i = 0; i < list.size() && !cancelled.load(); ++i) {
    const std::unique_ptr<MediaDecoderInstance> reader =
        player.OpenReader(static_cast<int32_t>(i), false);
    // A null reader and a reader of another type both count as unopened, since dynamic_cast of
    // null gives null.
    auto* codec = dynamic_cast<KVCodecInstance*>(reader.get());
    if (codec == nullptr) {
      Trace("ReadListSensorsOnOwnReaders - cannot open %s\n", list[i].path.c_str());
      RecordingSensors empty;
      empty.info = list[i];
      out.push_back(std::move(empty));
      continue;
    }
    out.push_back(ReadSensorsOn(*codec, list[i]));
    reader->Close();
  }
  return out;
}

}  // namespace trackette
