// The next and previous event keys and menu items of the main window, on simulator recordings
// on the offscreen platform: they land on the simulator's braking frames across recordings.
// The simulator names a member "slots": it comes before the Qt headers, which define that word.
#include "sim/drive_profile.h"
#include "sim/sim_recording.h"

#include <gtest/gtest.h>

#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/driving_events.h"
#include "engine/media_play_ctrl.h"
#include "support/test_support.h"
#include "ui/command_availability.h"
#include "ui/list_events_cache.h"
#include "ui/main_window.h"
#include "ui/main_window_list_events.h"
#include "ui/ui_fixtures.h"

namespace trackette {
namespace {

constexpr uint32_t kSeconds = 5;
constexpr uint32_t kFps = 30;

class EventKeys : public testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_STATE_HOME", m_dir.path().c_str(), 1);
    MakeWindow(m_dir / "cfg" / "Default_Folder.ini");
  }
  void TearDown() override { window.reset(); }

  // A window on this settings file (empty: the usual one).
  void MakeWindow(const std::filesystem::path& settings) {
    window.reset();
    window = std::make_unique<ZADIZEZIri>(test::QuietWindowOptions(settings));
    window->show();
  }

  std::string WriteFile(const std::string& name, uint8_t start_second) {
    return test::WriteRecording(
        test::SmallRecording(kSeconds, {24, 5, 17, 11, 0, start_second}, 5u + start_second),
        m_dir / name);
  }

  void Drop(const std::vector<std::string>& paths) { test::DropPaths(window.get(), paths); }

  // True once the player shows the frame of the recording.
  bool Shows(int32_t recording, int32_t frame) {
    return test::ShowsFrame(*window, recording, frame);
  }

  test::TempDir m_dir;
  std::unique_ptr<ZADIZEZIri> window;
};

TEST_F(EventKeys, NextEventLandsOnTheBrakingFrameAcrossRecordings) {
  // Two recordings of one trip; each brakes hard once.
  Drop({WriteFile("a.avi", 0), WriteFile("b.avi", kSeconds)});
  ASSERT_EQ(window->Player()->Entries().size(), 2u);
  const auto braking = static_cast<int32_t>(sim::DriveProfile(kSeconds, 5).brake_time() * kFps);

  QTest::keyClick(window.get(), Qt::Key_PageDown);
  ASSERT_TRUE(Shows(0, braking)) << window->Player()->CurrentIndex() << " "
                                 << window->Player()->LastDeliveredFrame();
  // The key went through the events kept for the list (it waits for them when they are still
  // being read): those are the two brakings.
  const ListEventsCache& kept = window->ListEventsSide()->Cache();
  ASSERT_TRUE(kept.Ready());
  ASSERT_EQ(kept.Result().events.size(), 2u);
  EXPECT_EQ(kept.Result().events[1].recording, 1);
  EXPECT_EQ(kept.Result().events[1].frame, static_cast<uint32_t>(braking));
  QTest::keyClick(window.get(), Qt::Key_PageDown);
  ASSERT_TRUE(Shows(1, braking)) << window->Player()->LastDeliveredFrame();
  // No event after the last: the key leaves the position as it is.
  EXPECT_FALSE(window->SeekToEvent(true));
  // The menu item goes back to the first recording's braking.
  window->RunMenuCommand(kMenuPreviousEvent);
  EXPECT_TRUE(Shows(0, braking));

  bool listed = false;
  for (const auto& item : window->PaneMenuItems()) {
    if (item.command == kMenuNextEvent) listed = item.enabled;
  }
  EXPECT_TRUE(listed);
}

TEST_F(EventKeys, TheWindowAndTheCommandLineReadOneSettingsFile) {
  // With no file named, both programs find the settings file by the same rule and read the
  // thresholds alike: what the window's file says, the command line's events follow.
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const bool had = old != nullptr;
  const std::string kept = had ? old : "";
  const std::filesystem::path config = m_dir / "xdg";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  MakeWindow({});
  EXPECT_EQ(window->Settings().Path(), config / "trackette" / "Default_Folder.ini");
  const std::string file = WriteFile("a.avi", 0);
  Drop({file});
  ASSERT_EQ(window->Player()->Entries().size(), 1u);
  const auto braking = static_cast<int32_t>(sim::DriveProfile(kSeconds, 5).brake_time() * kFps);
  const std::string events = "XDG_CONFIG_HOME=" + test::ShellQuote(config.string()) + " " +
                             test::ShellQuote(test::CliPath()) + " events --json " +
                             test::ShellQuote(file);

  ASSERT_TRUE(window->Settings().Write(kEventsSection, kBrakingKey, "0"));
  EXPECT_FALSE(window->SeekToEvent(true));
  EXPECT_EQ(test::RunCommand(events).out, "");

  ASSERT_TRUE(window->Settings().Write(kEventsSection, kBrakingKey, "0.4"));
  EXPECT_TRUE(window->SeekToEvent(true));
  EXPECT_TRUE(Shows(0, braking));
  const auto listed = test::RunCommand(events);
  EXPECT_NE(listed.out.find("\"frame\":" + std::to_string(braking) + ","), std::string::npos)
      << listed.out;

  window.reset();
  if (had) {
    setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace trackette
