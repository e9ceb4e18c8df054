/*
 * Tests snapshot taking: how SnapshotNamer builds file names, the speed and banner texts, and how
 * PresentationState refuses requests. The rest check what OnSnapShoting and the video context
 * write to disk. The files are checked with the external ffprobe, ffmpeg and exiftool, and tests
 * that need one of them skip when it is absent. Each file test first calls RequestSnapshot and
 * then passes a frame to OnSnapShoting or to CVideoCtx::Render, which serves the pending request.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "present/jpeg_files.h"
#include "present/present_fixtures.h"
#include "present/presentation_state.h"
#include "present/video_ctx.h"
#include "support/test_support.h"

namespace trackette {
namespace {

using test::HaveProgram;
using test::MakeLumaFrame;
using test::MakeTexturedFrame;
using test::ReadFileBytes;
using test::RunCommand;
using test::ShellQuote;
using test::TempDir;
using test::VideoFrame;

TEST(SnapshotNames, ModeZeroTakesTheTargetAsTheFileName) {
  struct Case {
    const char* target;
    const char* name;
  };
  // Mode zero appends ".jpg" only when the target does not already end in it. A bare ".jpg" counts
  // as having no name, so it gets a second suffix.
  const Case cases[] = {{"/p/shot", "/p/shot.jpg"},
                        {"/p/shot.jpg", "/p/shot.jpg"},
                        {"/p/a.jpg.bak", "/p/a.jpg.bak"},
                        {".jpg", ".jpg.jpg"}};
  for (const Case& c : cases)
    EXPECT_EQ(SnapshotNamer::ModeZeroName(c.target), c.name);
  SnapshotNamer namer;
  // Mode zero never numbers its names, so a repeated snapshot reuses the same file name.
  EXPECT_EQ(namer.Next(0, "/p/x", 100, "S"), "/p/x.jpg");
  EXPECT_EQ(namer.Next(0, "/p/x", 100, "S"), "/p/x.jpg");
}

TEST(SnapshotNames, SnapshotsOfOneSecondAreNumbered) {
  SnapshotNamer namer;
  EXPECT_EQ(namer.Next(1, "/d/", 500, "20231114-22-13-20"), "/d/20231114-22-13-20.jpg");
  // Within one second each further snapshot gets -1, -2 and so on; the count starts again when the
  // second changes.
  EXPECT_EQ(namer.Next(1, "/d/", 500, "20231114-22-13-20"), "/d/20231114-22-13-20-1.jpg");
  EXPECT_EQ(namer.Next(1, "/d/", 500, "20231114-22-13-20"), "/d/20231114-22-13-20-2.jpg");
  EXPECT_EQ(namer.Next(1, "/d/", 501, "20231114-22-13-21"), "/d/20231114-22-13-21.jpg");
}

TEST(SnapshotTexts, SpeedAndBanner) {
  struct Case {
    int code;
    const char* text;
  };
  // Codes 2 to 5 are speed-ups and 6 to 9 slow-downs; 1 (normal) and 0 give no text.
  const Case cases[] = {{1, ""},     {2, "X2"},   {3, "X3"},   {4, "X4"},   {5, "X5"},
                        {6, "X1/2"}, {7, "X1/3"}, {8, "X1/4"}, {9, "X1/5"}, {0, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(SpeedText(c.code), c.text) << c.code;
  const std::string forty = "/home/someone/Pictures/snaps/abcdefghij";
  ASSERT_EQ(forty.size(), 39u);
  // The string plus "k" is 40 characters, which is over the limit, so only the first 34 are kept
  // and ".." is added.
  EXPECT_EQ(BannerLine(forty + "k"), forty.substr(0, 34) + "..");
  EXPECT_EQ(BannerLine("/short.jpg"), "/short.jpg");
  EXPECT_EQ(BannerLine(std::string(34, 'a')), std::string(34, 'a'));
  // 34 characters pass unchanged and 35 are cut, so 34 is the longest banner line.
  EXPECT_EQ(BannerLine(std::string(35, 'a')), std::string(34, 'a') + "..");
}

TEST(SnapshotRequest, RefusedWhileBothChannelsArePending) {
  PresentationState state;
  // An empty target is refused.
  EXPECT_EQ(state.RequestSnapshot(0, 0, 255, ""), 0);
  EXPECT_EQ(state.RequestSnapshot(0, 0, 255, "/t/a"), 1);
  EXPECT_TRUE(state.SnapshotPending(0));
  EXPECT_TRUE(state.SnapshotPending(1));
  // The first request makes both channels pending, and a second one is refused until they have
  // been served.
  EXPECT_EQ(state.RequestSnapshot(0, 0, 255, "/t/b"), 0);
}

struct JpegInfo {
  int width = 0;
  int height = 0;
};

JpegInfo Probe(const std::filesystem::path& file) {
  const test::CommandResult r = RunCommand(
      "ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of "
      "csv=p=0 " +
      ShellQuote(file.string()));
  JpegInfo info;
  // If ffprobe fails, width and height stay 0, so the size checks fail instead of reading stale
  // values.
  if (r.exit_code == 0) std::sscanf(r.out.c_str(), "%d,%d", &info.width, &info.height);
  return info;
}

// The frame decodes with ffmpeg without an error.
bool DecodesCleanly(const std::filesystem::path& file) {
  // -xerror stops at the first decoding error, and 2>&1 brings stderr into the captured output, so
  // empty output means ffmpeg reported nothing.
  return RunCommand("ffmpeg -v error -xerror -i " + ShellQuote(file.string()) + " -f null - 2>&1")
      .out.empty();
}

std::string ExifGps(const std::filesystem::path& file) {
  // -n prints numbers instead of degrees and minutes, and -s3 prints one bare value per line. A
  // missing tag prints nothing, so a file without GPS gives "".
  return RunCommand("exiftool -n -s3 -GPSLatitude -GPSLongitude -GPSSpeed " +
                    ShellQuote(file.string()))
      .out;
}

struct SnapshotCase {
  int width, height, display_mode;
  int32_t gps_state;
  int want_w, want_h;
};

class Snapshots : public ::testing::TestWithParam<SnapshotCase> {};

TEST_P(Snapshots, WritesAJpegOfTheStatedSize) {
  if (!HaveProgram("ffprobe") || !HaveProgram("exiftool")) GTEST_SKIP() << "no oracle";
  const SnapshotCase c = GetParam();
  auto fonts = FontRasterizer::Create();
  PresentationState state(nullptr, fonts.get());
  state.display_mode.store(c.display_mode);
  TempDir dir;
  // The target has no ".jpg", so mode-zero naming turns "snap" into "snap.jpg", as checked below.
  ASSERT_EQ(state.RequestSnapshot(0, 0, 255, (dir / "snap").string()), 1);
  std::vector<uint8_t> jpeg = MakeTexturedFrame(c.width, c.height);
  _frame_t frame = VideoFrame(jpeg, 3, 1700000000, c.gps_state);
  frame.latitude = -24.5;
  frame.longitude = 121.75;
  frame.speed_kmh = 57.36;
  std::string path;
  ASSERT_TRUE(state.OnSnapShoting(frame, &path, c.width, c.height));
  EXPECT_EQ(path, (dir / "snap.jpg").string());
  const JpegInfo info = Probe(path);
  EXPECT_EQ(info.width, c.want_w);
  EXPECT_EQ(info.height, c.want_h);
  EXPECT_TRUE(DecodesCleanly(path));
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  ASSERT_GT(bytes.size(), 700u);
  // In the cases below, only kGpsUnusable frames are expected to be written without an Exif block.
  if (c.gps_state == kGpsUnusable) {
    // The plain JFIF header, no Exif block.
    EXPECT_EQ(bytes[20], 0xFF);
    EXPECT_NE(bytes[21], 0xE1);
    EXPECT_EQ(ExifGps(path), "");
  } else {
    EXPECT_EQ(bytes[21], 0xE1);
    // 57.36 km/h comes back as 57.3, so the test expects one decimal with the rest cut off.
    EXPECT_EQ(ExifGps(path), "-24.5\n121.75\n57.3\n");
  }
}

// Heights 240 and 288 double only in display mode 0. Modes 1 and 2 give 480 rows when the result
// is 480 rows or more, and keep the picture's own height below that.
INSTANTIATE_TEST_SUITE_P(Cases, Snapshots,
                         ::testing::Values(
                             // A whole frame is saved as it is.
                             SnapshotCase{1280, 720, 0, kGpsAttached, 1280, 720},
                             SnapshotCase{1280, 720, 0, kGpsUnusable, 1280, 720},
                             // Half-height pictures are doubled in height.
                             SnapshotCase{1440, 240, 0, kGpsAttached, 1440, 480},
                             SnapshotCase{720, 240, 0, kGpsNotEvaluated, 720, 480},
                             SnapshotCase{720, 288, 0, kGpsUnusable, 720, 576},
                             // One camera half.
                             SnapshotCase{1440, 240, 2, kGpsAttached, 720, 480},
                             SnapshotCase{1440, 288, 1, kGpsAttached, 720, 480},
                             SnapshotCase{1280, 480, 2, kGpsUnusable, 640, 480},
                             SnapshotCase{1280, 720, 1, kGpsAttached, 640, 480},
                             // Under 480 rows: encoded at the picture's own height.
                             SnapshotCase{720, 240, 1, kGpsAttached, 360, 240},
                             SnapshotCase{640, 360, 2, kGpsAttached, 320, 360}));

TEST(Snapshots, TheRightCameraIsTheRightHalf) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  PresentationState state;
  state.display_mode.store(2);
  TempDir dir;
  ASSERT_EQ(state.RequestSnapshot(0, 0, 255, (dir / "r.jpg").string()), 1);
  std::vector<uint8_t> jpeg =
      MakeLumaFrame(1280, 480, [](int x, int) { return x < 640 ? 40 : 210; });
  std::string path;
  ASSERT_TRUE(state.OnSnapShoting(VideoFrame(jpeg), &path, 1280, 480));
  const std::string gray = (dir / "r.gray").string();
  ASSERT_EQ(
      RunCommand("ffmpeg -v error -y -i " + path + " -f rawvideo -pix_fmt gray " + gray).exit_code,
      0);
  const std::vector<uint8_t> luma = ReadFileBytes(gray);
  // Mode 2 keeps only one 640-wide half, at full height.
  ASSERT_EQ(luma.size(), 640u * 480);
  double sum = 0;
  for (uint8_t v : luma)
    sum += v;
  EXPECT_NEAR(sum / luma.size(), 210, 4);
}

TEST(Snapshots, TheHalfHeightSnapshotCarriesTheStampTwice) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  auto fonts = FontRasterizer::Create();
  ASSERT_NE(fonts, nullptr);
  PresentationState state(nullptr, fonts.get());
  TempDir dir;
  ASSERT_EQ(state.RequestSnapshot(0, 0, 255, (dir / "w").string()), 1);
  // A flat luma of 120 keeps the picture well below the white threshold of 230, so only stamp text
  // is counted.
  std::vector<uint8_t> jpeg = MakeLumaFrame(1440, 240, [](int, int) { return 120; });
  std::string path;
  ASSERT_TRUE(state.OnSnapShoting(VideoFrame(jpeg), &path, 1440, 240));
  const std::string gray = (dir / "w.gray").string();
  ASSERT_EQ(
      RunCommand("ffmpeg -v error -y -i " + path + " -f rawvideo -pix_fmt gray " + gray).exit_code,
      0);
  const std::vector<uint8_t> luma = ReadFileBytes(gray);
  ASSERT_EQ(luma.size(), 1440u * 480);
  int white[2] = {0, 0};
  int white_top = 0;
  // The 240-row frame is doubled to 480 rows. White is expected only in the last 40 rows, once in
  // each camera half (x 420 to 719, and 1140 onward).
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 1440; ++x) {
      if (luma[y * 1440 + x] < 230) continue;
      if (y < 440)
        ++white_top;
      else if (x >= 420 && x < 720)
        ++white[0];
      else if (x >= 1140)
        ++white[1];
    }
  EXPECT_GT(white[0], 200);
  EXPECT_GT(white[1], 200);
  EXPECT_EQ(white_top, 0);
}

TEST(Snapshots, TakenByTheVideoContextWithTheBanner) {
  auto fonts = FontRasterizer::Create();
  ASSERT_NE(fonts, nullptr);
  QueueMessageSink sink;
  PresentationState state(&sink, fonts.get());
  int queue = 0;
  // The same queue token is stored in the state and passed to Init.
  state.channel1_queue.store(&queue);
  HeadlessVideoTarget target({1280, 720});
  CVideoCtx video(&state);
  ASSERT_TRUE(video.Init(&target, &queue, 0));
  TempDir dir;
  const std::string prefix = (dir / "").string();
  // Mode 1 names the file from the prefix and the frame's time, as checked below.
  ASSERT_EQ(state.RequestSnapshot(1, 0, 255, prefix), 1);
  std::vector<uint8_t> jpeg = MakeLumaFrame(1280, 720, [](int, int) { return 60; });
  ASSERT_EQ(video.Render(VideoFrame(jpeg, 7, 1700000000, kGpsAttached)), 0);
  EXPECT_FALSE(state.SnapshotPending(0));
  // Rendering this context serves only channel 0's request.
  EXPECT_TRUE(state.SnapshotPending(1));  // the second channel shows nothing
  const std::string path = state.LastSnapshotPath();
  EXPECT_EQ(path, prefix + FormatFrameTime(1700000000, "%Y%m%d-%H-%M-%S") + ".jpg");
  EXPECT_TRUE(std::filesystem::exists(path));
  // The banner is green text on the surface, drawn for 61 frames.
  EXPECT_TRUE(state.BannerShown());
  const CDDS7Ctx& s = video.Surface();
  int green = 0;
  for (int y = 15; y < 90; ++y)
    for (int x = 15; x < 500; ++x) {
      const uint8_t* p = s.Pixels() + static_cast<size_t>(y) * s.Pitch() + x * 4;
      // A pixel counts as green when its byte 1 is high and bytes 0 and 2 are low, so the test
      // does not depend on the order of red and blue.
      green += p[1] > 200 && p[0] < 60 && p[2] < 60;
    }
  EXPECT_GT(green, 100);
  // Counting the first render, the banner lasts through 60 renders and is gone on the 61st.
  for (int i = 2; i <= 61; ++i) {
    ASSERT_EQ(video.Render(VideoFrame(jpeg, 7 + i)), 0);
    EXPECT_EQ(state.BannerShown(), i < 61) << i;
  }
  // The context is stopped before the queue is drained, so no message arrives after the drain;
  // drawing kGpsAttached frames posts GPS entries that must be freed.
  video.Stop(1000);
  test::DrainMessages(sink);
}

TEST(Snapshots, SpeedTextOnlyAtOtherSpeeds) {
  auto fonts = FontRasterizer::Create();
  ASSERT_NE(fonts, nullptr);
  PresentationState state(nullptr, fonts.get());
  state.scaled_width.store(640);
  state.scaled_height.store(480);
  state.picture_width.store(640);
  state.picture_height.store(480);
  std::vector<uint8_t> jpeg = MakeLumaFrame(640, 480, [](int, int) { return 60; });
  _frame_t frame = VideoFrame(jpeg);
  struct Case {
    int code;
    bool drawn;
  };
  // Code 1 is the normal speed and draws no text; codes 7 and 2 must draw it.
  for (const Case c : {Case{1, false}, Case{7, true}, Case{2, true}}) {
    CDDS7Ctx surface;
    ASSERT_TRUE(surface.Create({853, 480}));
    SurfaceCanvas dc(&surface, fonts.get());
    state.DrawFrameOverlays(0, dc, frame, c.code, 640, 480);
    int green = 0;
    int green_left = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 853; ++x) {
        const uint8_t* p = surface.Pixels() + static_cast<size_t>(y) * surface.Pitch() + x * 4;
        // The speed text must appear only in the top 60 rows from x = 575 onward. Anything green
        // left of that fails the test.
        if (p[1] > 200 && p[0] < 60) (x >= 575 ? green : green_left)++;
      }
    EXPECT_EQ(green > 20, c.drawn) << c.code;
    EXPECT_EQ(green_left, 0) << c.code;
  }
}

}  // namespace
}  // namespace trackette
