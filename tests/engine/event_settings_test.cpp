// The driving-event thresholds of the settings file, as both programs read them.
#include "engine/event_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace trackette {
namespace {

TEST(EventSettings, TheEventsSectionSetsTheThresholdsAndBadValuesKeepTheDefaults) {
  test::TempDir dir;
  const ProfileFile file(dir / "Default_Folder.ini");
  const EventThresholds defaults;
  // No file: the defaults, nothing to report.
  std::vector<std::string> unreadable;
  const EventThresholds none = ReadEventThresholds(file, &unreadable);
  EXPECT_EQ(none.braking_g, defaults.braking_g);
  EXPECT_EQ(none.overspeed_kmh, 0);
  EXPECT_TRUE(unreadable.empty());

  ASSERT_TRUE(file.Write("events", "braking", "0.25"));  // names ignore case
  ASSERT_TRUE(file.Write(kEventsSection, kCorneringKey, "0"));
  ASSERT_TRUE(file.Write(kEventsSection, kImpactKey, "hard"));
  ASSERT_TRUE(file.Write(kEventsSection, kAccelerationKey, "-1"));
  ASSERT_TRUE(file.Write(kEventsSection, kOverspeedKey, "90"));
  ASSERT_TRUE(file.Write("Other", kBrakingKey, "0.01"));
  const EventThresholds t = ReadEventThresholds(file, &unreadable);
  EXPECT_EQ(t.braking_g, 0.25);
  EXPECT_EQ(t.cornering_g, 0);  // switched off
  EXPECT_EQ(t.impact_g, defaults.impact_g);
  EXPECT_EQ(t.acceleration_g, defaults.acceleration_g);
  EXPECT_EQ(t.overspeed_kmh, 90);
  EXPECT_EQ(unreadable, (std::vector<std::string>{kAccelerationKey, kImpactKey}));
}

}  // namespace
}  // namespace trackette
