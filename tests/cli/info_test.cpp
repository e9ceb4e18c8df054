// trackette-cli info over a file made by the ffmpeg program and a file that is not an AVI file.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "support/avi_builder.h"
#include "support/json_lines.h"
#include "support/test_support.h"

namespace trackette {
namespace {

using test::JsonLines;

// Makes a real AVI with the ffmpeg program: two seconds of 160x120 MJPEG at 25 fps with mono IMA
// ADPCM sound. Writes a 5000-byte filler file beside it. The test checks every key of the info
// --json line for the good file and compares its audio chunk count with ffprobe. It then runs the
// bad file ahead of the good one and checks that the bad file yields an error object, that the
// good file still yields the same object as before, and that a missing file gives status 1 with
// its name in the output.
TEST(CliInfo, JsonForAGoodAndABadFile) {
  if (!test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  test::TempDir dir;
  const auto good = dir / "clip.avi";
  const auto bad = dir / "garbage.avi";
  ASSERT_EQ(test::RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                             "testsrc2=size=160x120:rate=25 -f lavfi -i sine=sample_rate=16160 "
                             "-t 2 -c:v mjpeg -c:a adpcm_ima_wav " +
                             test::ShellQuote(good.string()))
                .exit_code,
            0);
  test::WriteFileBytes(bad, std::vector<uint8_t>(5000, 0x5A));

  const std::string cli = test::ShellQuote(test::CliPath());
  const auto ok = test::RunCommand(cli + " info --json " + test::ShellQuote(good.string()));
  EXPECT_EQ(ok.exit_code, 0);
  const auto objects = JsonLines(ok.out);
  ASSERT_EQ(objects.size(), 1u);
  const auto& info = objects[0];
  for (const char* key :
       {"path", "form", "codec", "width", "height", "fps", "frames", "duration", "audio_format",
        "audio_format_id", "sample_rate", "channels", "index_entries", "video_chunks",
        "audio_chunks", "user_data_blocks", "user_data_bytes"}) {
    EXPECT_TRUE(info.contains(key)) << key;
  }
  EXPECT_EQ(info["path"], good.string());
  EXPECT_EQ(info["form"], "AVI ");
  EXPECT_EQ(info["codec"], "MJPEG");
  EXPECT_EQ(info["width"], 160);
  EXPECT_EQ(info["height"], 120);
  EXPECT_EQ(info["fps"], 25);
  // Two seconds at 25 fps gives 50 frames.
  EXPECT_EQ(info["frames"], 50);
  EXPECT_DOUBLE_EQ(info["duration"].get<double>(), 2.0);
  EXPECT_EQ(info["audio_format"], "IMA ADPCM");
  EXPECT_EQ(info["audio_format_id"], 1);
  EXPECT_EQ(info["sample_rate"], 16160);
  EXPECT_EQ(info["channels"], 1);
  // One video chunk per frame.
  EXPECT_EQ(info["video_chunks"], 50);
  // The index holds one entry per video or audio chunk.
  EXPECT_EQ(info["index_entries"].get<int>(),
            info["video_chunks"].get<int>() + info["audio_chunks"].get<int>());
  EXPECT_EQ(info["user_data_blocks"], 0);

  // ffprobe counts the same audio packets.
  const auto probe = test::RunCommand(
      "ffprobe -v error -select_streams a -count_packets -show_entries stream=nb_read_packets "
      "-of csv=p=0 " +
      test::ShellQuote(good.string()));
  // With csv=p=0, ffprobe prints the bare count followed by a newline.
  EXPECT_EQ(std::to_string(info["audio_chunks"].get<int>()) + "\n", probe.out);

  // A bad file is reported and the next file is still processed; the status is 1.
  const auto mixed = test::RunCommand(cli + " info --json " + test::ShellQuote(bad.string()) + " " +
                                      test::ShellQuote(good.string()) + " 2>/dev/null");
  EXPECT_EQ(mixed.exit_code, 1);
  const auto both = JsonLines(mixed.out);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0]["path"], bad.string());
  EXPECT_TRUE(both[0].contains("error"));
  EXPECT_FALSE(both[0].contains("codec"));
  // The good file's object is unchanged by the failure that came before it.
  EXPECT_EQ(both[1], info);

  const auto missing =
      test::RunCommand(cli + " info " + test::ShellQuote((dir / "absent.avi").string()) + " 2>&1");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.out.find("absent.avi"), std::string::npos);
}

TEST(CliInfo, TextCountsUserData) {
  test::TempDir dir;
  test::AviBuilder builder;
  // Two seconds, each of 30 video chunks followed by one audio chunk that carries a user-data
  // trailer, first of 10 bytes and then of 20.
  for (int s = 0; s < 2; ++s) {
    for (int i = 0; i < 30; ++i)
      builder.AddVideo();
    builder.AddAudio(1010, test::AviBuilder::UserDataTrailer(test::Bytes(s == 0 ? 10 : 20, 1)));
  }
  test::WriteFileBytes(dir / "rec.avi", builder.Build());
  const auto result = test::RunCommand(test::ShellQuote(test::CliPath()) + " info " +
                                       test::ShellQuote((dir / "rec.avi").string()));
  EXPECT_EQ(result.exit_code, 0);
  // 60 frames at 30 fps gives 2.00 s.
  EXPECT_NE(result.out.find("MJPEG 64x48, 30 fps, 60 frames, 2.00 s"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("60 video, 2 audio"), std::string::npos) << result.out;
  // Two blocks of 10 and 20 bytes make 30 bytes.
  EXPECT_NE(result.out.find("user data:     2 blocks, 30 bytes"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace trackette
