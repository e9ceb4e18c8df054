/*
 * Tests CVideoCtx against a HeadlessVideoTarget: scaling and letterboxing, the choice of camera
 * half, flipping, colour settings, bad input, repaint, and the messages posted per frame. Channel
 * wires a font rasterizer, a PresentationState with a QueueMessageSink, the target and the video
 * context together, and undoes this when it is destroyed. Each test renders frames from the shared
 * fixtures and checks the target's recorded rectangles, its present count and the client pixels,
 * sometimes against a picture that ffmpeg scales.
 */
#include "present/video_ctx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

#include "format/recording_model.h"
#include "platform/png_writer.h"
#include "present/display_rects.h"
#include "present/present_fixtures.h"
#include "support/test_support.h"

namespace trackette {
namespace {

using test::HaveProgram;
using test::MakeLumaFrame;
using test::MakeTexturedFrame;
using test::ReadFileBytes;
using test::RunCommand;
using test::TempDir;
using test::VideoFrame;
using test::WriteFileBytes;

// Members are built in the order they are declared, not the order of the initializer list: sink
// and fonts exist before state takes their addresses, and target exists before video.
struct Channel {
  explicit Channel(PixelSize client, PixelSize screen = {1920, 1080}, int depth = 32)
      : fonts(FontRasterizer::Create()),
        state(&sink, fonts.get()),
        target(client, screen),
        video(&state) {
    state.channel1_queue.store(&queue_token);
    video.SetSurfaceDepth(depth);
    // ok records whether Init succeeded, and each test asserts it before rendering.
    ok = video.Init(&target, &queue_token, 0);
  }
  ~Channel() {
    // Stopping first means no further messages are posted after the drain frees the GPS entries.
    // Members are then destroyed in reverse order, video before target and state.
    video.Stop(1000);
    test::DrainMessages(sink);
  }
  const uint8_t* ClientPixel(const std::vector<uint8_t>& client, int x, int y) const {
    // The client copy is tightly packed at 4 bytes a pixel, with rows of ClientSize().width
    // pixels.
    return &client[(static_cast<size_t>(y) * target.ClientSize().width + x) * 4];
  }

  int queue_token = 0;
  QueueMessageSink sink;
  std::unique_ptr<FontRasterizer> fonts;
  PresentationState state;
  HeadlessVideoTarget target;
  CVideoCtx video;
  bool ok = false;
};

// Keeps a picture for a person to look at when TRACKETTE_TEST_PICTURES names a folder.
void KeepPicture(const HeadlessVideoTarget& target, const std::string& name) {
  const char* dir = std::getenv("TRACKETTE_TEST_PICTURES");
  // Nothing is written unless the variable is set.
  if (dir != nullptr) target.WritePng(std::filesystem::path(dir) / name);
}

TEST(VideoCtx, ShowsThePictureAsFfmpegScalesIt) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  TempDir dir;
  std::vector<uint8_t> jpeg = MakeTexturedFrame(1280, 720);
  WriteFileBytes(dir / "f.jpg", jpeg);
  Channel ch({848, 480});
  ASSERT_TRUE(ch.ok);
  ASSERT_EQ(ch.video.Render(VideoFrame(jpeg)), 0);
  EXPECT_EQ(ch.video.SizeCodeValue(), 2);
  // 1280x720 fitted to a width of 848 gives 848 * 720 / 1280 = 477 rows. The 3 spare rows of the
  // 480-row client leave row 0 above the picture and rows 478 and 479 below it.
  ASSERT_EQ(ch.video.ScaledSize(), (PixelSize{848, 477}));
  EXPECT_EQ(ch.target.LastDestination(), (PixelRect{0, 1, 848, 478}));
  KeepPicture(ch.target, "display-720p.png");

  const std::string raw = (dir / "f.bgra").string();
  // ffmpeg's area scaler at the same size is the reference. Its BGRA output lines up byte for byte
  // with the client pixels.
  ASSERT_EQ(RunCommand("ffmpeg -hide_banner -loglevel error -y -i " + (dir / "f.jpg").string() +
                       " -vf scale=848:477:flags=area,format=bgra -f rawvideo " + raw)
                .exit_code,
            0);
  const std::vector<uint8_t> ref = ReadFileBytes(raw);
  ASSERT_EQ(ref.size(), 848u * 477 * 4);
  const std::vector<uint8_t> client = ch.target.Client();
  double diff[3] = {0, 0, 0};
  for (int y = 0; y < 477; ++y) {
    for (int x = 0; x < 848; ++x) {
      // The picture starts one row down in the client, as the destination rectangle shows.
      const uint8_t* ours = ch.ClientPixel(client, x, y + 1);
      const uint8_t* theirs = &ref[(static_cast<size_t>(y) * 848 + x) * 4];
      for (int c = 0; c < 3; ++c)
        diff[c] += std::abs(ours[c] - theirs[c]);
    }
  }
  for (int c = 0; c < 3; ++c)
    EXPECT_LT(diff[c] / (848.0 * 477), 1.5) << "channel " << c;
  // The rows around the picture are black.
  EXPECT_EQ(ch.ClientPixel(client, 400, 0)[1], 0);
  EXPECT_EQ(ch.ClientPixel(client, 400, 479)[1], 0);
}

TEST(VideoCtx, PostsThePositionAndTheGpsOfEachFrame) {
  std::vector<uint8_t> jpeg = MakeLumaFrame(640, 480, [](int, int) { return 100; });
  Channel ch({640, 480});
  ASSERT_TRUE(ch.ok);
  // The sender value comes back as wparam of every posted message.
  ch.state.SetSender(0x5A5A);
  struct Case {
    int32_t gps_state;
    bool posts_gps;
    uint8_t valid;
  };
  const Case cases[] = {
      {kGpsAttached, true, 1}, {kGpsUnusable, true, 0}, {kGpsNotEvaluated, false, 0}};
  int index = 5;
  for (const Case& c : cases) {
    _frame_t frame = VideoFrame(jpeg, index, 1700000000, c.gps_state);
    frame.latitude = 25.5;
    frame.longitude = -121.25;
    frame.speed_kmh = 57.5;
    frame.course = 90;
    ASSERT_EQ(ch.video.Render(frame), 0);
    std::optional<Message> msg = ch.sink.TryTake();
    ASSERT_TRUE(msg.has_value());
    EXPECT_EQ(msg->msg, kMsgPosition);
    EXPECT_EQ(msg->wparam, 0x5A5A);
    // The position message carries the frame index in lparam.
    EXPECT_EQ(msg->lparam, index);
    if (c.posts_gps) {
      msg = ch.sink.TryTake();
      ASSERT_TRUE(msg.has_value());
      ASSERT_EQ(msg->msg, kMsgGps);
      // The test owns the posted entry and frees it through the unique_ptr.
      std::unique_ptr<_GpsValEntry> entry(reinterpret_cast<_GpsValEntry*>(msg->lparam));
      EXPECT_EQ(entry->valid, c.valid);
      if (c.valid) {
        EXPECT_EQ(entry->time_key, static_cast<uint32_t>(index));
        EXPECT_EQ(entry->latitude, 25.5);
        EXPECT_EQ(entry->longitude, -121.25);
        EXPECT_EQ(entry->speed, 57.5);
        EXPECT_EQ(entry->course, 90);
      }
    }
    // Each frame posts nothing beyond these messages.
    EXPECT_FALSE(ch.sink.TryTake().has_value());
    ++index;
  }
}

TEST(VideoCtx, DisplayModeTwoShowsTheRightCamera) {
  // Left camera dark, right camera bright.
  std::vector<uint8_t> jpeg =
      MakeLumaFrame(1280, 480, [](int x, int) { return x < 640 ? 30 : 220; });
  Channel ch({1400, 600});
  ASSERT_TRUE(ch.ok);
  ch.state.display_mode.store(2);
  ASSERT_EQ(ch.video.Render(VideoFrame(jpeg)), 0);
  EXPECT_EQ(ch.video.SizeCodeValue(), 3);
  // The right camera is taken from column 641, not 640.
  EXPECT_EQ(ch.target.LastSource(), (PixelRect{641, 0, 1280, 480}));
  // The destination is 806 wide and centred: (1400 - 806) / 2 = 297 on each side.
  EXPECT_EQ(ch.target.LastDestination(), (PixelRect{297, 0, 1103, 600}));
  std::vector<uint8_t> client = ch.target.Client();
  EXPECT_GT(ch.ClientPixel(client, 400, 300)[1], 200);
  EXPECT_GT(ch.ClientPixel(client, 1100, 300)[1], 200);
  EXPECT_EQ(ch.ClientPixel(client, 290, 300)[1], 0);
  // Display mode 1 shows the left camera in the same place.
  ch.state.display_mode.store(1);
  // Repaint shows the last frame again with the new display mode, without another Render.
  ch.video.Repaint();
  client = ch.target.Client();
  EXPECT_EQ(ch.target.LastSource(), (PixelRect{0, 0, 639, 480}));
  EXPECT_LT(ch.ClientPixel(client, 700, 300)[1], 50);
}

TEST(VideoCtx, TheFlipFlagTurnsThePictureBy180Degrees) {
  // Bright top left quarter.
  std::vector<uint8_t> jpeg =
      MakeLumaFrame(640, 480, [](int x, int y) { return x < 320 && y < 240 ? 230 : 20; });
  Channel ch({640, 480});
  ASSERT_TRUE(ch.ok);
  ASSERT_EQ(ch.video.Render(VideoFrame(jpeg)), 0);
  std::vector<uint8_t> client = ch.target.Client();
  EXPECT_GT(ch.ClientPixel(client, 20, 20)[1], 200);
  EXPECT_LT(ch.ClientPixel(client, 620, 460)[1], 40);
  EXPECT_FALSE(ch.target.LastMirrored());
  ch.state.flip.store(true);
  ASSERT_EQ(ch.video.Render(VideoFrame(jpeg)), 0);
  client = ch.target.Client();
  // The target is told to mirror, and the bright top-left quarter ends up at the bottom right.
  EXPECT_TRUE(ch.target.LastMirrored());
  EXPECT_LT(ch.ClientPixel(client, 20, 20)[1], 40);
  EXPECT_GT(ch.ClientPixel(client, 620, 460)[1], 200);
}

TEST(VideoCtx, ColourSettingsApplyToThePictureBeingShown) {
  std::vector<uint8_t> jpeg = MakeLumaFrame(640, 480, [](int, int) { return 100; });
  Channel ch({640, 480});
  ASSERT_TRUE(ch.ok);
  ASSERT_EQ(ch.video.Render(VideoFrame(jpeg)), 0);
  // With default settings the applied details are brightness 0 and both factors 65536.
  EXPECT_EQ(ch.video.AppliedColour(), (ColourDetails{0, 65536, 65536}));
  const int plain = ch.video.Surface().Pixels()[(100 * ch.video.Surface().Size().width + 100) * 4];
  ch.state.brightness.store(40);
  ch.video.Repaint();
  EXPECT_EQ(ch.video.AppliedColour(), ColourToDetails(40, 0, 0));
  const int brighter =
      ch.video.Surface().Pixels()[(100 * ch.video.Surface().Size().width + 100) * 4];
  // Repaint applies the new brightness to the kept frame. The first byte of the pixel at (100,
  // 100) must rise by more than 40.
  EXPECT_GT(brighter, plain + 40);
}

TEST(VideoCtx, ASurfaceWithoutAScalerFormatShowsNothing) {
  std::vector<uint8_t> jpeg = MakeLumaFrame(640, 480, [](int, int) { return 100; });
  Channel ch({640, 480}, {1920, 1080}, 24);
  ASSERT_TRUE(ch.ok);
  // Render returns 1 for a frame it cannot show, and nothing is presented.
  EXPECT_EQ(ch.video.Render(VideoFrame(jpeg)), 1);
  EXPECT_EQ(ch.target.PresentCount(), 0);
}

TEST(VideoCtx, BadFramesAreSkipped) {
  std::vector<uint8_t> jpeg = MakeLumaFrame(640, 480, [](int, int) { return 100; });
  Channel ch({640, 480});
  ASSERT_TRUE(ch.ok);
  std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(jpeg.size() / 3));
  std::vector<uint8_t> junk(5000, 0xAB);
  std::vector<uint8_t> empty;
  // A truncated frame, a run of 0xAB bytes and an empty payload each fail with 1 and present
  // nothing.
  for (std::vector<uint8_t>* payload : {&cut, &junk, &empty})
    EXPECT_EQ(ch.video.Render(VideoFrame(*payload)), 1);
  EXPECT_EQ(ch.target.PresentCount(), 0);
  // A good frame afterwards still renders, so failed frames leave the context usable.
  EXPECT_EQ(ch.video.Render(VideoFrame(jpeg)), 0);
}

TEST(VideoCtx, RepaintShowsTheLastFrameAgain) {
  Channel ch({640, 480});
  ASSERT_TRUE(ch.ok);
  // Nothing shown yet: the window is black.
  ch.video.Repaint();
  EXPECT_EQ(ch.target.PresentCount(), 0);
  {
    std::vector<uint8_t> jpeg = MakeLumaFrame(640, 480, [](int, int) { return 200; });
    ASSERT_EQ(ch.video.Render(VideoFrame(jpeg)), 0);
    // The payload is zeroed and then freed at the end of this block. The bright repaint below
    // shows that the context kept its own copy of the frame.
    std::fill(jpeg.begin(), jpeg.end(), 0);  // the staging memory moves on
  }
  ch.video.Repaint();
  EXPECT_EQ(ch.target.PresentCount(), 2);
  EXPECT_GT(ch.ClientPixel(ch.target.Client(), 300, 200)[1], 180);
  // Without a last frame the surface is shown as it is.
  ch.video.ForgetLastFrame();
  ch.video.Repaint();
  // After ForgetLastFrame, Repaint still presents once, showing the surface as it is.
  EXPECT_EQ(ch.target.PresentCount(), 3);
}

TEST(VideoCtx, HalfHeightPicturesCarryTheDateAndTime) {
  for (const int width : {720, 1440}) {
    std::vector<uint8_t> jpeg = MakeLumaFrame(width, 240, [](int, int) { return 110; });
    Channel ch({1440, 600});
    ASSERT_TRUE(ch.ok);
    if (!ch.fonts) GTEST_SKIP() << "no font";
    ASSERT_EQ(ch.video.Render(VideoFrame(jpeg)), 0);
    KeepPicture(ch.target, "burn-in-" + std::to_string(width) + "x240.png");
    const CDDS7Ctx& s = ch.video.Surface();
    const PixelSize scaled = ch.video.ScaledSize();
    // The burn-in is checked on the surface at the picture's own height of 240 rows, before it is
    // scaled to the window.
    ASSERT_EQ(scaled.height, 240);
    // White text only in the bottom 17 rows, right of x = width - 300 in each camera half.
    int white_bottom = 0;
    int white_elsewhere = 0;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < scaled.width; ++x) {
        const uint8_t* p = s.Pixels() + static_cast<size_t>(y) * s.Pitch() + x * 4;
        // White means all three channels above 240. It must fall only in rows 223 to 239, the
        // bottom 17.
        if (p[0] > 240 && p[1] > 240 && p[2] > 240) (y >= 223 ? white_bottom : white_elsewhere)++;
      }
    }
    EXPECT_GT(white_bottom, 100) << width;
    EXPECT_EQ(white_elsewhere, 0) << width;
  }
}

}  // namespace
}  // namespace trackette
