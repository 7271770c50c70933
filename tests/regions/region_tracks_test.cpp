#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regions/box_support.h"
#include "regions/region_tracks.h"
#include "support/grid_field.h"

namespace {

using tallyrig::config::PreprocessSettings;
using tallyrig::PixelRect;
using namespace tallyrig;
using namespace tallyrig::regions;

RawRegion region(int x, int y, int w, int h, double support = 0.9, int samplePoints = 50,
                 int evidencePoints = 4) {
  RawRegion r;
  r.id = "raw-1";
  r.x = x, r.y = y, r.w = w, r.h = h;
  r.samplePointCount = samplePoints;
  r.componentPointCount = samplePoints;
  r.evidencePointCount = evidencePoints;
  r.supportRatio = support;
  return r;
}

// The track list and its numbering as the region analysis state keeps them,
// stepped one frame at a time without grid (nothing is re-measured).
struct Tracker {
  PreprocessSettings settings;
  std::vector<RegionTrack> tracks;
  int nextTrackId = 1;
  std::vector<ActiveRegion> out;
  TrackDiagnostics diagnostics;
  std::vector<NamedRect> rings;
  GridAndClassification measure;

  const std::vector<ActiveRegion>& step(const std::vector<RawRegion>& regions) {
    diagnostics = {};
    updateRegionTracks(tracks, nextTrackId, out, regions, settings, measure,
                       rings.empty() ? nullptr : &rings, &diagnostics);
    return out;
  }
  std::vector<std::string> reasons() const {
    std::vector<std::string> list;
    for (const TrackDecisionRecord& d : diagnostics.decisions) list.push_back(d.reason);
    return list;
  }
};

TEST(RegionTracks, SteadyRegionIsEmittedOnItsThirdFrame) {
  Tracker t;
  EXPECT_TRUE(t.step({region(100, 100, 60, 80)}).empty());
  EXPECT_EQ(t.reasons(), std::vector<std::string>{"sfc-below-confirm"});
  EXPECT_TRUE(t.step({region(101, 100, 60, 80)}).empty());
  const auto& out = t.step({region(102, 101, 60, 80, 0.8, 48, 6)});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].regionId, "region-track-1");
  EXPECT_EQ(out[0].trackId, "track-1");
  EXPECT_EQ(out[0].recordState, "active");
  EXPECT_EQ(out[0].stableFrameCount, 3);
  EXPECT_EQ(out[0].sourceProbe, "normal_active_region");
  EXPECT_EQ(out[0].areaType, "");
  EXPECT_EQ(out[0].x, 102);
  EXPECT_EQ(out[0].y, 101);
  EXPECT_EQ(out[0].w, 60);
  EXPECT_EQ(out[0].h, 80);
  EXPECT_DOUBLE_EQ(out[0].supportRatio, 0.8);
  EXPECT_EQ(out[0].samplePointCount, 48);
  EXPECT_EQ(out[0].evidencePointCount, 6);
  EXPECT_EQ(t.reasons(), std::vector<std::string>{"matched-emit"});
}

TEST(RegionTracks, ConfirmOfOneEmitsANewTrackAtOnce) {
  Tracker t;
  t.settings.regionConfirmFrames = 0;  // acts as 1
  const auto& out = t.step({region(10, 10, 50, 50)});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].stableFrameCount, 1);
  EXPECT_TRUE(t.tracks[0].emitted);
}

TEST(RegionTracks, GrowthReconfirmsAndTheNextSteadyFrameIsActiveAgain) {
  Tracker t;
  for (int i = 0; i < 3; ++i) t.step({region(0, 0, 10, 10)});
  ASSERT_EQ(t.tracks[0].stableFrameCount, 3);
  // Area 100 -> 150: change 50 / 150 above 0.3.
  const auto& grown = t.step({region(0, 0, 10, 15)});
  ASSERT_EQ(grown.size(), 1u);
  EXPECT_EQ(grown[0].recordState, "reconfirming");
  EXPECT_EQ(grown[0].stableFrameCount, 4);
  EXPECT_EQ(grown[0].h, 15);
  const auto& steady = t.step({region(0, 0, 10, 15)});
  ASSERT_EQ(steady.size(), 1u);
  EXPECT_EQ(steady[0].recordState, "active");
  EXPECT_EQ(steady[0].stableFrameCount, 5);
}

TEST(RegionTracks, UnsteadyStepBeforeConfirmationRestartsTheCount) {
  Tracker t;
  t.step({region(0, 0, 10, 10)});
  t.step({region(0, 0, 10, 10)});
  ASSERT_EQ(t.tracks[0].stableFrameCount, 2);
  EXPECT_TRUE(t.step({region(0, 0, 10, 15)}).empty());
  EXPECT_EQ(t.tracks[0].stableFrameCount, 1);
  EXPECT_EQ(t.tracks[0].state, "active");
}

TEST(RegionTracks, SupportAtTheThresholdIsNotStable) {
  Tracker t;
  for (int i = 0; i < 3; ++i) t.step({region(0, 0, 20, 20)});
  ASSERT_EQ(t.out.size(), 1u);
  EXPECT_TRUE(t.step({region(0, 0, 20, 20, 0.4)}).empty());
  EXPECT_EQ(t.tracks[0].stableFrameCount, 0);
  EXPECT_EQ(t.reasons(), std::vector<std::string>{"not-wasStable"});
  // A new region with exactly that support starts at 0 as well.
  t.step({region(0, 0, 20, 20), region(500, 500, 20, 20, 0.4)});
  ASSERT_EQ(t.tracks.size(), 2u);
  EXPECT_EQ(t.tracks[1].stableFrameCount, 0);
}

TEST(RegionTracks, EqualOverlapGoesToTheLaterTrack) {
  Tracker t;
  // Two tracks, each overlapping the later region by the same amount.
  t.step({region(0, 0, 20, 20), region(10, 0, 20, 20)});
  ASSERT_EQ(t.tracks.size(), 2u);
  t.step({region(5, 0, 20, 20)});
  ASSERT_EQ(t.diagnostics.matches.size(), 1u);
  EXPECT_EQ(t.diagnostics.matches[0].trackIndex, 1);
  // The matched track is listed first, the missed one after it.
  EXPECT_EQ(t.tracks[0].id, "track-2");
  EXPECT_EQ(t.tracks[0].box.x, 5);
  EXPECT_EQ(t.tracks[1].id, "track-1");
  EXPECT_EQ(t.tracks[1].missingFrameCount, 1);
}

TEST(RegionTracks, AMatchedTrackIsNotOfferedToLaterRegions) {
  Tracker t;
  t.step({region(0, 0, 40, 40)});
  // The first region overlaps the track a little, the second one fully.
  t.step({region(20, 0, 40, 40), region(0, 0, 40, 40)});
  ASSERT_EQ(t.diagnostics.matches.size(), 2u);
  EXPECT_EQ(t.diagnostics.matches[0].trackIndex, 0);
  EXPECT_EQ(t.diagnostics.matches[1].trackIndex, -1);
  ASSERT_EQ(t.tracks.size(), 2u);
  EXPECT_EQ(t.tracks[0].id, "track-1");
  EXPECT_EQ(t.tracks[0].box.x, 20);
  EXPECT_EQ(t.tracks[1].id, "track-2");
  EXPECT_EQ(t.nextTrackId, 3);
}

TEST(RegionTracks, OverlapBelowTheMatchMinimumStartsANewTrack) {
  Tracker t;
  t.step({region(0, 0, 10, 10)});
  // IoU 50 / 150 = 0.33 matches at 0.3, not at 0.4; zero means 0.3.
  for (const auto& [minIou, matched] : {std::pair{0.3, true}, {0.4, false}, {0.0, true}}) {
    Tracker u = t;
    u.settings.trackMatchMinIou = minIou;
    u.step({region(5, 0, 10, 10)});
    EXPECT_EQ(u.diagnostics.matches[0].trackIndex >= 0, matched) << minIou;
  }
}

TEST(RegionTracks, EmittedTrackLeavesWithOneExitProbeAndDiesOnTheThirdMiss) {
  Tracker t;
  for (int i = 0; i < 3; ++i) t.step({region(100, 100, 60, 80)});
  ASSERT_EQ(t.out.size(), 1u);

  const auto& firstMiss = t.step({});
  ASSERT_EQ(firstMiss.size(), 1u);
  EXPECT_EQ(firstMiss[0].recordState, "exit_probe");
  EXPECT_EQ(firstMiss[0].regionId, "region-track-1");
  EXPECT_DOUBLE_EQ(firstMiss[0].supportRatio, 0.0);
  EXPECT_EQ(firstMiss[0].stableFrameCount, 3);  // the count before the miss
  EXPECT_EQ(firstMiss[0].samplePointCount, 0);  // nothing to measure on
  EXPECT_EQ(firstMiss[0].x, 100);
  EXPECT_EQ(t.reasons(), std::vector<std::string>{"no-candidate-match"});
  ASSERT_EQ(t.tracks.size(), 1u);
  EXPECT_EQ(t.tracks[0].stableFrameCount, 0);

  EXPECT_TRUE(t.step({}).empty());
  ASSERT_EQ(t.tracks.size(), 1u);
  EXPECT_TRUE(t.step({}).empty());
  EXPECT_TRUE(t.tracks.empty());
}

TEST(RegionTracks, AReturningRegionEarnsANewExitProbe) {
  Tracker t;
  for (int i = 0; i < 3; ++i) t.step({region(0, 0, 30, 30)});
  ASSERT_EQ(t.step({}).size(), 1u);   // probe
  EXPECT_TRUE(t.step({region(0, 0, 30, 30)}).empty());  // count restarted at 1
  t.step({region(0, 0, 30, 30)});
  ASSERT_EQ(t.step({region(0, 0, 30, 30)}).size(), 1u);  // confirmed again
  ASSERT_EQ(t.step({}).size(), 1u);
  EXPECT_EQ(t.out[0].recordState, "exit_probe");
}

TEST(RegionTracks, NeverEmittedTrackLeavesWithoutProbe) {
  Tracker t;
  t.step({region(0, 0, 30, 30)});
  EXPECT_TRUE(t.step({}).empty());
}

TEST(RegionTracks, TheCapLimitsTheTrackList) {
  Tracker t;
  t.settings.maxTracks = 3;
  std::vector<RawRegion> four;
  for (int i = 0; i < 4; ++i) four.push_back(region(100 * i, 0, 50, 50));
  for (int i = 0; i < 3; ++i) t.step(four);
  // The fourth track fell behind the first three on the first frame already.
  ASSERT_EQ(t.tracks.size(), 3u);
  EXPECT_EQ(t.nextTrackId, 7);  // tracks 4, 5 and 6 were born and dropped
  EXPECT_EQ(t.out.size(), 3u);
  EXPECT_EQ(t.reasons().back(), "sfc-below-confirm");

}

TEST(RegionTracks, ExitProbesCountAgainstTheCap) {
  Tracker t;
  t.settings.maxTracks = 1;
  t.settings.regionConfirmFrames = 1;
  t.step({region(0, 0, 50, 50)});
  ASSERT_EQ(t.out.size(), 1u);
  // The new region is emitted before the lost track's probe, which finds the cap
  // reached; the lost track then falls behind the cap.
  const auto& out = t.step({region(300, 0, 50, 50)});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].recordState, "active");
  EXPECT_EQ(out[0].trackId, "track-2");
  ASSERT_EQ(t.tracks.size(), 1u);
  EXPECT_EQ(t.tracks[0].id, "track-2");
}

TEST(RegionTracks, ThirtyTwoEmissionsAtMost) {
  Tracker t;
  std::vector<RawRegion> many;
  for (int i = 0; i < 33; ++i) many.push_back(region(100 * (i % 11), 100 * (i / 11), 50, 50));
  t.settings.regionConfirmFrames = 1;
  const auto& out = t.step(many);
  EXPECT_EQ(out.size(), 32u);
  EXPECT_EQ(t.reasons().back(), "emit-cap-reached");
  EXPECT_EQ(t.tracks.size(), 32u);
}

TEST(RegionTracks, RingOverTheCentreSuppressesAndLeavesNoExitProbe) {
  Tracker t;
  t.rings = {{"global-ring-1", {90, 90, 40, 40}}};  // holds the centre (130 - 1 > 110)
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(t.step({region(100, 100, 20, 20)}).empty());
  }
  EXPECT_EQ(t.reasons(), std::vector<std::string>{"a4-suppressed"});
  EXPECT_EQ(t.tracks[0].suppressedBy, "global-ring-1");
  EXPECT_FALSE(t.tracks[0].emitted);
  EXPECT_TRUE(t.tracks[0].hasEmittedBox);
  EXPECT_TRUE(t.step({}).empty());
}

TEST(RegionTracks, CoveringRingRectangle) {
  const std::vector<NamedRect> rings = {{"a", {0, 0, 10, 10}}, {"b", {100, 100, 50, 50}}};
  struct Case {
    PixelRect box;
    std::string expected;
  };
  const Case cases[] = {
      {{95, 95, 11, 11}, "b"},    // centre (100, 100) on the near edges
      {{139, 139, 22, 22}, ""},   // centre (150, 150) just outside, overlap 121 of 484
      {{130, 130, 28, 28}, "b"},  // centre (144, 144) inside
      {{140, 100, 20, 20}, "b"},  // centre (150, 110) outside, overlap exactly half
      {{141, 100, 20, 20}, ""},   // overlap 9 x 20, below half
      {{-3, -3, 4, 4}, ""},       // centre (-1, -1) outside, overlap 1 of 16
      {{2, 2, 12, 12}, "a"},      // centre (8, 8) inside the first
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findCoveringRingRect(c.box, &rings), c.expected) << c.box.x << "," << c.box.y;
  }
  const std::vector<NamedRect> twins = {{"first", {0, 0, 100, 100}}, {"second", {0, 0, 100, 100}}};
  EXPECT_EQ(findCoveringRingRect({10, 10, 20, 20}, &twins), "first");
  EXPECT_EQ(findCoveringRingRect({0, 0, 4, 4}, nullptr), "");
  const std::vector<NamedRect> none;
  EXPECT_EQ(findCoveringRingRect({0, 0, 4, 4}, &none), "");
}

// A track confirmed and emitted with the box (20, 20, 60, 60) over a block of
// active points, re-measured on a grid of 5 x 5 pixel cells.
struct EmittedOverGrid {
  tallyrig::testing::GridField field{40, 40};
  Tracker t;
  const PixelRect emitted{20, 20, 60, 60};
  BoxSupport emittedSupport;

  EmittedOverGrid() {
    field.seedBlock(4, 4, 12, 12);
    field.evidence(6, 6);
    t.measure = {&field.grid, &field.classification};
    for (int i = 0; i < 3; ++i) t.step({region(20, 20, 60, 60)});
    emittedSupport = measureBoxSupport(field.grid, field.classification, emitted, field.settings);
  }
  // Smaller, 100 % inside the emitted box, steady enough to match.
  const std::vector<ActiveRegion>& shrink() { return t.step({region(20, 20, 60, 50, 0.9, 20, 0)}); }
};

TEST(RegionTracks, SmallerRegionInsideTheEmittedBoxReEmitsTheOldBox) {
  EmittedOverGrid g;
  ASSERT_EQ(g.t.out.size(), 1u);
  ASSERT_GT(g.emittedSupport.samplePointCount, 100);
  const auto& out = g.shrink();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].recordState, "active");
  EXPECT_EQ(out[0].stableFrameCount, 4);
  EXPECT_EQ(out[0].y, 20);
  EXPECT_EQ(out[0].h, 60);
  EXPECT_EQ(out[0].samplePointCount, g.emittedSupport.samplePointCount);
  EXPECT_EQ(out[0].evidencePointCount, 1);
  EXPECT_DOUBLE_EQ(out[0].supportRatio, static_cast<double>(g.emittedSupport.activePointCount) /
                                            g.emittedSupport.samplePointCount);
  EXPECT_EQ(g.t.tracks[0].box.height, 50);  // the track follows the region itself
}

TEST(RegionTracks, WithoutGridTheOldBoxKeepsTheRegionsCounts) {
  EmittedOverGrid g;
  g.t.measure = {};
  const auto& out = g.shrink();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].h, 60);
  EXPECT_EQ(out[0].samplePointCount, 20);
  EXPECT_DOUBLE_EQ(out[0].supportRatio, 0.9);
}

TEST(RegionTracks, QuietEmittedBoxConsumesTheSmallerRegionWithOneExitProbe) {
  EmittedOverGrid g;
  g.field.seedBlock(4, 4, 12, 12, false);  // the cards left, their seeds linger
  const auto& out = g.shrink();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].recordState, "exit_probe");
  EXPECT_EQ(out[0].h, 60);
  EXPECT_EQ(out[0].stableFrameCount, 3);
  EXPECT_EQ(out[0].samplePointCount, g.emittedSupport.samplePointCount);
  EXPECT_EQ(out[0].evidencePointCount, 1);
  EXPECT_EQ(g.t.reasons(), std::vector<std::string>{"covered-consumed"});
  const RegionTrack& track = g.t.tracks[0];
  EXPECT_EQ(track.missingFrameCount, 1);
  EXPECT_EQ(track.stableFrameCount, 3);
  EXPECT_EQ(track.box.height, 60);
  EXPECT_EQ(track.samplePointCount, 50);

  EXPECT_TRUE(g.shrink().empty());
  EXPECT_EQ(g.t.tracks[0].missingFrameCount, 2);
  EXPECT_TRUE(g.shrink().empty());
  EXPECT_TRUE(g.t.tracks.empty());
}

TEST(RegionTracks, IdsKeepCountingAcrossFrames) {
  Tracker t;
  t.step({region(0, 0, 10, 10)});
  for (int i = 0; i < 3; ++i) t.step({});
  ASSERT_TRUE(t.tracks.empty());
  t.step({region(0, 0, 10, 10)});
  EXPECT_EQ(t.tracks[0].id, "track-2");
  t.step({region(0, 0, 10, 10), region(200, 0, 10, 10)});
  EXPECT_EQ(t.tracks[1].id, "track-3");
}

}  // namespace
