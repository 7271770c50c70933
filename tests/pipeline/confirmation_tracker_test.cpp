/*
 * Checks how measured inference times become a number of confirmation votes. Each recorded time
 * goes into a bucket for its minute and its route, and once one minute holds both route 0 and
 * route 1, their averages are summed to choose between 2 and 4 votes. Until then the default or
 * the configured settings stand. Timestamps are passed in as plain numbers, so no test waits on a
 * clock.
 */
#include <gtest/gtest.h>

#include "pipeline/confirmation_tracker.h"

namespace {

using tallyrig::pipeline::ConfirmationTracker;

constexpr int64_t kMinute = 60000;

TEST(ConfirmationTracker, DecidesOnlyOnceBothPackedRoutesHaveAMinute) {
  ConfirmationTracker tracker;
  tracker.recordInference(0, 500, 1000);
  tracker.recordInference(0, 500, 2000);
  EXPECT_EQ(tracker.settings().minConfirmVotes, 4);
  EXPECT_EQ(tracker.settings().reason, "default_no_complete_window");
  EXPECT_FALSE(tracker.settings().hasWindowStats);

  // 59999 is the last millisecond of minute 0, so this single route 1 sample completes the window
  // that the two route 0 samples opened: (500 + 500) / 2 + 100 = 600.
  tracker.recordInference(1, 100, 59999);
  const auto& settings = tracker.settings();
  EXPECT_EQ(settings.minConfirmVotes, 2);
  EXPECT_EQ(settings.reason, "slow_inference_sum");
  EXPECT_TRUE(settings.hasWindowStats);
  EXPECT_EQ(settings.windowStart, 0);
  EXPECT_DOUBLE_EQ(settings.avg320Ms, 500.0);
  EXPECT_DOUBLE_EQ(settings.avg640Ms, 100.0);
  EXPECT_DOUBLE_EQ(settings.sumAvgMs, 600.0);
  EXPECT_EQ(settings.count320, 2);
  EXPECT_EQ(settings.count640, 1);
}

// 120 + 181 = 301 lowers the votes to 2, while a sum of exactly 300 keeps 4. The samples at 300010
// and 300020 also show that the window start is rounded down to the full minute, 300000.
TEST(ConfirmationTracker, ThresholdAtExactlyThreeHundredMilliseconds) {
  struct Case {
    int64_t ms320, ms640;
    int32_t votes;
    const char* reason;
  };
  const Case cases[] = {{120, 181, 2, "slow_inference_sum"}, {120, 180, 4, "inference_sum_within_budget"}};
  for (const Case& c : cases) {
    ConfirmationTracker tracker;
    tracker.recordInference(0, c.ms320, 5 * kMinute + 10);
    tracker.recordInference(1, c.ms640, 5 * kMinute + 20);
    EXPECT_EQ(tracker.settings().minConfirmVotes, c.votes);
    EXPECT_EQ(tracker.settings().reason, c.reason);
    EXPECT_EQ(tracker.settings().windowStart, 5 * kMinute);
  }
}

// Refused samples must not even open a bucket, since an empty one would push out a measured
// minute.
TEST(ConfirmationTracker, IgnoresZeroDurationsAndOtherRoutes) {
  ConfirmationTracker tracker;
  tracker.recordInference(0, 0, 1000);
  tracker.recordInference(1, -5, 1000);
  tracker.recordInference(2, 400, 1000);
  tracker.recordInference(-1, 400, 1000);
  tracker.recordInference(3, 400, 1000);
  EXPECT_TRUE(tracker.buckets().empty());
  EXPECT_EQ(tracker.settings().reason, "default_no_complete_window");
}

TEST(ConfirmationTracker, KeepsFourBucketsInCreationOrder) {
  ConfirmationTracker tracker;
  // Minutes 0 to 4 are one more than is kept, so minute 0 drops out.
  for (int64_t minute = 0; minute < 5; ++minute) tracker.recordInference(0, 10, minute * kMinute);
  ASSERT_EQ(tracker.buckets().size(), 4u);
  EXPECT_EQ(tracker.buckets().front().minuteStartMs, kMinute);
  // The dropped earliest minute comes back as a new bucket at the end.
  tracker.recordInference(0, 10, 30);
  ASSERT_EQ(tracker.buckets().size(), 4u);
  EXPECT_EQ(tracker.buckets().back().minuteStartMs, 0);
  EXPECT_EQ(tracker.buckets().front().minuteStartMs, 2 * kMinute);
}

TEST(ConfirmationTracker, ConfigureAndResetDropTheMeasuredMinutes) {
  ConfirmationTracker tracker;
  tracker.recordInference(0, 200, 10);
  tracker.recordInference(1, 200, 20);
  ASSERT_EQ(tracker.settings().minConfirmVotes, 2);

  tallyrig::tracking::ConfirmationSettings configured;
  configured.minConfirmVotes = 3;
  configured.reason = "from_game";
  tracker.configure(configured);
  EXPECT_TRUE(tracker.buckets().empty());
  EXPECT_EQ(tracker.settings().minConfirmVotes, 3);
  EXPECT_EQ(tracker.settings().reason, "from_game");
  EXPECT_FALSE(tracker.settings().hasWindowStats);
  // A later minute with only one route keeps the configured values.
  tracker.recordInference(0, 999, kMinute);
  EXPECT_EQ(tracker.settings().reason, "from_game");

  // Unlike configure, reset also gives up the configured values and returns to the default of 4
  // votes.
  tracker.reset();
  EXPECT_TRUE(tracker.buckets().empty());
  EXPECT_EQ(tracker.settings().minConfirmVotes, 4);
  EXPECT_EQ(tracker.settings().reason, "default_no_complete_window");
}

}  // namespace
