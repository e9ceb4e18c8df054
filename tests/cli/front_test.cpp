// The command line's light front: the commands it runs itself start without the media libraries,
// and every other command line reaches the full program unchanged.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace trackette {
namespace {

// The shared libraries a program names in its dynamic section, as binutils reads them.
std::string NeededLibraries(const std::string& program) {
  return test::RunCommand("readelf -d " + test::ShellQuote(program) + " | grep NEEDED").out;
}

TEST(CliFront, NamesNoDecoderSoundOrFontLibrary) {
  if (!test::HaveProgram("readelf")) GTEST_SKIP() << "no readelf";
  const std::string needed = NeededLibraries(test::CliPath());
  ASSERT_NE(needed.find("libc.so"), std::string::npos) << needed;
  for (const char* library : {"libavcodec", "libavutil", "libswscale", "libSDL2", "libfontconfig",
                              "libfreetype", "libpng"})
    EXPECT_EQ(needed.find(library), std::string::npos) << library << " in\n" << needed;
  // Sound is loaded when it is wanted, so not even the full program names SDL2.
  const std::string full = NeededLibraries(
      (std::filesystem::path(test::CliPath()).parent_path() / "trackette-cli-full").string());
  EXPECT_NE(full.find("libavcodec"), std::string::npos) << full;
  EXPECT_EQ(full.find("libSDL2"), std::string::npos) << full;
}

TEST(CliFront, HandsOtherCommandsToTheFullProgramWithTheirArguments) {
  test::TempDir dir;
  const std::string cli = test::ShellQuote(test::CliPath());
  // The full program's own usage, its exit status and an argument it must have seen.
  const auto help = test::RunCommand(cli + " --help");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("  simulate "), std::string::npos) << help.out;
  const auto out = dir / "a b.avi";  // a space survives the hand-over
  ASSERT_EQ(test::RunCommand(cli + " simulate file --seconds 1 --size 320x240 " +
                             test::ShellQuote(out.string()) + " > /dev/null")
                .exit_code,
            0);
  EXPECT_TRUE(std::filesystem::exists(out));
  EXPECT_EQ(test::RunCommand(cli + " no-such-command 2>/dev/null").exit_code, 2);
}

}  // namespace
}  // namespace trackette
