/*
 * Checks which monitor a rectangle is assigned to and how a work area is clipped to its monitor.
 */
#include "platform/desktop_geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(DesktopGeometry, PicksTheMonitorWithTheLargestOverlapOrTheClosest) {
  const std::vector<ScreenRect> monitors = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
  // 120 of its 600 columns lie on the first monitor and 480 on the second.
  EXPECT_EQ(nearestMonitorIndex(monitors, {1800, 100, 2400, 500}), 1);
  EXPECT_EQ(nearestMonitorIndex(monitors, {100, 100, 500, 500}), 0);
  EXPECT_EQ(nearestMonitorIndex(monitors, {4000, 100, 4100, 200}), 1);
  EXPECT_EQ(nearestMonitorIndex({}, {0, 0, 10, 10}), -1);
  EXPECT_EQ(clipWorkArea({1920, 0, 3840, 1080}, {0, 0, 3840, 1040}), (ScreenRect{1920, 0, 3840, 1040}));
  // No overlap with the monitor at all, so the whole monitor is the result.
  EXPECT_EQ(clipWorkArea({1920, 0, 3840, 1080}, {0, 0, 100, 100}), (ScreenRect{1920, 0, 3840, 1080}));
}

}  // namespace
