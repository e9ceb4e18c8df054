// Pictures in the backup: half-height recordings stamped and doubled, repeated index entries as
// repeated frames, index entries off the sector grid.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "format/kv_avi_codec.h"
#include "jobs/backup_by_group.h"
#include "jobs/backup_fixture.h"
#include "jobs/backup_video.h"
#include "sim/sim_recording.h"

namespace trackette {
namespace {

namespace fs = std::filesystem;
using test::CardJobEnv;
using test::SimulatedCard;

struct Box {
  int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1, count = 0;
};

// Where two luma pictures differ by more than a threshold, within columns [from, to).
Box DifferingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width,
                    int from, int to, int threshold) {
  Box box;
  for (size_t k = 0; k < a.size(); ++k) {
    const int x = static_cast<int>(k % width), y = static_cast<int>(k / width);
    if (x < from || x >= to || std::abs(a[k] - b[k]) <= threshold) continue;
    box.x0 = std::min(box.x0, x);
    box.y0 = std::min(box.y0, y);
    box.x1 = std::max(box.x1, x);
    box.y1 = std::max(box.y1, y);
    ++box.count;
  }
  return box;
}

// Half-height pictures come out at double height with the date and time burnt in at
// x = 420 (and 1140 on the second camera's half), y = height - 17 of the source picture.
TEST(BackupPictures, HalfHeightRecordingsAreDoubledAndStamped) {
  struct Case {
    uint32_t width;
    bool two_camera;
    std::vector<int> stamp_x;
  };
  const Case cases[] = {{720, false, {420}}, {1440, true, {420, 1140}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    test::TempDir dir;
    sim::SimCardScenario sc;
    sc.base = test::TinyOptions(2, 1);
    sc.groups = {2};
    sc.half_height = {0, 1};
    if (c.two_camera) sc.two_camera = {0, 1};
    SimulatedCard card;
    ASSERT_TRUE(test::MakeCard(dir, sc, &card));
    CardJobEnv env;
    ASSERT_TRUE(env.Load(card.image, card.result.data_region));
    JobRecord record = test::GroupRecord(0, 2, dir / "H");
    ASSERT_TRUE(FATSaveByGroup(env, &record, 1));

    const fs::path out = dir / "H-0.avi";
    const nlohmann::json probe = test::Probe(out, "-count_packets -show_streams");
    ASSERT_FALSE(probe.is_null());
    EXPECT_EQ(probe["streams"][0]["width"], c.width);
    EXPECT_EQ(probe["streams"][0]["height"], 480);
    EXPECT_EQ(probe["streams"][0]["nb_read_packets"], "4");

    // The recorder's own picture, scaled to double height by ffmpeg, against ours.
    std::string error;
    sim::SimRecording pc;
    ASSERT_TRUE(
        sim::WriteSimRecording(card.options.recordings[0].options, dir / "pc.avi", &pc, &error))
        << error;
    const int w = static_cast<int>(c.width);
    const auto source = test::DecodeLuma(dir / "pc.avi", 0, w, 480,
                                         "scale=" + std::to_string(w) + ":480:flags=bicubic");
    const auto ours = test::DecodeLuma(out, 0, w, 480);
    ASSERT_FALSE(source.empty());
    ASSERT_FALSE(ours.empty());

    // Apart from the stamps the pictures agree closely.
    double outside = 0;
    size_t n = 0;
    for (size_t k = 0; k < ours.size(); ++k) {
      if (static_cast<int>(k / w) >= 2 * (240 - 17) - 8) continue;
      outside += std::abs(ours[k] - source[k]);
      ++n;
    }
    EXPECT_LT(outside / static_cast<double>(n), 4.0);

    for (int x : c.stamp_x) {
      SCOPED_TRACE(x);
      const Box stamp = DifferingPixels(ours, source, w, x - 40, x + 300, 80);
      ASSERT_GT(stamp.count, 100);
      EXPECT_NEAR(stamp.x0, x, 3);
      EXPECT_NEAR(stamp.y0, 2 * (240 - 17), 4);
      EXPECT_LE(stamp.y1, 2 * (240 - 17 + 17));
    }
    // Nothing is stamped left of the first stamp.
    EXPECT_EQ(DifferingPixels(ours, source, w, 0, 400, 80).count, 0);
  }
}

TEST(BackupPictures, StampTimeIsTheOutputStartPlusWholeSecondsOfFrames) {
  const std::time_t start = StampToTime(DateTimeStamp{24, 5, 17, 8, 15, 58}.data());
  struct Case {
    uint32_t frame, fps;
    const char* text;
  };
  const Case cases[] = {{0, 30, "2024/05/17  08:15:58"},
                        {29, 30, "2024/05/17  08:15:58"},
                        {30, 30, "2024/05/17  08:15:59"},
                        {95, 30, "2024/05/17  08:16:01"},
                        {7, 0, "2024/05/17  08:15:58"}};
  for (const Case& c : cases)
    EXPECT_EQ(backup::StampText(start, c.frame, c.fps), c.text) << c.frame << "/" << c.fps;
}

// Index entries as the backup meets them: a repeated entry becomes a repeated frame; entries off
// the sector grid are passed over, and the seventh of them ends the recording's copy.
TEST(BackupPictures, IndexEntriesRepeatedAndOffTheSectorGrid) {
  test::TempDir dir;
  sim::SimCardScenario sc;
  sc.base = test::TinyOptions(8, 1);  // 8 video chunks, then the second's sound
  sc.groups = {4};
  SimulatedCard card;
  ASSERT_TRUE(test::MakeCard(dir, sc, &card));
  auto offset = [&](uint32_t slot, uint32_t k) { return LoadLE32(&card.IndexEntry(slot, k)[8]); };
  // Slot 0: video entry 3 points at entry 2's chunk.
  card.SetIndexOffset(0, 3, offset(0, 2));
  // Slot 1: six video entries off the grid; slot 2: seven entries (the sound's included).
  for (uint32_t k = 1; k <= 6; ++k)
    card.SetIndexOffset(1, k, offset(1, k) + 256);
  for (uint32_t k = 2; k <= 8; ++k)
    card.SetIndexOffset(2, k, offset(2, k) + 100);

  CardJobEnv env;
  ASSERT_TRUE(env.Load(card.image, card.result.data_region));
  JobRecord records[] = {test::GroupRecord(0, 1, dir / "A"), test::GroupRecord(1, 1, dir / "B"),
                         test::GroupRecord(2, 1, dir / "C"), test::GroupRecord(3, 1, dir / "D")};
  ASSERT_TRUE(FATSaveByGroup(env, records, 4));

  struct Expect {
    const char* file;
    int video, seconds;
  };
  const Expect expected[] = {
      {"A-0.avi", 8, 1}, {"B-0.avi", 2, 1}, {"C-0.avi", 2, 0}, {"D-0.avi", 8, 1}};
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.file);
    const nlohmann::json p = test::Probe(dir / e.file, "-show_streams");
    ASSERT_EQ(p["streams"].size(), 2u);
    EXPECT_EQ(p["streams"][0]["nb_frames"], std::to_string(e.video));
    EXPECT_EQ(test::DecodeSound(dir / e.file).size(), size_t{16160} * e.seconds);
  }

  // The repeated frame is an index entry that points at the frame before it.
  const nlohmann::json packets =
      test::Probe(dir / "A-0.avi", "-select_streams v -show_entries packet=pos,size");
  ASSERT_FALSE(packets.is_null());
  std::set<std::string> places;
  for (const auto& packet : packets["packets"])
    places.insert(packet["pos"].get<std::string>());
  EXPECT_EQ(places.size(), 7u);
  // Our reader delivers the same picture twice, and frame 3's own picture is gone.
  KVAVICodec codec;
  ASSERT_EQ(codec.Reader().Open(dir / "A-0.avi", true), 0);
  std::vector<std::vector<uint8_t>> frames;
  for (VideoChunkDesc* f = nullptr; codec.Reader().ReadVideoNext(&f) == 0; f = nullptr) {
    frames.emplace_back(f->buffer, f->buffer + f->size);
    codec.Reader().FreeVideo(f);
  }
  ASSERT_EQ(frames.size(), 8u);
  EXPECT_EQ(frames[3], frames[2]);
  EXPECT_NE(frames[4], frames[3]);
  // The repeated frame counts in the recording header and raises the next keys.
  uint32_t size = 0;
  uint8_t* header = codec.ReadHeader(&size);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(LoadLE32(header + 32), 8u);
  codec.FreeBuffer(header);
}

}  // namespace
}  // namespace trackette
