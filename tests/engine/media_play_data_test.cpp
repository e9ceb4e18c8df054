// What the player loads for each recording and hands over per frame: GPS, G-sensor, header and
// start time, staging, user data; the messages around a change of recording.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "kv_recording_fixture.h"
#include "media_play_fixture.h"

namespace trackette {
namespace {

using test::RecordingSpec;

// Builds a time_t from calendar fields read as local time: the year is stored from 1900 and the
// month from 0, so (2024, 5, 17, 8, 30, 0) becomes tm_year 124 and tm_mon 4. tm_isdst = -1 lets
// mktime decide on daylight saving, so the result matches whatever local conversion the player
// applies to a recording's start.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// 25 deg 03.1080 min N, 121 deg 31.7040 min E.
constexpr double kLat = 25.0518;
constexpr double kLon = 121.5284;

// Still frames are reached by seeking, which lands on whole seconds (frames 0, 30, 60, 90).
TEST(MediaPlayData, EveryShownFrameCarriesTheFixInForceUntilSixtyFramesPastTheLast) {
  // The cases run in order against one player. A recording is rewritten and reloaded only when
  // last_key changes, so consecutive cases with the same key seek within one loaded recording. The
  // {30, 30} case after {30, 90} checks that seeking backwards finds the fix again.
  test::PlayerFixture fx;
  test::TempDir dir;
  struct Case {
    uint16_t last_key;  // of the second fix ('C', 50.5 km/h); the first is at 0 ('A', 10 kn)
    int32_t frame;
    int32_t state;
    double speed;
  };
  // 'A' gives knots (10 kn = 18.52 km/h); 'C' is already km/h.
  const Case cases[] = {
      {30, 0, kGpsAttached, 18.52},  {30, 30, kGpsAttached, 50.5},
      {30, 60, kGpsAttached, 50.5},  {30, 90, kGpsAttached, 50.5},  // 60 frames past the last fix
      {30, 30, kGpsAttached, 50.5},                                 // back again
      {29, 90, kGpsUnusable, 0},                                    // 61 frames past
      {29, 60, kGpsAttached, 50.5},  {29, 0, kGpsAttached, 18.52},
      {31, 30, kGpsAttached, 18.52},  // the second fix is not yet in force
  };
  // No case uses key 0, so the first case always writes and loads a recording.
  uint16_t loaded = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "last key " << c.last_key << ", frame " << c.frame);
    if (c.last_key != loaded) {
      RecordingSpec spec;
      spec.frames = 100;
      // Each fix is built from its key, a mode letter, the packed latitude and longitude, and a
      // speed split into whole part and tenths. For example, 10, 0 in mode 'A' is 10 kn, and 50, 5
      // in mode 'C' is 50.5 km/h.
      spec.gps = {test::MakeGps(0, 'A', 2503, 1080, 12131, 7040, 10, 0),
                  test::MakeGps(c.last_key, 'C', 2503, 1080, 12131, 7040, 50, 5)};
      // Each key gets its own file (r30.avi, r29.avi, r31.avi), so a reload opens a different
      // recording instead of reusing the previous file.
      const auto path = dir / std::string("r").append(std::to_string(c.last_key)).append(".avi");
      test::WriteKvRecording(path, spec);
      // LoadFile reports 1 when the file was listed and opened.
      ASSERT_EQ(fx.player->LoadFile(path.string()), 1);
      loaded = c.last_key;
    }
    // SeekTo returns the frame it landed on. Since seeking lands on whole seconds, every frame in
    // the table must come back unchanged.
    ASSERT_EQ(fx.player->SeekTo(c.frame), c.frame);
    const test::SeenFrame f = fx.video.Last();
    ASSERT_EQ(f.index, c.frame);
    // The fixture payload begins with its own frame number, so this proves that the picture handed
    // over is the one sought and not a neighbour.
    EXPECT_EQ(f.payload_mark, static_cast<uint32_t>(c.frame));
    EXPECT_EQ(f.gps_state, c.state);
    // An unusable state carries no position, so the coordinates and speed are checked only for
    // attached frames. With last key 29, frame 90 is 61 frames past the last fix, one beyond the
    // window.
    if (c.state == kGpsAttached) {
      EXPECT_NEAR(f.latitude, kLat, 1e-9);
      EXPECT_NEAR(f.longitude, kLon, 1e-9);
      EXPECT_NEAR(f.speed_kmh, c.speed, 1e-9);
    }
  }
}

// Loads a 90-frame recording and seeks to 30, then 60, then 0, checking each staged frame record
// against the fixture picture and the recording's start time.
TEST(MediaPlayData, FrameRecordsAreStagedInTheChannelOneArenaWithWallClockTimes) {
  test::PlayerFixture fx;
  test::TempDir dir;
  RecordingSpec spec;
  spec.frames = 90;
  test::WriteKvRecording(dir / "r.avi", spec);
  ASSERT_EQ(fx.player->LoadFile((dir / "r.avi").string()), 1);
  // The speed code is set before any seek, so every frame record staged afterwards must carry the
  // resulting speed field checked below.
  fx.facade->SetSpeedCode(8);
  // The default RecordingSpec start must convert to this local time. The header's start time is
  // compared as a plain time_t.
  const std::time_t start = LocalTime(2024, 5, 17, 8, 30, 0);
  ASSERT_NE(fx.player->CurrentHeader(), nullptr);
  EXPECT_EQ(fx.player->CurrentHeader()->total_frames, 90u);
  EXPECT_EQ(fx.player->RecordingStartTime(), start);

  // Frame payloads are checked as pointers into the first video queue's arena, not as copies.
  const uint8_t* arena = fx.facade->VideoQueue(0)->Arena();
  const uint8_t* previous_end = nullptr;
  // Frame 60 is staged right after frame 30, so its data must begin where 30's ended. Frame 0
  // comes last and is left out of that adjacency check.
  for (int32_t frame : {30, 60, 0}) {
    SCOPED_TRACE(frame);
    ASSERT_EQ(fx.player->SeekTo(frame), frame);
    const test::SeenFrame f = fx.video.Last();
    // Integer division at 30 frames per second: frame 60 is stamped start + 2 seconds and frame 0
    // is stamped start.
    EXPECT_EQ(f.time, start + frame / 30);
    EXPECT_EQ(f.ftype, kFrameMjpeg);
    EXPECT_EQ(f.speed, 5);
    EXPECT_EQ(f.fsize, static_cast<int32_t>(test::FixturePicture(frame).size()));
    EXPECT_EQ(std::memcmp(f.data, test::FixturePicture(frame).data(), f.fsize), 0);
    ASSERT_GE(f.data, arena);
    // The record must end strictly inside the arena, so no payload runs past its end.
    EXPECT_LT(f.data + f.fsize, arena + KVCtrl::kVideoQueueArena);
    if (previous_end != nullptr && frame != 0) {
      EXPECT_EQ(f.data, previous_end);  // one after the other
    }
    previous_end = f.data + f.fsize;
  }
}

// Loads one recording with G-sensor samples and one without, checking the messages announced for
// each and the scaled sample values.
TEST(MediaPlayData, GSensorSamplesAreScaledAndAnnouncedWithTheirInfoBlock) {
  test::PlayerFixture fx;
  test::TempDir dir;
  RecordingSpec spec;
  // The levels 10, 0, 2 select the x, y and z scale factors given below. The size field is left at
  // 0 here, and the reader fills it in.
  spec.gsensor_levels = GSensorHeader{0, 10, 0, 2};
  spec.gsensor = {{0, 1000, -2000, 100}, {15, -5, 30, -1000}};
  test::WriteKvRecording(dir / "g.avi", spec);
  RecordingSpec plain;
  test::WriteKvRecording(dir / "plain.avi", plain);

  ASSERT_EQ(fx.player->LoadFile((dir / "g.avi").string()), 1);
  // Drain takes only what is already queued, and LoadFile has posted its messages by the time it
  // returns.
  const std::vector<Message> messages = fx.Drain();
  ASSERT_EQ(test::Numbers(messages),
            (std::vector<uint32_t>{kMsgGSensorInfo, kMsgGSensorSamples, kMsgFrameCount,
                                   kMsgPositionReset, kMsgPosition}));
  for (const Message& m : messages)
    EXPECT_EQ(m.wparam, reinterpret_cast<intptr_t>(fx.facade.get()));
  const auto* info = reinterpret_cast<const GSensorHeader*>(messages[0].lparam);
  // 16 bytes cover the two samples written, 8 per sample.
  EXPECT_EQ(info->data_size, 16u);
  EXPECT_EQ(info->x_level, 10);
  EXPECT_EQ(info->y_level, 0);
  EXPECT_EQ(info->z_level, 2);
  const auto* samples = reinterpret_cast<const GSensorSample*>(messages[1].lparam);
  // x: 1.5 x, y: 1.0 x, z: 1.1 x, truncated and clamped to -1024..1024.
  EXPECT_EQ(samples[0].time_key, 0);
  // Worked through: x 1000 × 1.5 = 1500 is clamped to 1024, y −2000 × 1.0 is clamped to −1024, and
  // z 100 × 1.1 = 110. In the second sample, −5 × 1.5 = −7.5 truncates to −7, and −1000 × 1.1 =
  // −1100 is clamped to −1024.
  EXPECT_EQ(samples[0].x, 1024);
  EXPECT_EQ(samples[0].y, -1024);
  EXPECT_EQ(samples[0].z, 110);
  EXPECT_EQ(samples[1].time_key, 15);
  EXPECT_EQ(samples[1].x, -7);
  EXPECT_EQ(samples[1].y, 30);
  EXPECT_EQ(samples[1].z, -1024);
  // The frame-count message carries the default recording length of 30 frames, and the position
  // message starts at 0.
  EXPECT_EQ(messages[2].lparam, 30);
  EXPECT_EQ(messages[4].lparam, 0);

  // A recording without G-sensor data: the info block alone, with size 0. The blocks announced
  // for the earlier recording are still readable.
  ASSERT_EQ(fx.player->LoadFile((dir / "plain.avi").string()), 1);
  const std::vector<Message> next = fx.Drain();
  ASSERT_GE(next.size(), 1u);
  std::vector<uint32_t> numbers = test::Numbers(next);
  EXPECT_EQ(std::count(numbers.begin(), numbers.end(), kMsgGSensorSamples), 0);
  // The last info message is searched from the back because this drain may also hold the message
  // that closed the previous recording.
  const auto last_info = std::find(numbers.rbegin(), numbers.rend(), kMsgGSensorInfo);
  ASSERT_NE(last_info, numbers.rend());
  // rend() − it counts from the front and is one past the index. For example, with numbers {Info,
  // FrameCount}, find returns rbegin() + 1, rend() − that = 1, and the index is 0.
  const Message& m = next[static_cast<size_t>(numbers.rend() - last_info) - 1];
  EXPECT_EQ(reinterpret_cast<const GSensorHeader*>(m.lparam)->data_size, 0u);
  // This reads the earlier samples pointer again after a new load, which requires the block
  // announced before to stay valid.
  EXPECT_EQ(samples[1].z, -1024);
}

// Collects messages until 8024 (or a generous deadline).
std::vector<Message> MessagesUntilEnd(test::PlayerFixture& fx) {
  // Polls in 100 ms slices, so the loop ends soon after the end message arrives. On timeout it
  // returns whatever was collected, and the caller checks that the last message is the end.
  std::vector<Message> out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    auto m = fx.sink.TakeFor(std::chrono::milliseconds(100));
    // An empty poll just loops back to check the deadline again.
    if (!m) continue;
    out.push_back(*m);
    if (m->msg == kMsgPlaylistEnd) break;
  }
  return out;
}

// Plays a two-recording list to its end and checks the ordered messages at the change of
// recording, the user data block, and the GPS state of the frames from each recording.
TEST(MediaPlayData, PlayingAListReportsEachNewRecordingInOrder) {
  test::PlayerFixture fx;
  test::TempDir dir;
  RecordingSpec first;
  first.frames = 20;
  // The start minute orders the list, so "a" (minute 0) plays before "b" (minute 1) even though
  // "b" is written first.
  first.start[4] = 0;
  first.gps = {test::MakeGps(0, 'A', 2503, 1080, 12131, 7040, 10, 0)};
  first.gsensor_levels = GSensorHeader{0, 0, 0, 0};
  first.gsensor = {{0, 1, 2, 3}};
  RecordingSpec second;
  second.frames = 45;
  second.start[4] = 1;
  second.gsensor_levels = GSensorHeader{0, 0, 0, 0};
  second.gsensor = {{0, 4, 5, 6}, {20, 7, 8, 9}};
  second.user_data = {{1, "hello, car"}};
  test::WriteKvRecording(dir / "b.avi", second);
  test::WriteKvRecording(dir / "a.avi", first);
  ASSERT_EQ(fx.player->LoadFileList(dir.path().string()), 2);
  // The messages from opening the first recording are drained, so the checks below see only those
  // from playback and the switch.
  ASSERT_EQ(fx.player->OpenIndex(0), 0);
  fx.Drain();

  ASSERT_EQ(fx.player->Play(), 0);
  const std::vector<Message> messages = MessagesUntilEnd(fx);
  ASSERT_FALSE(messages.empty());
  ASSERT_EQ(messages.back().msg, kMsgPlaylistEnd);

  // The change of recording, in this order.
  struct Step {
    uint32_t msg;
    int64_t lparam;  // -1: any
  };
  // These are expected as a subsequence: other messages may come between them, and −1 accepts any
  // lparam.
  const Step expected[] = {{kMsgGSensorInfo, -1}, {kMsgGSensorInfo, -1},  {kMsgGSensorSamples, -1},
                           {kMsgFrameCount, 45},  {kMsgPositionReset, 0}, {kMsgPosition, 0},
                           {kMsgCurrentEntry, 1}, {kMsgUserData, -1},     {kMsgPlaylistEnd, 0}};
  // Each step is searched for from just after the previous match, so the order is enforced.
  // `where` keeps the matched positions for the payload checks below.
  size_t at = 0;
  std::vector<size_t> where;
  for (const Step& step : expected) {
    while (at < messages.size() && !(messages[at].msg == step.msg &&
                                     (step.lparam < 0 || messages[at].lparam == step.lparam))) {
      ++at;
    }
    ASSERT_LT(at, messages.size()) << "message " << step.msg << " missing or out of order";
    where.push_back(at++);
  }
  // Closing the first recording clears its G-sensor display; the second announces its own.
  EXPECT_EQ(reinterpret_cast<const GSensorHeader*>(messages[where[0]].lparam)->data_size, 0u);
  EXPECT_EQ(reinterpret_cast<const GSensorHeader*>(messages[where[1]].lparam)->data_size, 16u);
  // Level 0 leaves values unscaled, so the second sample's x stays 7.
  EXPECT_EQ(reinterpret_cast<const GSensorSample*>(messages[where[2]].lparam)[1].x, 7);
  // The user data block as the reader decoded it: counter, 12, length, bytes.
  const auto* block = reinterpret_cast<const uint8_t*>(messages[where[7]].lparam);
  // Offset 8 holds the text length, 10 for "hello, car", and the bytes follow at offset 12.
  EXPECT_EQ(LoadLE32(block + 8), 10u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block) + 12, 10), "hello, car");
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                          [](const Message& m) { return m.msg == kMsgUserData; }),
            1);

  // Frames of the first recording carry its fix; the second has none.
  const std::vector<test::SeenFrame> frames = fx.video.Frames();
  bool second_started = false;
  int previous = -1;
  int shown_second = 0;
  for (const test::SeenFrame& f : frames) {
    // Frame indices fall back when the second recording begins, and that drop marks the switch. Of
    // its 45 frames, more than 30 must be shown.
    if (f.index < previous) second_started = true;
    previous = f.index;
    if (!second_started) {
      EXPECT_EQ(f.gps_state, kGpsAttached) << f.index;
    } else {
      EXPECT_EQ(f.gps_state, kGpsUnusable) << f.index;
      ++shown_second;
    }
  }
  EXPECT_TRUE(second_started);
  EXPECT_GT(shown_second, 30);
}

// Queries GPS data, user data and a scratch reader for list entries without opening them for
// playback.
TEST(MediaPlayData, QueriesReadOtherEntriesOnReadersOfTheirOwn) {
  test::PlayerFixture fx;
  test::TempDir dir;
  RecordingSpec first;
  first.start[4] = 0;
  first.gps = {test::MakeGps(0, 'A', 2503, 1080, 12131, 7040, 10, 0),
               test::MakeGps(30, 'V', 0, 0, 0, 0, 0, 0)};
  RecordingSpec second;
  second.start[4] = 1;
  second.frames = 60;
  second.gps = {test::MakeGps(0, 'C', 2503, 1080, 12131, 7040, 33, 0)};
  second.user_data = {{0, "one"}, {1, "two!"}};
  test::WriteKvRecording(dir / "a.avi", first);
  test::WriteKvRecording(dir / "b.avi", second);
  ASSERT_EQ(fx.player->LoadFileList(dir.path().string()), 2);

  // Three entries span both recordings: the first recording's two fixes, then the second
  // recording's single fix.
  const std::vector<_GpsValEntry> gps = fx.player->GetGPSData(0, 3);
  ASSERT_EQ(gps.size(), 3u);
  EXPECT_EQ(gps[0].valid, 1);
  EXPECT_EQ(gps[1].valid, 0);
  EXPECT_EQ(gps[1].time_key, 30u);
  EXPECT_EQ(gps[2].valid, 1);
  EXPECT_NEAR(gps[2].speed, 33.0, 1e-9);  // 'C' is decoded too, speed already km/h
  EXPECT_NEAR(gps[2].latitude, kLat, 1e-9);
  // The exact trace text, spaces and newline included, must appear in the debug file.
  EXPECT_NE(test::ReadFileText(fx.TracePath())
                .find("MediaPlayCtrl::GetGPSData - codec==NULL , index = 2 \n"),
            std::string::npos);

  std::vector<UserDataIndexEntry> index;
  std::vector<uint8_t> data;
  // The index gives offset and length into the flat data buffer, so entry 1 is the slice that
  // spells "two!".
  ASSERT_EQ(fx.player->GetUserData(1, &index, &data), 0);
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(
      std::string(data.begin() + index[1].offset, data.begin() + index[1].offset + index[1].length),
      "two!");
  // An index past the list or a negative index returns −1.
  EXPECT_EQ(fx.player->GetUserData(2, &index, &data), -1);
  EXPECT_EQ(fx.player->GetUserData(-1, &index, &data), -1);

  // OpenScratch gives a codec instance for entry 1 that is separate from playback. Its header
  // buffer must be released with FreeBuffer.
  KVCodecInstance* scratch = fx.player->OpenScratch(1);
  ASSERT_NE(scratch, nullptr);
  uint32_t size = 0;
  uint8_t* header = scratch->ReadHeader(&size);
  EXPECT_EQ(size, 36u);
  scratch->FreeBuffer(header);
  EXPECT_EQ(fx.player->OpenScratch(2), nullptr);
}

// Builds an image-quality record with each 16-bit field stored high byte first. ev is cast to
// unsigned, so −3 is stored as 0xFFFD and must read back as −3.
IqRecord Iq(uint16_t idx, int16_t ev, uint16_t gain, uint16_t raw, uint16_t night, uint16_t r,
            uint16_t g, uint16_t b, uint8_t res1, uint8_t res2) {
  IqRecord q{};
  auto be = [](uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
  };
  be(q.video_idx_be, idx);
  be(q.ev_rank_be, static_cast<uint16_t>(ev));
  be(q.global_gain_be, gain);
  be(q.raw_y_be, raw);
  be(q.night_raw_y_be, night);
  be(q.gain_r_be, r);
  be(q.gain_g_be, g);
  be(q.gain_b_be, b);
  q.reserve1 = res1;
  q.reserve2 = res2;
  return q;
}

// Exports a loaded recording's image-quality records as CSV, one line per record under a header
// line.
TEST(MediaPlayData, ImageQualityExportWritesOneLinePerRecord) {
  test::PlayerFixture fx;
  test::TempDir dir;
  RecordingSpec spec;
  spec.iq = {Iq(0, -3, 200, 1000, 0x1234, 1, 2, 3, 4, 5),
             Iq(1, 7, 65535, 0, 9, 300, 200, 100, 0, 255)};
  test::WriteKvRecording(dir / "q.avi", spec);
  ASSERT_EQ(fx.player->LoadFile((dir / "q.avi").string()), 1);
  ASSERT_EQ(fx.player->ExportIqCsv(dir / "q.csv"), 0);
  // The gain columns come out in B, G, R order, so r=1, g=2, b=3 prints "3,2,1". The field 0x1234
  // prints as 4660.
  EXPECT_EQ(test::ReadFileText(dir / "q.csv"),
            "video_idx,IQEvRank,IQGlobeGain,IQRealRawY,IQNightVisionRealRawY,IQgB,IQgG,IQgR,"
            "Reserve1,Reserve2\n"
            "0,-3,200,1000,4660,3,2,1,4,5\n"
            "1,7,65535,0,9,100,200,300,0,255\n");
  // A file in a folder that does not exist cannot be created, and the export returns −1.
  EXPECT_EQ(fx.player->ExportIqCsv(dir / "no-such-folder" / "q.csv"), -1);
}

}  // namespace
}  // namespace trackette
