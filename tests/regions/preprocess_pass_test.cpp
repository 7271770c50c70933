// The whole native pass over drawn table frames, frame after frame.
#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "regions/preprocess_pass.h"
#include "support/synthetic_frame.h"

namespace {

using tallyrig::testing::kCardWhite;
using tallyrig::testing::kGlyphBlack;
using tallyrig::testing::kTableGreen;
using tallyrig::testing::kTimerOrange;
using tallyrig::testing::SyntheticFrame;
using namespace tallyrig;
using namespace tallyrig::regions;

constexpr int kWidth = 960;
constexpr int kHeight = 540;
constexpr int kCardW = 45;
constexpr int kCardH = 62;
// Less than the card width, so cards in a row overlap by 15 px and no table shows between them.
// Three cards span 2 x 30 + 45 = 105 px.
constexpr int kCardStep = 30;
constexpr int64_t kFrameMs = 66;

ColorRule timerOrange() {
  ColorRule rule;
  rule.id = "timer_orange";
  rule.r_min = 200, rule.r_max = 255, rule.g_min = 100, rule.g_max = 180;
  rule.b_min = 0, rule.b_max = 60;
  return rule;
}

// A table seen at 15 frames a second through the pass, as the frame pipeline
// drives it.
struct Table {
  SyntheticFrame frame{kWidth, kHeight, kTableGreen};
  RegionAnalysisState state;
  PreprocessPassResult result;
  tallyrig::config::PreprocessSettings settings;
  std::vector<ColorRule> activeRules;
  std::vector<ColorRule> evidenceRules = defaultEvidenceRules();
  bool evidenceEnabled = false;
  std::vector<ColorRule> ringRules = {timerOrange()};
  // Starts above zero because a timestamp of 0 means that the frame has none. next() adds 66
  // first, so the first frame is at 1066.
  int64_t timestampMs = 1000;

  void cards(int x, int y, int count) {
    for (int i = 0; i < count; ++i) {
      frame.fillRect(x + i * kCardStep, y, kCardW, kCardH, kCardWhite);
      // The glyph ends 12 px from the card's left edge, so the next card, 30 px on, does not cover
      // it.
      frame.fillRect(x + i * kCardStep + 4, y + 4, 8, 14, kGlyphBlack);
    }
  }
  void clear(int x, int y, int w, int h) { frame.fillRect(x, y, w, h, kTableGreen); }
  // Returns a reference to the one result member, which the next run overwrites. A reference kept
  // from an earlier frame therefore shows the latest one, and checks on a frame must come before
  // the next call.
  const PreprocessPassResult& run(const FrameInput& input) {
    runPreprocessPass(state, result, input, settings, activeRules, evidenceRules, evidenceEnabled,
                      ringRules);
    return result;
  }
  const PreprocessPassResult& next() {
    timestampMs += kFrameMs;
    return run(frame.input(timestampMs));
  }
  // Counts in the latest result only, so a test that wants a total has to add up frame by frame.
  int exitProbes() const {
    int count = 0;
    for (const ActiveRegion& r : result.regions) count += r.recordState == "exit_probe";
    return count;
  }
  bool trackDecided(const std::string& reason) const {
    for (const TrackDecisionRecord& d : state.regionStats.trackDiagnostics.decisions) {
      if (d.reason == reason) return true;
    }
    return false;
  }
};

TEST(PreprocessPass, ARegionIsEmittedOnItsThirdFrame) {
  Table t;
  t.cards(200, 200, 3);
  EXPECT_TRUE(t.next().regions.empty());
  EXPECT_TRUE(t.next().regions.empty());
  const PreprocessPassResult& third = t.next();
  ASSERT_EQ(third.regions.size(), 1u);
  const ActiveRegion& region = third.regions[0];
  EXPECT_EQ(region.regionId, "region-track-1");
  EXPECT_EQ(region.trackId, "track-1");
  EXPECT_EQ(region.recordState, "active");
  EXPECT_EQ(region.stableFrameCount, 3);
  EXPECT_EQ(region.sourceProbe, "normal_active_region");
  // Box edges follow the sample points, which are 960 / 378 = 2.54 px apart, so they can miss the
  // drawn edge by a few pixels.
  EXPECT_NEAR(region.x, 200, 4);
  EXPECT_NEAR(region.x + region.w, 200 + 2 * kCardStep + kCardW, 4);
  EXPECT_NEAR(region.y, 200, 4);
  EXPECT_NEAR(region.y + region.h, 200 + kCardH, 4);
  // The three glyphs take 336 of the 6510 card pixels, about 5 %, which leaves the ratio well
  // above this limit even if no glyph point is active.
  EXPECT_GT(region.supportRatio, 0.8);
  EXPECT_EQ(third.regionCount, 1);
  EXPECT_EQ(third.mergedRegionCount, 1);
  EXPECT_EQ(third.samplePointCount, t.state.grid.pointCount());
  // The long side has 378 points and the short one follows the frame's shape: 378 x 540 / 960 =
  // 212.6, rounded to 213.
  EXPECT_EQ(t.state.grid.pointCount(), 378 * 213);
}

TEST(PreprocessPass, AGrowingRegionIsReconfirmedThenActiveAgain) {
  Table t;
  t.cards(200, 200, 3);
  for (int i = 0; i < 3; ++i) t.next();
  // The width goes from 105 to 165 px at the same height, which is 57 % more area.
  t.cards(200 + 3 * kCardStep, 200, 2);  // area grows by more than 30 %
  const PreprocessPassResult& grown = t.next();
  ASSERT_EQ(grown.regions.size(), 1u);
  EXPECT_EQ(grown.regions[0].recordState, "reconfirming");
  // Growth changes the state but does not restart the count, and the region is still emitted
  // without a new wait of three frames.
  EXPECT_EQ(grown.regions[0].stableFrameCount, 4);
  EXPECT_NEAR(grown.regions[0].x + grown.regions[0].w, 200 + 4 * kCardStep + kCardW, 4);
  const PreprocessPassResult& steady = t.next();
  ASSERT_EQ(steady.regions.size(), 1u);
  EXPECT_EQ(steady.regions[0].recordState, "active");
  EXPECT_EQ(steady.regions[0].stableFrameCount, 5);
  EXPECT_EQ(steady.regions[0].trackId, "track-1");
}

TEST(PreprocessPass, ALeavingRegionSendsOneExitProbeAndIsGoneAfterThreeMisses) {
  Table t;
  // With the default cooldown the seeds would outlive the cards by several frames and the first
  // miss would come later.
  t.settings.cooldownSeconds = 0.0;  // seeds end with their cards
  t.cards(200, 200, 3);
  for (int i = 0; i < 3; ++i) t.next();
  ASSERT_EQ(t.result.regions.size(), 1u);
  t.clear(0, 0, kWidth, kHeight);

  const PreprocessPassResult& firstMiss = t.next();
  ASSERT_EQ(firstMiss.regions.size(), 1u);
  EXPECT_EQ(firstMiss.regions[0].recordState, "exit_probe");
  EXPECT_EQ(firstMiss.regions[0].regionId, "region-track-1");
  // Support is measured afresh in the old box, where nothing is active any more, while the sample
  // points of that box are still counted.
  EXPECT_DOUBLE_EQ(firstMiss.regions[0].supportRatio, 0.0);
  EXPECT_GT(firstMiss.regions[0].samplePointCount, 100);  // measured in the old box
  ASSERT_EQ(t.state.tracks.size(), 1u);

  EXPECT_TRUE(t.next().regions.empty());
  // The track outlives its first two misses silently and is dropped on the third.
  EXPECT_EQ(t.state.tracks.size(), 1u);
  EXPECT_TRUE(t.next().regions.empty());
  EXPECT_TRUE(t.state.tracks.empty());
}

TEST(PreprocessPass, LingeringSeedsDelayTheExitProbeButSendOnlyOne) {
  Table t;
  t.cards(200, 200, 3);
  for (int i = 0; i < 3; ++i) t.next();
  t.clear(0, 0, kWidth, kHeight);
  int probes = 0;
  // Seeds linger for eight frames at 66 ms and a track ends after three misses, so 15 frames leave
  // room for both.
  for (int i = 0; i < 15; ++i) {
    t.next();
    // Each region sent after the cards have gone must be an exit probe. Lingering seeds alone may
    // not keep an active region alive.
    EXPECT_EQ(t.result.regions.size(), static_cast<size_t>(t.exitProbes()));
    probes += t.exitProbes();
  }
  EXPECT_EQ(probes, 1);
  EXPECT_TRUE(t.state.tracks.empty());
}

TEST(PreprocessPass, ARingTimerOverACardNeverEmits) {
  Table t;
  t.frame.drawRing(480, 270, 40, 46, kTimerOrange);
  // The card covers x 458 to 503 and y 239 to 301. Its farthest corner is 38.6 px from the ring's
  // centre, inside the inner radius of 40, so the card leaves the ring whole.
  t.cards(458, 239, 1);  // inside the ring, its centre on the ring's
  for (int i = 0; i < 6; ++i) {
    const PreprocessPassResult& r = t.next();
    EXPECT_TRUE(r.regions.empty()) << i;
    // The ring is matched from the first frame on, before a track could be old enough to be
    // emitted.
    EXPECT_EQ(r.ringMatches.size(), 1u) << i;
  }
  EXPECT_TRUE(t.trackDecided("a4-suppressed"));
  // Suppression holds back the output but keeps the track, which records what suppressed it.
  ASSERT_EQ(t.state.tracks.size(), 1u);
  // A search that may start only at position 0 is a prefix test, so the number after the prefix
  // does not matter.
  EXPECT_EQ(t.state.tracks[0].suppressedBy.rfind("global-ring-", 0), 0u);
  t.clear(458, 239, kCardW, kCardH);
  // Twelve frames cover the eight of lingering seeds and the three misses. No exit probe may come
  // either, since the region was never emitted.
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(t.next().regions.empty()) << i;
}

TEST(PreprocessPass, WithoutRingRulesTheCardInTheRingIsEmitted) {
  Table t;
  // The same picture as in the test above, so the ring rules alone make the difference between no
  // region and one.
  t.ringRules.clear();
  t.frame.drawRing(480, 270, 40, 46, kTimerOrange);
  t.cards(458, 239, 1);
  for (int i = 0; i < 3; ++i) t.next();
  EXPECT_TRUE(t.result.ringMatches.empty());
  ASSERT_EQ(t.result.regions.size(), 1u);
  // The counter stays at its first number because no ring was numbered.
  EXPECT_EQ(t.state.ringFit.nextRingNumber, 1);
}

TEST(PreprocessPass, NeighbouringGroupsMergeAndEvidenceIsCounted) {
  Table t;
  t.evidenceEnabled = true;
  t.settings.evidenceMinPoints = 1;
  t.cards(200, 200, 2);
  // The first group ends at x = 275 and the second starts at 283. The gap is about three sample
  // columns wide, which keeps the groups apart as raw regions, and the merge step then joins them.
  t.cards(200 + kCardStep + kCardW + 8, 200, 2);  // 8 px to the right
  for (int i = 0; i < 3; ++i) t.next();
  EXPECT_EQ(t.state.regionStats.rawCount, 2);
  EXPECT_EQ(t.state.regionStats.mergedCount, 1);
  EXPECT_EQ(t.state.regionStats.mergeCount, 1);
  ASSERT_EQ(t.state.regionStats.rawSnapshot.size(), 2u);
  ASSERT_EQ(t.state.regionStats.mergedSnapshot.size(), 1u);
  EXPECT_EQ(t.state.regionStats.mergedSnapshot[0].box.x, t.state.mergedRegions[0].x);
  ASSERT_EQ(t.result.regions.size(), 1u);
  EXPECT_GT(t.result.regions[0].evidencePointCount, 0);
  // With a single region the total and the maximum are both its own count.
  EXPECT_EQ(t.result.evidenceTotal, t.result.regions[0].evidencePointCount);
  EXPECT_EQ(t.result.evidenceMax, t.result.regions[0].evidencePointCount);
  EXPECT_EQ(t.result.mergedRegionCount, 1);
}

// A card slid from one group to the other leaves a trail of lingering seeds that
// joins both into one sparse raw region; the split cuts the groups apart again.
TEST(PreprocessPass, ATrailOfLingeringSeedsIsCutAway) {
  Table t;
  t.cards(100, 200, 2);
  t.cards(600, 200, 2);
  // The stripe runs from the first group to x = 645, the right edge of the second group's first
  // card, so all seeds are connected in the first frame.
  t.frame.fillRect(100, 225, 545, 8, kCardWhite);
  t.next();
  // Clears just the 425 px between the groups, x 175 to 600. The points there turn inactive but
  // stay seeds through their cooldown.
  t.clear(100 + kCardStep + kCardW, 225, 600 - 100 - kCardStep - kCardW, 8);
  t.next();
  ASSERT_EQ(t.state.rawRegions.size(), 1u);
  // The joined box is 575 px wide and only the two groups of 75 px are active in it over the full
  // height, so the ratio is about 150 / 575 = 0.26.
  EXPECT_LT(t.state.rawRegions[0].supportRatio, 0.38);
  EXPECT_EQ(t.state.regionStats.split.attempts, 1);
  ASSERT_EQ(t.state.splitRegions.size(), 2u);
  // Both pieces keep the id of the region they were cut from, so an id is not unique among split
  // regions.
  for (const RawRegion& piece : t.state.splitRegions) EXPECT_EQ(piece.id, "raw-1");
  EXPECT_NEAR(t.state.splitRegions[0].x, 100, 4);
  EXPECT_NEAR(t.state.splitRegions[0].x + t.state.splitRegions[0].w, 175, 4);
  EXPECT_NEAR(t.state.splitRegions[1].x, 600, 4);
  EXPECT_EQ(t.state.mergedRegions.size(), 2u);
  ASSERT_EQ(t.state.regionStats.splitSnapshot.size(), 2u);
  EXPECT_EQ(t.state.regionStats.splitCount, 2);
}

TEST(PreprocessPass, StageTimesAreTakenForEveryStage) {
  Table t;
  t.cards(200, 200, 3);
  // The ring gives the ring stage something to fit, so that its time can be expected above zero.
  t.frame.drawRing(700, 300, 40, 46, kTimerOrange);
  t.next();
  const double total = std::accumulate(t.state.stageTimes.begin(), t.state.stageTimes.end(), 0.0);
  EXPECT_GT(total, 0.0);
  for (const double ms : t.state.stageTimes) EXPECT_GE(ms, 0.0);
  EXPECT_GT(t.state.stageTimes[static_cast<size_t>(PassStage::Classify)], 0.0);
  EXPECT_GT(t.state.stageTimes[static_cast<size_t>(PassStage::RingFit)], 0.0);
}

// A bad frame gives nothing and changes nothing but the stage times.
TEST(PreprocessPass, BadFrames) {
  Table t;
  t.cards(200, 200, 3);
  for (int i = 0; i < 3; ++i) t.next();
  ASSERT_EQ(t.result.regions.size(), 1u);
  // Taken once, one interval after the last good frame. The bad frames do not advance the table's
  // clock, so this frame still follows the third one by 66 ms.
  const FrameInput good = t.frame.input(t.timestampMs + kFrameMs);
  FrameInput noPixels = good;
  noPixels.pixels = nullptr;
  FrameInput noWidth = good;
  noWidth.width = 0;
  FrameInput noHeight = good;
  noHeight.height = -1;
  FrameInput shortStride = good;
  // One byte too few for a row: 3839 where 960 pixels need 3840.
  shortStride.rowStride = 4 * good.width - 1;
  for (const FrameInput& bad : {noPixels, noWidth, noHeight, shortStride}) {
    // A full copy taken before each bad frame, so that any change to the state shows up in the
    // comparisons below.
    Table before = t;
    const PreprocessPassResult& r = t.run(bad);
    EXPECT_TRUE(r.regions.empty());
    EXPECT_EQ(r.regionCount, 0);
    EXPECT_EQ(r.mergedRegionCount, 0);
    EXPECT_EQ(r.samplePointCount, 0);
    EXPECT_EQ(r.evidenceTotal, 0);
    EXPECT_TRUE(r.ringMatches.empty());
    for (const double ms : t.state.stageTimes) EXPECT_EQ(ms, 0.0);
    EXPECT_EQ(t.state.lastTimestampMs, before.state.lastTimestampMs);
    EXPECT_EQ(t.state.gridKey, before.state.gridKey);
    EXPECT_EQ(t.state.grid.x, before.state.grid.x);
    EXPECT_EQ(t.state.previous.seed, before.state.previous.seed);
    EXPECT_EQ(t.state.current.ageSeconds, before.state.current.ageSeconds);
    EXPECT_EQ(t.state.tracks.size(), before.state.tracks.size());
    EXPECT_EQ(t.state.tracks[0].stableFrameCount, before.state.tracks[0].stableFrameCount);
    EXPECT_EQ(t.state.nextTrackId, before.state.nextTrackId);
    EXPECT_EQ(t.state.rawRegions.size(), before.state.rawRegions.size());
    EXPECT_EQ(t.state.regionStats.rawCount, before.state.regionStats.rawCount);
  }
  // The track goes on as if the bad frames had not come.
  EXPECT_EQ(t.run(good).regions.size(), 1u);
  // Three good frames before the bad ones and one after make four.
  EXPECT_EQ(t.result.regions[0].stableFrameCount, 4);
}

TEST(PreprocessPass, FrameIntervals) {
  Table t;
  struct Step {
    int64_t timestampMs;
    double dtSeconds;
    int64_t lastAfter;
  };
  const Step steps[] = {
      {5000, 0.0, 5000},   // first frame
      {5066, 0.066, 5066},
      {4000, 0.0, 4000},   // earlier than the last one
      {0, 0.0, 4000},      // no timestamp: the last one stays
      {4100, 0.1, 4100},
      // The ends of the int64 range, from a host clock that jumped.
      {std::numeric_limits<int64_t>::max(), 9223372036854771.0, std::numeric_limits<int64_t>::max()},
      {-5000, 0.0, -5000},
      {std::numeric_limits<int64_t>::max(), 9223372036854780.0, std::numeric_limits<int64_t>::max()},
  };
  // An earlier timestamp gives dt 0 but becomes the new reference, so 4100 is measured from 4000.
  // The last step spans from -5000 to the int64 maximum, a difference that does not fit in int64,
  // so plain integer subtraction would overflow.
  for (const Step& s : steps) {
    t.run(t.frame.input(s.timestampMs));
    // Doubles near 9.2e15 are 2 apart, so the two large intervals can only match within rounding,
    // which this comparison allows.
    EXPECT_DOUBLE_EQ(t.state.current.dtSeconds, s.dtSeconds) << s.timestampMs;
    EXPECT_EQ(t.state.lastTimestampMs, s.lastAfter) << s.timestampMs;
  }
  t.state.reset();
  t.run(t.frame.input(9000));
  EXPECT_DOUBLE_EQ(t.state.current.dtSeconds, 0.0);
}

TEST(PreprocessPass, TheGridIsRebuiltOnlyForNewGeometry) {
  Table t;
  t.next();
  // The address of the storage stands for the identity of the grid: a grid that is kept has the
  // same one.
  const int* points = t.state.grid.x.data();
  t.next();
  EXPECT_EQ(t.state.grid.x.data(), points);  // same size and stride: reused

  t.settings.sampleLongSidePoints = 200;
  t.next();
  EXPECT_NE(t.state.grid.x.data(), points);
  EXPECT_EQ(t.state.grid.columns, 200);
  EXPECT_EQ(t.state.gridKey, (GridKey{kWidth, kHeight, 200, 4 * kWidth}));
  // 200 x 540 / 960 = 112.5 rows, rounded up to 113.
  EXPECT_EQ(t.result.samplePointCount, 200 * 113);

  // The same picture size with 64 bytes of padding per row. The stride of 3904 instead of 3840 is
  // enough to call for a new grid.
  SyntheticFrame padded(kWidth, kHeight, kTableGreen, 64);
  t.run(padded.input(t.timestampMs + kFrameMs));
  EXPECT_EQ(t.state.gridKey.rowStride, 4 * kWidth + 64);

  points = t.state.grid.x.data();
  t.state.reset();
  t.run(padded.input(t.timestampMs + 2 * kFrameMs));
  EXPECT_NE(t.state.grid.x.data(), points);
  EXPECT_EQ(t.result.samplePointCount, 200 * 113);
}

TEST(PreprocessPass, TracksSurviveAGridRebuildAndEndWithAReset) {
  Table t;
  t.cards(200, 200, 3);
  for (int i = 0; i < 3; ++i) t.next();
  t.settings.sampleLongSidePoints = 300;
  // The new point count restarts the seed history but not the tracks, so the region is emitted at
  // once instead of after three frames.
  ASSERT_EQ(t.next().regions.size(), 1u);
  EXPECT_EQ(t.result.regions[0].trackId, "track-1");
  t.state.reset();
  t.next();
  ASSERT_EQ(t.state.tracks.size(), 1u);
  // Numbering starts again after a reset, so track ids are unique only between resets.
  EXPECT_EQ(t.state.tracks[0].id, "track-1");
}

TEST(PreprocessPass, TooLargeAFrameGivesAnEmptyGridAndNoRegions) {
  Table t;
  // Never read: the grid is refused before any pixel is touched.
  const uint8_t pixel[4] = {255, 255, 255, 255};
  const FrameInput huge{pixel, 40000, 30000, 4 * 40000, 2000};
  const PreprocessPassResult& r = t.run(huge);
  EXPECT_TRUE(r.regions.empty());
  EXPECT_EQ(r.samplePointCount, 0);
  EXPECT_EQ(t.state.grid.pointCount(), 0);
  // Unlike a bad frame, a well-formed frame that is too large still moves the clock on.
  EXPECT_EQ(t.state.lastTimestampMs, 2000);
}

}  // namespace
