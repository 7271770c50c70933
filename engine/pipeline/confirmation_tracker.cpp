/*
 * Sorts inference durations into minute buckets and derives the vote count from the two routes'
 * averages. recordInference adds to the bucket of the timestamp's minute, trims the bucket list
 * and has decideFrom judge that same minute. Settings given through configure hold only until some
 * minute has both routes measured; then the votes, the reason and the window figures are
 * overwritten.
 */
#include "pipeline/confirmation_tracker.h"

#include <algorithm>

namespace tallyrig::pipeline {
namespace {

constexpr int64_t kMinuteMs = 60000;

double averageMs(const RouteTotals& totals) {
  return static_cast<double>(totals.totalMs) / static_cast<double>(std::max(totals.count, 1));
}

}  // namespace

tracking::ConfirmationSettings defaultConfirmationSettings() {
  tracking::ConfirmationSettings settings;
  settings.minConfirmVotes = 4;
  settings.reason = "default_no_complete_window";
  return settings;
}

void ConfirmationTracker::reset() {
  buckets_.clear();
  settings_ = defaultConfirmationSettings();
}

void ConfirmationTracker::configure(const tracking::ConfirmationSettings& settings) {
  buckets_.clear();
  settings_ = settings;
}

const MinuteBucket* ConfirmationTracker::findBucket(int64_t minuteStartMs) const {
  for (const MinuteBucket& bucket : buckets_) {
    if (bucket.minuteStartMs == minuteStartMs) return &bucket;
  }
  return nullptr;
}

MinuteBucket& ConfirmationTracker::bucketFor(int64_t minuteStartMs) {
  for (MinuteBucket& bucket : buckets_) {
    if (bucket.minuteStartMs == minuteStartMs) return bucket;
  }
  // Appended at the end even when older than the others: the limit drops by creation order.
  MinuteBucket& created = buckets_.emplace_back();
  created.minuteStartMs = minuteStartMs;
  return created;
}

void ConfirmationTracker::recordInference(int32_t route, int64_t durationMs, int64_t timestampMs) {
  // The unsigned cast turns negative routes into large numbers, so one comparison rejects both -1
  // and 2.
  if (static_cast<uint32_t>(route) > 1u || durationMs <= 0) return;
  // 125,500 ms falls into the bucket starting at 120,000 ms.
  const int64_t minute = (timestampMs / kMinuteMs) * kMinuteMs;
  RouteTotals& totals = bucketFor(minute).routes[route];
  totals.totalMs += durationMs;
  totals.count += 1;
  while (buckets_.size() > kMaxMinuteBuckets) buckets_.erase(buckets_.begin());
  // Erasing shifts the buckets and can invalidate the totals reference above, so the minute is
  // looked up afresh.
  if (const MinuteBucket* bucket = findBucket(minute)) decideFrom(*bucket);
}

void ConfirmationTracker::decideFrom(const MinuteBucket& bucket) {
  const auto route320 = bucket.routes.find(0);
  const auto route640 = bucket.routes.find(1);
  // With only one route measured the previous settings stay in force.
  if (route320 == bucket.routes.end() || route640 == bucket.routes.end()) return;
  const double average320 = averageMs(route320->second);
  const double average640 = averageMs(route640->second);
  const double sum = average320 + average640;
  // Averages of 160 and 140 ms sum to exactly 300 and still need 4 votes; only a larger sum lowers
  // them to 2.
  const bool slow = sum > kSlowInferenceSumMs;
  settings_.minConfirmVotes = slow ? 2 : 4;
  settings_.reason = slow ? "slow_inference_sum" : "inference_sum_within_budget";
  settings_.hasWindowStats = true;
  settings_.windowStart = bucket.minuteStartMs;
  settings_.avg320Ms = average320;
  settings_.avg640Ms = average640;
  settings_.sumAvgMs = sum;
  settings_.count320 = route320->second.count;
  settings_.count640 = route640->second.count;
}

}  // namespace tallyrig::pipeline
