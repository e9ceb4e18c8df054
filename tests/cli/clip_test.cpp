// trackette-cli clip: ffprobe reads the clip (H.264 and AAC, the asked span to the frame, the
// frame rate kept, no gap across recordings); the head-up display shows the fix's speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/clip_hud.h"
#include "platform/font_rasterizer.h"
#include "support/test_support.h"

namespace trackette {
namespace {

// The frame rate and picture size every simulated recording here uses; the frame counts and HUD
// pixel offsets below are computed from them.
constexpr int kFps = 15;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

class CliClip : public ::testing::Test {
 protected:
  // Two recordings of six seconds, the second right after the first.
  static void SetUpTestSuite() {
    // The two recordings are made once and shared by every test in the suite; TearDownTestSuite
    // removes the directory.
    dir_ = std::make_unique<test::TempDir>();
    Make("a.avi", "2024-05-17 08:15:00", 1, "640x480");
    Make("b.avi", "2024-05-17 08:15:06", 2, "640x480");
  }
  static void TearDownTestSuite() { dir_.reset(); }
  // Makes a six-second recording with the simulator. dir defaults to the shared suite directory,
  // so a test can put a recording elsewhere without touching the shared ones. ASSERT here returns
  // only from Make.
  static void Make(const char* name, const char* start, int seed, const char* size,
                   const test::TempDir* dir = nullptr) {
    const auto made = test::RunCommand(
        Cli() + " simulate file --seconds 6 --fps " + std::to_string(kFps) + " --size " + size +
        " --quantiser 20 --seed " + std::to_string(seed) + " --start '" + start + "' " +
        test::ShellQuote(((dir ? *dir : *dir_) / name).string()) + " >/dev/null");
    ASSERT_EQ(made.exit_code, 0) << name;
  }
  static std::string Cli() { return test::ShellQuote(test::CliPath()); }
  static std::string Q(const std::filesystem::path& p) { return test::ShellQuote(p.string()); }

  static inline std::unique_ptr<test::TempDir> dir_;
};

nlohmann::json Probe(const std::filesystem::path& clip) {
  const auto r = test::RunCommand("ffprobe -v error -count_frames -show_streams -of json " +
                                  test::ShellQuote(clip.string()));
  EXPECT_EQ(r.exit_code, 0);
  // Parses without throwing: bad output yields a discarded json value, and the exit code check
  // above reports the failure.
  return nlohmann::json::parse(r.out, nullptr, false);
}

TEST_F(CliClip, FfprobeReadsH264AndAacOfTheAskedSpanAcrossRecordings) {
  if (!test::HaveProgram("ffprobe")) GTEST_SKIP();
  struct Case {
    const char* from;
    const char* to;
    int frames;
  };
  // Inside one recording, across the boundary, and from a plain offset in seconds.
  const Case cases[] = {
      {"08:15:01", "08:15:03.4", 36},
      {"2024-05-17 08:15:03.2", "2024-05-17 08:15:09", 87},
      {"4", "12", 120},
  };
  // Each expected count is the span times 15 fps. 08:15:01 to 08:15:03.4 is 2.4 s, or 36 frames.
  // 08:15:03.2 to 08:15:09 is 5.8 s, or 87 frames across the 08:15:06 boundary. 4 to 12 is 8 s, or
  // 120 frames.
  for (const Case& c : cases) {
    // Every case writes the same output path, so each run overwrites the previous case's clip.
    const auto out = *dir_ / "span.mp4";
    const auto r = test::RunCommand(Cli() + " clip " + Q(dir_->path()) + " --from '" + c.from +
                                    "' --to '" + c.to + "' -o " + Q(out));
    ASSERT_EQ(r.exit_code, 0) << c.from;
    const auto probe = Probe(out);
    ASSERT_EQ(probe["streams"].size(), 2u) << c.from;
    const auto& video = probe["streams"][0];
    const auto& audio = probe["streams"][1];
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["r_frame_rate"], "15/1");
    EXPECT_EQ(video["width"], kWidth);
    EXPECT_EQ(std::stoi(video["nb_read_frames"].get<std::string>()), c.frames) << c.from;
    // The video duration may differ from frames/15 by at most one frame, and the audio gets 0.1 s
    // leeway.
    EXPECT_NEAR(std::stod(video["duration"].get<std::string>()), c.frames / double(kFps),
                1.0 / kFps);
    EXPECT_EQ(audio["codec_name"], "aac");
    EXPECT_EQ(audio["sample_rate"], "16000");
    EXPECT_NEAR(std::stod(audio["duration"].get<std::string>()), c.frames / double(kFps), 0.1);
  }
}

TEST_F(CliClip, HudShowsTheSpeedOfTheFrameFix) {
  if (!test::HaveProgram("ffmpeg")) GTEST_SKIP();
  const auto out = *dir_ / "hud.mp4";
  ASSERT_EQ(
      test::RunCommand(Cli() + " clip " + Q(dir_->path()) + " --from 1 --to 4 --hud -o " + Q(out))
          .exit_code,
      0);
  // Clip frame 30 is frame 45 of the first recording: its fix is the one of second 3.
  const auto info =
      nlohmann::json::parse(test::RunCommand(Cli() + " info --json " + Q(*dir_ / "a.avi")).out);
  // The expected speed is what info reads from a.avi itself rather than a fixed number.
  const double speed = info["gps"][3]["speed"].get<double>();
  // select=eq(n,30) picks only clip frame 30 and writes it as one gray byte per pixel, kWidth
  // times kHeight bytes in all.
  const auto gray = test::RunCommand("ffmpeg -v error -i " + Q(out) +
                                     " -vf 'select=eq(n\\,30)' -frames:v 1 -f rawvideo "
                                     "-pix_fmt gray -");
  ASSERT_EQ(gray.out.size(), static_cast<size_t>(kWidth * kHeight));
  const auto fonts = FontRasterizer::Create();
  ASSERT_TRUE(fonts);
  const HudLayout layout = LayoutHud(kWidth, kHeight);
  // The smaller of two shares: the text's pixels that the decoded frame shows bright, and the
  // background pixels between them that it shows dark.
  auto match = [&](double kmh) {
    HudState state;
    state.has_speed = true;
    state.speed_kmh = kmh;
    // Renders the speed text the HUD would draw for kmh, with the same font and layout, to compare
    // it pixel by pixel at the HUD's position.
    const TextBitmap text = fonts->Render(HudSpeedText(state), layout.font, false);
    int ink = 0, ink_bright = 0, ground = 0, ground_dark = 0;
    for (int y = 0; y < text.height; ++y) {
      for (int x = 0; x < text.width; ++x) {
        const int a = text.at(x, y);
        const auto luma = static_cast<uint8_t>(
            gray.out[static_cast<size_t>(layout.speed_y + y) * kWidth + layout.speed_x + x]);
        // Coverage of 215 and up counts as text and 40 and below as background. Edge pixels in
        // between are ignored, and luma above 128 counts as bright.
        if (a >= 215) {
          ++ink;
          ink_bright += luma > 128;
        } else if (a <= 40) {
          ++ground;
          ground_dark += luma <= 128;
        }
      }
    }
    // An empty bitmap scores 0, so a missing text can never pass.
    if (ink == 0 || ground == 0) return 0.0;
    return std::min(static_cast<double>(ink_bright) / ink,
                    static_cast<double>(ground_dark) / ground);
  };
  // The true speed must match above 95%, while a speed 37 km/h off must score below 85%, so the
  // match tells speeds apart.
  EXPECT_GT(match(speed), 0.95) << speed;
  EXPECT_LT(match(speed + 37), 0.85);
}

TEST_F(CliClip, OneCameraOfATwoCameraRecordingAndBadSpans) {
  test::TempDir two;
  // --camera 2 must cut a 640x480 picture out of the 1280x480 recording.
  Make("two.avi", "2024-05-17 10:00:00", 3, "1280x480", &two);
  const auto out = two / "left.mp4";
  ASSERT_EQ(test::RunCommand(Cli() + " clip " + Q(two / "two.avi") +
                             " --from 0 --to 2 --camera 2 -o " + Q(out))
                .exit_code,
            0);
  const auto probe = Probe(out);
  ASSERT_FALSE(probe["streams"].empty());
  EXPECT_EQ(probe["streams"][0]["width"], 640);
  EXPECT_EQ(probe["streams"][0]["height"], 480);

  const auto bad = two / "bad.mp4";
  // A span that ends before it starts, one past the six-second recording, and an unreadable time
  // must each fail without leaving an output file.
  for (const char* span : {"--from 3 --to 2", "--from 60 --to 70", "--from x --to 2"}) {
    const auto r = test::RunCommand(Cli() + " clip " + Q(two / "two.avi") + " " + span + " -o " +
                                    Q(bad) + " 2>/dev/null");
    EXPECT_NE(r.exit_code, 0) << span;
    EXPECT_FALSE(std::filesystem::exists(bad)) << span;
  }
  // a.avi is only 640x480, so asking it for camera 2 fails.
  EXPECT_NE(test::RunCommand(Cli() + " clip " + Q(*dir_ / "a.avi") +
                             " --from 0 --to 1 --camera 2 -o " + Q(bad) + " 2>/dev/null")
                .exit_code,
            0);
}

TEST_F(CliClip, AClipFromACardImageSpansItsRecordings) {
  if (!test::HaveProgram("ffprobe")) GTEST_SKIP();
  // One group of two recordings of two seconds on a simulated card, the second right after the
  // first; the clip takes the last second of the one and the first of the other.
  test::TempDir dir;
  const auto image = dir / "card.img";
  // --no-gps-log leaves the card without a GPS log, and the clip with --hud must still be made.
  ASSERT_EQ(test::RunCommand(Cli() + " simulate card --card-size 2049M --picture 640x480 --fps " +
                             std::to_string(kFps) +
                             " --seconds 2 --quantiser 24 --groups 2 --no-gps-log " + Q(image) +
                             " >/dev/null")
                .exit_code,
            0);
  const auto out = dir / "card.mp4";
  // --from 1 --to 3 is 2 s, or 30 frames at 15 fps, one second from each recording.
  const auto r =
      test::RunCommand(Cli() + " clip --card " + Q(image) + " --from 1 --to 3 --hud -o " + Q(out));
  ASSERT_EQ(r.exit_code, 0);
  const auto probe = Probe(out);
  ASSERT_EQ(probe["streams"].size(), 2u) << probe.dump();
  const auto& video = probe["streams"][0];
  const auto& audio = probe["streams"][1];
  EXPECT_EQ(video["codec_name"], "h264");
  EXPECT_EQ(video["r_frame_rate"], "15/1");
  EXPECT_EQ(video["width"], kWidth);
  EXPECT_EQ(std::stoi(video["nb_read_frames"].get<std::string>()), 2 * kFps);
  EXPECT_NEAR(std::stod(video["duration"].get<std::string>()), 2.0, 1.0 / kFps);
  EXPECT_EQ(audio["codec_name"], "aac");
  EXPECT_NEAR(std::stod(audio["duration"].get<std::string>()), 2.0, 1.0 / kFps);
}

}  // namespace
}  // namespace trackette
