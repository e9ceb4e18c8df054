// The desktop program itself, run on the offscreen platform: SIGTERM, SIGINT and SIGHUP end it
// cleanly, with the settings of the exit written.
#include <gtest/gtest.h>

#include <string>

#include "platform/profile_file.h"
#include "support/test_support.h"
#include "ui/ui_fixtures.h"

namespace trackette {
namespace {

using test::IniValue;
using test::ShellQuote;

TEST(QuitSignals, EachSignalEndsTheProgramWithTheSettingsWritten) {
  for (const char* signal : {"TERM", "INT", "HUP"}) {
    SCOPED_TRACE(signal);
    test::TempDir dir;
    const auto settings = dir / "cfg" / "trackette" / "Default_Folder.ini";
    // The map stays off: switched on, it would check the network and might ask in a box first.
    ASSERT_TRUE(ProfileFile(settings).Write("GoogleMap", "Enable", "0"));
    // Job control on, so that the program started in the background keeps SIGINT; it is signalled
    // once its start has written the settings of the start.
    const std::string script =
        "set -m\n"
        "export XDG_CONFIG_HOME=" +
        ShellQuote((dir / "cfg").string()) +
        " XDG_STATE_HOME=" + ShellQuote((dir / "state").string()) +
        " QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0"
        " TRACKETTE_CARDS=\n" +
        ShellQuote(TRACKETTE_GUI) +
        " >/dev/null 2>&1 &\n"
        "pid=$!\n"
        "i=0\n"
        "while [ ! -s " +
        ShellQuote(settings.string()) +
        " ] && [ $i -lt 600 ]; do\n"
        "  sleep 0.1; i=$((i+1))\n"
        "done\n"
        "sleep 1\n"
        "kill -" +
        signal +
        " $pid\n"
        "i=0\n"
        "while kill -0 $pid 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\n"
        "if kill -0 $pid 2>/dev/null; then kill -KILL $pid; echo still-running; fi\n"
        "wait $pid\n"
        "echo rc=$?\n";
    const test::CommandResult r = test::RunCommand("sh -c " + ShellQuote(script));
    EXPECT_EQ(r.out, "rc=0\n");
    // Written only on the way out.
    EXPECT_NE(IniValue(settings, "System", "LanguageID"), "<absent>");
    EXPECT_EQ(IniValue(settings, "GoogleMap", "Select"), "1");
  }
}

}  // namespace
}  // namespace trackette
