#include "engine/recording_sensors.h"

#include "common/trace.h"
#include "engine/media_play_ctrl.h"

namespace trackette {

RecordingSensors ReadRecordingSensors(MediaPlayCtrl& player, int32_t index) {
  RecordingSensors rec;
  const std::vector<KVFileInfo>& list = player.Entries();
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return rec;
  rec.info = list[static_cast<size_t>(index)];
  KVCodecInstance* codec = player.OpenScratch(index);
  if (codec == nullptr) {
    Trace("ReadRecordingSensors - cannot open %s\n", rec.info.path.c_str());
    return rec;
  }
  uint32_t size = 0;
  uint8_t* gps = codec->ReadGps(&size);
  rec.fixes = DecodeGps(gps, gps != nullptr ? size : 0);
  codec->FreeBuffer(gps);
  size = 0;
  GSensorHeader header{};
  uint8_t* gsensor = codec->ReadGSensor(&size, &header);
  rec.gsensor = CopyRecords<GSensorSample>(gsensor, gsensor != nullptr ? size : 0);
  codec->FreeBuffer(gsensor);
  return rec;
}

std::vector<RecordingSensors> ReadListSensors(MediaPlayCtrl& player) {
  std::vector<RecordingSensors> out;
  const size_t count = player.Entries().size();
  out.reserve(count);
  for (size_t i = 0; i < count; ++i)
    out.push_back(ReadRecordingSensors(player, static_cast<int32_t>(i)));
  return out;
}

}  // namespace trackette
