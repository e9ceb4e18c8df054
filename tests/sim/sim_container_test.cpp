// The simulated recordings as ffmpeg sees them: stream layout, frame counts and every picture
// decodable, for each picture size and rate the recorder uses.
#include <gtest/gtest.h>

#include <string>

#include "sim/sim_test_util.h"

namespace trackette {
namespace {

// One recorder setting: picture size, frame rate, seconds recorded and audio sample rate.
struct ContainerCase {
  uint32_t width, height, fps, seconds, sample_rate;
};

class SimContainer : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(SimContainer, FfprobeSeesTheStreamsAndFfmpegDecodesEveryFrame) {
  // Skipped rather than failed where ffmpeg is not installed.
  if (!test::HaveProgram("ffprobe") || !test::HaveProgram("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  const ContainerCase& c = GetParam();
  sim::SimOptions o = test::SmallOptions();
  o.width = c.width;
  o.height = c.height;
  o.fps = c.fps;
  o.seconds = c.seconds;
  o.sample_rate = c.sample_rate;
  test::TempDir dir;
  const auto path = test::WriteRecording(dir, o);

  const nlohmann::json probe = test::ProbeStreams(path);
  ASSERT_TRUE(probe.contains("streams")) << probe.dump();
  ASSERT_EQ(probe["streams"].size(), 2u);
  const nlohmann::json& v = probe["streams"][0];
  const nlohmann::json& a = probe["streams"][1];
  EXPECT_EQ(v["codec_name"], "mjpeg");
  EXPECT_EQ(v["width"], c.width);
  EXPECT_EQ(v["height"], c.height);
  EXPECT_EQ(v["r_frame_rate"], std::to_string(c.fps) + "/1");
  // nb_frames comes from the container's header, nb_read_frames from the packets ffprobe actually
  // read; both must equal fps times seconds.
  EXPECT_EQ(v["nb_frames"], std::to_string(c.fps * c.seconds));
  EXPECT_EQ(v["nb_read_frames"], std::to_string(c.fps * c.seconds));
  EXPECT_EQ(a["codec_name"], "adpcm_ima_wav");
  EXPECT_EQ(a["sample_rate"], std::to_string(c.sample_rate));
  EXPECT_EQ(a["channels"], 1);
  // Every rate used here is a multiple of 505: 16160 gives 32 packets a second and 8080 gives 16,
  // so the 2-second 640x480 case expects 64.
  EXPECT_EQ(a["bits_per_sample"], 4);
  // One packet per 256-byte block of 505 samples.
  EXPECT_EQ(a["nb_read_frames"], std::to_string(c.seconds * ((c.sample_rate + 504) / 505)));

  // Every picture decodes without a complaint, and all of them come out.
  const test::CommandResult decode =
      test::RunCommand("ffmpeg -nostdin -v error -i " + test::ShellQuote(path.string()) +
                       " -map 0:v -f framemd5 - 2>&1");
  ASSERT_EQ(decode.exit_code, 0) << decode.out;
  // Searching "rror" catches both "Error" and "error".
  EXPECT_EQ(decode.out.find("rror"), std::string::npos) << decode.out;
  // framemd5 prints header lines starting with # and then one line per frame; video is stream 0,
  // so each frame line follows a newline and begins "0,".
  size_t frames = 0;
  for (size_t p = decode.out.find("\n0,"); p != std::string::npos;
       p = decode.out.find("\n0,", p + 1))
    ++frames;
  EXPECT_EQ(frames, c.fps * c.seconds);
}

// The generated names, such as 640x480_15fps_16160Hz, differ for each case and use only the
// letters, digits and underscores gtest allows.
INSTANTIATE_TEST_SUITE_P(RecorderSizes, SimContainer,
                         ::testing::Values(ContainerCase{640, 480, 15, 2, 16160},
                                           ContainerCase{720, 240, 30, 1, 8080},
                                           ContainerCase{1280, 720, 15, 1, 16160},
                                           ContainerCase{1920, 1080, 15, 1, 8080},
                                           ContainerCase{1280, 480, 15, 1, 16160},
                                           ContainerCase{1440, 240, 30, 1, 16160}),
                         [](const ::testing::TestParamInfo<ContainerCase>& info) {
                           const ContainerCase& c = info.param;
                           return std::to_string(c.width) + "x" + std::to_string(c.height) + "_" +
                                  std::to_string(c.fps) + "fps_" + std::to_string(c.sample_rate) +
                                  "Hz";
                         });

TEST(SimContainer, ReadableWithoutAnIndex) {
  if (!test::HaveProgram("ffprobe")) GTEST_SKIP() << "no ffprobe";
  sim::SimOptions o = test::SmallOptions();
  o.write_index = false;
  test::TempDir dir;
  const auto path = test::WriteRecording(dir, o);
  // The movi LIST's size at offset 504 counts from its movi tag at 508, so the list ends at 508
  // plus that size; with no index after it, the RIFF size plus 8 must land on the same byte.
  const auto file = test::ReadFileBytes(path);
  // The RIFF chunk ends with the movi list.
  EXPECT_EQ(LoadLE32(&file[4]) + 8, 508 + LoadLE32(&file[504]));
  const nlohmann::json probe = test::ProbeStreams(path);
  ASSERT_TRUE(probe.contains("streams"));
  // ffprobe must still find every frame by reading the movi chunks in order.
  EXPECT_EQ(probe["streams"][0]["nb_read_frames"], std::to_string(o.fps * o.seconds));
}

}  // namespace
}  // namespace trackette
