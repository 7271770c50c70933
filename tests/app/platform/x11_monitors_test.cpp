/*
 * Checks which monitor a window rectangle is matched to, with edges given as left, top, right,
 * bottom: the largest overlap wins, then the nearest monitor, and an empty window or monitor list
 * gives no answer.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/x11_monitors.h"

namespace {

struct MonitorCase {
  const char* name;
  ScreenRect window;
  std::optional<ScreenRect> expected;
};

TEST(NearestMonitor, LargestOverlapElseNearest) {
  // Left monitor above-left of the primary, as a negative origin gives.
  const std::vector<ScreenRect> monitors = {{0, 0, 1920, 1080}, {-1280, -200, 0, 520}, {1920, 0, 3840, 1080}};
  // For example, mostly_on_right spans x 1800 to 2200: 120 pixels lie on the primary and 280 on
  // the right monitor.
  const MonitorCase cases[] = {
      {"inside_primary", {100, 100, 500, 400}, monitors[0]},
      {"mostly_on_right", {1800, 100, 2200, 400}, monitors[2]},
      {"mostly_on_left", {-900, 100, 100, 400}, monitors[1]},
      {"off_every_monitor_below", {500, 1300, 900, 1500}, monitors[0]},
      {"off_every_monitor_far_left", {-3000, 0, -2000, 300}, monitors[1]},
      {"empty_window", {100, 100, 100, 400}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(nearestMonitor(monitors, c.window), c.expected) << c.name;
  EXPECT_EQ(nearestMonitor({}, {0, 0, 10, 10}), std::nullopt);
}

}  // namespace
