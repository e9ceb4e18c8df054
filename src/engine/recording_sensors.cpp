#include "engine/recording_sensors.h"

#include "common/trace.h"
#include "engine/media_play_ctrl.h"

namespace trackette {

std::vector<RecordingSensors> ReadListSensors(MediaPlayCtrl& player) {
  std::vector<RecordingSensors> out;
  const std::vector<KVFileInfo>& list = player.Entries();
  out.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    RecordingSensors rec;
    rec.info = list[i];
    KVCodecInstance* codec = player.OpenScratch(static_cast<int32_t>(i));
    if (codec == nullptr) {
      Trace("ReadListSensors - cannot open %s\n", list[i].path.c_str());
    } else {
      uint32_t size = 0;
      uint8_t* gps = codec->ReadGps(&size);
      rec.fixes = DecodeGps(gps, gps != nullptr ? size : 0);
      codec->FreeBuffer(gps);
      size = 0;
      uint8_t* gsensor = codec->ReadGSensor(&size, &rec.gsensor_header);
      rec.gsensor = CopyRecords<GSensorSample>(gsensor, gsensor != nullptr ? size : 0);
      codec->FreeBuffer(gsensor);
    }
    out.push_back(std::move(rec));
  }
  return out;
}

}  // namespace trackette
