/*
 * Drives the tracker that decides when a probed region is scanned again and whether a dealer-hand
 * scan is a full one, with explicit times in milliseconds in place of a clock. A scan goes in
 * through recordSample, an acknowledgement ends the waiting it may have caused, and isDue answers
 * from the state both leave behind. Show-card regions wait after every scan here, while the dealer
 * hand also compares its support with a baseline. The order of scans, acknowledgements and
 * baselines is therefore part of each case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/region_cadence_tracker.h"

namespace {

using tallyrig::ActiveRegion;
using tallyrig::pipeline::AreaSampleSummary;
using tallyrig::pipeline::RegionCadenceTracker;
using tallyrig::pipeline::RegionSampleStatus;
using tallyrig::pipeline::ScanCadence;

constexpr const char* kHand = "dealer_hand";
constexpr const char* kShow = "opposite_show_card";

// Makes one region per number, named r0, r1 and so on. Their points add up to the scan's support,
// so {30, 12} gives 42. An empty list means nothing was observed, which is not the same as one
// region with 0 points.
std::vector<ActiveRegion> observed(std::vector<int> samplePoints) {
  std::vector<ActiveRegion> regions;
  for (int points : samplePoints) {
    ActiveRegion region;
    region.regionId = "r" + std::to_string(regions.size());
    region.samplePointCount = points;
    regions.push_back(region);
  }
  return regions;
}

struct Tracker {
  RegionCadenceTracker cadence;
  Tracker() {
    cadence.registerRegion(kHand, "hand_active_region_1fps", {0.1, 0.7, 0.8, 0.2});
    cadence.registerRegion(kShow, "showcard_active_region_1fps", {0.4, 0.1, 0.2, 0.1});
  }
  RegionSampleStatus scan(const char* id, int64_t nowMs, std::vector<int> points = {50}, bool force = false,
                          const std::string& reason = "", bool fixedRate = false) {
    return cadence.recordSample(id, nowMs, force, reason, fixedRate, observed(std::move(points)));
  }
  // A dealer-hand baseline of `support` points taken at `atMs`.
  void baseline(int32_t support, int64_t atMs) {
    // The acknowledgement stamps the time from which the one-second wait runs; the summary then
    // supplies the support that later scans are measured against. Neither step does the work of
    // the other.
    cadence.acknowledge({kHand}, atMs);
    AreaSampleSummary summary;
    summary.regionId = kHand;
    summary.timestampMs = atMs;
    summary.support = support;
    summary.cardCount = 3;
    // A failed assertion leaves only this helper, so the calling test would carry on without a
    // baseline.
    ASSERT_TRUE(cadence.updateDealerHandBaseline(summary));
  }
};

TEST(RegionCadenceTracker, UnscannedStatusAndUnregisteredIds) {
  Tracker t;
  const RegionSampleStatus status = t.cadence.regionStatus(kShow);
  EXPECT_EQ(status.regionId, kShow);
  EXPECT_EQ(status.probeName, "showcard_active_region_1fps");
  EXPECT_DOUBLE_EQ(status.rect.w, 0.2);
  EXPECT_FALSE(status.sampled);
  EXPECT_EQ(status.reason, "cadence_waiting");
  EXPECT_EQ(status.baselineSupport, -1);
  // The smallest integer marks a missing delta, since 0 and negative numbers are real results once
  // a baseline exists.
  EXPECT_EQ(status.supportDelta, INT32_MIN);

  const RegionSampleStatus unknown = t.cadence.regionStatus("left1_show_card");
  EXPECT_EQ(unknown.regionId, "left1_show_card");
  EXPECT_TRUE(unknown.probeName.empty());
  EXPECT_EQ(unknown.rect.x + unknown.rect.y + unknown.rect.w + unknown.rect.h, 0.0);
  // Even force does not make an unregistered region due.
  EXPECT_FALSE(t.cadence.isDue("left1_show_card", true, 0));
  // Acknowledging or recording an unregistered id keeps a state, but it is never due.
  t.cadence.acknowledge({"left1_show_card"}, 0);
  // A registered region would have been due from 1000 on, so it is the missing registration that
  // counts here, not the time.
  EXPECT_FALSE(t.cadence.isDue("left1_show_card", false, 5000));
}

TEST(RegionCadenceTracker, DueRules) {
  struct Case {
    const char* name;
    int64_t ackMs;  // -1: no acknowledgement
    bool waiting;
    bool force;
    int64_t nowMs;
    bool due;
  };
  // The one-second wait is inclusive: 10999 is 999 ms after the acknowledgement and too early,
  // 11000 is on time. A clock that went back gives a negative distance and is not due. A region
  // still waiting for its acknowledgement is due after just 1 ms.
  const Case cases[] = {
      {"never sampled", -1, false, false, 0, true},
      {"acknowledged 999 ms ago", 10000, false, false, 10999, false},
      {"acknowledged 1000 ms ago", 10000, false, false, 11000, true},
      {"time ran backwards", 10000, false, false, 9000, false},
      {"forced", 10000, false, true, 10001, true},
      {"waiting", -1, true, false, 1, true},
  };
  for (const Case& c : cases) {
    Tracker t;
    if (c.waiting) t.scan(kShow, 0);
    if (c.ackMs >= 0) t.cadence.acknowledge({kShow}, c.ackMs);
    EXPECT_EQ(t.cadence.isDue(kShow, c.force, c.nowMs), c.due) << c.name;
  }
}

TEST(RegionCadenceTracker, ShowCardScansWaitAndRetryUntilAcknowledged) {
  Tracker t;
  RegionSampleStatus first = t.scan(kShow, 0, {});  // observed nothing: waits all the same
  EXPECT_TRUE(first.sampled);
  EXPECT_TRUE(first.fullScan);
  EXPECT_EQ(first.reason, "scanned");
  EXPECT_EQ(first.decisionReason, "scanned");
  EXPECT_EQ(first.attempts, 1);
  EXPECT_TRUE(first.awaitingAck);
  EXPECT_EQ(first.baselineSupport, -1);

  for (int attempt = 2; attempt <= 4; ++attempt) {
    // The retries come at 134, 201 and 268 ms, well inside one second, and are due only because no
    // acknowledgement has arrived yet.
    ASSERT_TRUE(t.cadence.isDue(kShow, false, attempt * 67));
    const RegionSampleStatus retry = t.scan(kShow, attempt * 67, {30, 12});
    EXPECT_EQ(retry.reason, "awaiting_ack_retry");
    EXPECT_EQ(retry.attempts, attempt);
    EXPECT_EQ(retry.support, 42);
    EXPECT_EQ(retry.regions.size(), 2u);
  }
  // A forced scan gets a general reason when the caller passes none, while a given text is taken
  // over as it is. Forced scans count as attempts like the retries.
  const RegionSampleStatus forced = t.scan(kShow, 400, {1}, true, "");
  EXPECT_EQ(forced.reason, "forced_scan");
  EXPECT_EQ(forced.attempts, 5);
  EXPECT_EQ(t.scan(kShow, 467, {1}, true, "hand_connected_hold").reason, "hand_connected_hold");

  t.cadence.acknowledge({kShow}, 500);
  EXPECT_FALSE(t.cadence.isDue(kShow, false, 1499));
  EXPECT_TRUE(t.cadence.isDue(kShow, false, 1500));
  // The acknowledgement at 500 ended the series, so counting starts over at 1.
  EXPECT_EQ(t.scan(kShow, 1500).attempts, 1);
}

TEST(RegionCadenceTracker, DealerHandFullScanDecisions) {
  struct Case {
    const char* name;
    int32_t baseline;  // -1: none
    int64_t nowMs;
    int support;
    bool force;
    bool fixedRate;
    const char* reason;
    bool fullScan;
  };
  // Growth must exceed the margin of 100: from a baseline of 40, a support of 140 is exactly 100
  // more and not enough, 141 is. The probe interval is inclusive, with 5000 - 0 already reaching
  // it. Force and the fixed rate give a full scan without any growth, even where the support has
  // fallen from 40 to 0.
  const Case cases[] = {
      {"no baseline", -1, 1000, 40, false, false, "no_baseline", true},
      {"grown by exactly the margin", 40, 1000, 140, false, false, "support_not_grown", false},
      {"grown past the margin", 40, 1000, 141, false, false, "support_growth", true},
      {"five seconds after the baseline", 40, 5000, 40, false, false, "full_probe_5s", true},
      {"forced", 40, 1000, 0, true, false, "fast_scan_bypass", true},
      {"Gan Deng Yan", 40, 1000, 40, false, true, "fixed_1fps_game_bypass", true},
  };
  for (const Case& c : cases) {
    Tracker t;
    if (c.baseline >= 0) t.baseline(c.baseline, 0);
    // The forced case passes one region with 0 points, so something was observed and the scan
    // waits for its acknowledgement; an empty list would behave differently.
    const RegionSampleStatus status = t.scan(kHand, c.nowMs, {c.support}, c.force, "", c.fixedRate);
    EXPECT_EQ(status.decisionReason, c.reason) << c.name;
    EXPECT_EQ(status.fullScan, c.fullScan) << c.name;
    EXPECT_EQ(status.fastScanBypass, c.force) << c.name;
    EXPECT_EQ(status.baselineSupport, c.baseline) << c.name;
    EXPECT_EQ(status.supportDelta, c.baseline >= 0 ? c.support - c.baseline : INT32_MIN) << c.name;
    // Only a full scan that observed something waits for its acknowledgement.
    EXPECT_EQ(status.awaitingAck, c.fullScan) << c.name;
  }
}

TEST(RegionCadenceTracker, AHandScanThatChangesNothingIsDueASecondLater) {
  Tracker t;
  t.baseline(40, 0);
  // 140 against a baseline of 40 is just inside the margin, so this scan is turned down and only
  // its time is noted.
  const RegionSampleStatus skipped = t.scan(kHand, 1000, {140});
  EXPECT_EQ(skipped.decisionReason, "support_not_grown");
  EXPECT_FALSE(skipped.awaitingAck);
  EXPECT_EQ(skipped.attempts, 0);
  EXPECT_EQ(t.cadence.state(kHand)->lastSkipMs, 1000);
  // The acknowledgement from the baseline is already 1999 ms old; it is the skip at 1000 that
  // holds the next scan back until 2000.
  EXPECT_FALSE(t.cadence.isDue(kHand, false, 1999));
  EXPECT_TRUE(t.cadence.isDue(kHand, false, 2000));

  // The interval counts from the baseline until the first full probe, then from it.
  EXPECT_EQ(t.scan(kHand, 5000, {40}).decisionReason, "full_probe_5s");
  EXPECT_EQ(t.cadence.dealerHandCadence().lastFullProbeAtMs, 5000);
  t.cadence.acknowledge({kHand}, 5000);
  // 9999 is 4999 ms after the probe at 5000 and still too early. Counted from the baseline at 0 it
  // would have been due long before.
  EXPECT_EQ(t.scan(kHand, 9999, {40}).decisionReason, "support_not_grown");
  EXPECT_EQ(t.scan(kHand, 10000, {40}).decisionReason, "full_probe_5s");
}

TEST(RegionCadenceTracker, AFullHandScanWithoutRegionsDoesNotWait) {
  Tracker t;
  // A full scan alone is not enough to start waiting. With nothing observed, the hand records a
  // skip at 300 and pauses until 1300, whereas a show-card region retries at once.
  const RegionSampleStatus status = t.scan(kHand, 300, {});
  EXPECT_EQ(status.decisionReason, "no_baseline");
  EXPECT_TRUE(status.fullScan);
  EXPECT_FALSE(status.awaitingAck);
  EXPECT_EQ(t.cadence.state(kHand)->lastSkipMs, 300);
  EXPECT_FALSE(t.cadence.isDue(kHand, false, 1299));
}

TEST(RegionCadenceTracker, BaselineTakesOnlySummariesWithCards) {
  Tracker t;
  AreaSampleSummary summary;
  summary.regionId = kHand;
  summary.timestampMs = 700;
  summary.support = -5;
  // Each refused summary below has a single thing wrong with it: no cards, then not valid, then
  // the wrong region. Every fault is mended before the next is set, so each condition is tested by
  // itself.
  summary.cardCount = 0;
  EXPECT_FALSE(t.cadence.updateDealerHandBaseline(summary));
  EXPECT_EQ(t.cadence.dealerHandCadence().baselineSupport, -1);
  summary.cardCount = 1;
  summary.valid = 0;
  EXPECT_FALSE(t.cadence.updateDealerHandBaseline(summary));
  summary.valid = 1;
  summary.regionId = kShow;
  EXPECT_FALSE(t.cadence.updateDealerHandBaseline(summary));
  summary.regionId = kHand;
  EXPECT_TRUE(t.cadence.updateDealerHandBaseline(summary));
  // Raising the stored support to 0 also keeps it apart from -1, which stands for no baseline at
  // all.
  EXPECT_EQ(t.cadence.dealerHandCadence().baselineSupport, 0);  // negative support counts as 0
  EXPECT_EQ(t.cadence.dealerHandCadence().baselineAtMs, 700);
}

TEST(RegionCadenceTracker, SyncDropsMissingRegionsAndTheHandMarkers) {
  Tracker t;
  t.baseline(40, 0);
  // Leaves the show-card region waiting, so that there is some state to recognise after the sync.
  t.scan(kShow, 0);
  t.cadence.syncRegions({kShow});
  // The forced flag rules out timing as the cause: the hand is refused because the sync dropped
  // it. Its baseline goes with it, but the margin is a rule and stays.
  EXPECT_FALSE(t.cadence.isDue(kHand, true, 0));  // no longer registered
  EXPECT_EQ(t.cadence.dealerHandCadence().baselineSupport, -1);
  EXPECT_EQ(t.cadence.dealerHandCadence().supportGrowthMargin, 100);
  EXPECT_TRUE(t.cadence.state(kShow)->awaitingAck);  // kept ids keep their state

  t.cadence.registerRegion(kHand, "hand_active_region_1fps", {0.1, 0.7, 0.8, 0.2});
  // Registering the hand again does not bring the old baseline back, so the first scan is a full
  // one.
  EXPECT_EQ(t.scan(kHand, 1000, {40}).decisionReason, "no_baseline");

  t.cadence.reset();
  EXPECT_FALSE(t.cadence.isDue(kShow, true, 0));
  EXPECT_EQ(t.cadence.state(kShow), nullptr);
}

TEST(RegionCadenceTracker, AcknowledgeSkipsBlankAndRepeatedIds) {
  Tracker t;
  // Two scans without an acknowledgement leave two attempts behind, so the zero checked below
  // comes from the acknowledgement.
  t.scan(kShow, 0);
  t.scan(kShow, 67);
  // Empty and whitespace-only ids create no state. The unregistered "a" does get one, and naming
  // it twice leaves the same result as naming it once.
  t.cadence.acknowledge({"", " \t", "a", "a", kShow}, 100);
  EXPECT_EQ(t.cadence.state(""), nullptr);
  EXPECT_EQ(t.cadence.state(" \t"), nullptr);
  ASSERT_NE(t.cadence.state("a"), nullptr);
  EXPECT_EQ(t.cadence.state("a")->lastAckMs, 100);
  const auto* show = t.cadence.state(kShow);
  EXPECT_FALSE(show->awaitingAck);
  EXPECT_EQ(show->attempts, 0);
  EXPECT_EQ(show->lastAckMs, 100);
  EXPECT_EQ(show->lastSkipMs, -1);
}

TEST(ScanCadence, ResetMarkersKeepsTheRule) {
  ScanCadence cadence;
  // A margin other than the usual 100 shows that the reset keeps the configured value rather than
  // restoring the default.
  cadence.supportGrowthMargin = 7;
  ASSERT_TRUE(cadence.updateBaseline(10, true, 20, 1));
  // Run at 6000, beyond the 5000 ms interval, so that the markers have been through a full
  // decision before they are cleared.
  cadence.decideFullScan(6000, 20, false, false);
  cadence.resetMarkers();
  EXPECT_EQ(cadence.baselineSupport, -1);
  EXPECT_EQ(cadence.baselineAtMs, -1);
  EXPECT_EQ(cadence.lastFullProbeAtMs, -1);
  EXPECT_EQ(cadence.supportGrowthMargin, 7);
  EXPECT_EQ(cadence.fullProbeIntervalMs, 5000);
}

}  // namespace
