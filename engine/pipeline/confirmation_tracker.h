// The inference-time confirmation budget: when the two packed detector routes are
// slow together, fewer frames reach the card-tracking script per second, so the
// number of confirming votes a play needs is lowered from 4 to 2.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "tracking/confirmation_settings.h"

namespace tallyrig::pipeline {

struct RouteTotals {
  int64_t totalMs = 0;
  int32_t count = 0;  // at least 1 once the entry exists
};

struct MinuteBucket {
  int64_t minuteStartMs = 0;  // a timestamp truncated to a multiple of 60,000 ms
  std::map<int32_t, RouteTotals> routes;  // route kind 0 (packed_320) or 1 (packed_640)
};

// Sum of the two average times above which plays are confirmed with fewer votes.
inline constexpr double kSlowInferenceSumMs = 300.0;
inline constexpr size_t kMaxMinuteBuckets = 4;

tracking::ConfirmationSettings defaultConfirmationSettings();

class ConfirmationTracker {
 public:
  ConfirmationTracker() = default;

  void reset();
  // Drops the measured minutes and takes the votes, the reason and the window part.
  void configure(const tracking::ConfirmationSettings& settings);
  // Routes other than 0 and 1 and durations of 0 ms or less are ignored.
  void recordInference(int32_t route, int64_t durationMs, int64_t timestampMs);

  const tracking::ConfirmationSettings& settings() const { return settings_; }
  const std::vector<MinuteBucket>& buckets() const { return buckets_; }

 private:
  MinuteBucket& bucketFor(int64_t minuteStartMs);
  const MinuteBucket* findBucket(int64_t minuteStartMs) const;
  void decideFrom(const MinuteBucket& bucket);

  std::vector<MinuteBucket> buckets_;
  tracking::ConfirmationSettings settings_ = defaultConfirmationSettings();
};

}  // namespace tallyrig::pipeline
