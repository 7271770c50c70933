/*
 * Checks the stage that joins neighbouring regions: which pairs may merge, what the merged region
 * looks like and when the sweeps stop. The tests build regions with box(), run them through a
 * Merger, which supplies a field of sample points, and read the output list, the counters and the
 * decision recorded for a pair. A pair must first pass on position, by containment, IoU or the
 * side-by-side rule, and its union must then hold enough active points. One test compares the
 * stage with a plain restart-after-every-merge loop on random layouts.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "regions/adjacent_merge.h"
#include "regions/box_support.h"
#include "support/grid_field.h"

namespace {

using tallyrig::PixelRect;
using tallyrig::testing::GridField;
using namespace tallyrig;
using namespace tallyrig::regions;

// Sets no point counts, so any count seen on a merged region was measured by the stage.
RawRegion box(const std::string& id, int x, int y, int w, int h) {
  RawRegion r;
  r.id = id;
  r.x = x, r.y = y, r.w = w, r.h = h;
  r.supportRatio = 1.0;
  return r;
}

// A 400 x 200 pixel field of 5 x 5 cells, every point active unless a test
// clears some.
struct Merger {
  GridField field{80, 40};
  std::vector<RawRegion> out;
  std::vector<MergeDecision> decisions;
  // A count cannot be -1, so a counter the stage failed to write stands out in a test that reads
  // it.
  int merges = -1;
  int sweeps = -1;

  Merger() {
    field.seedBlock(0, 0, 80, 40);
    field.settings.horizontalMergeGapSamplePoints = 0;  // gap limit mergeGapMinPx = 10
  }
  // Returns a reference to out, which the next call overwrites; a caller that goes on merging has
  // to copy the result. The decisions are cleared first, so they belong to the last call alone.
  const std::vector<RawRegion>& merge(const std::vector<RawRegion>& in) {
    decisions.clear();
    mergeAdjacentRegions(in, out, field.grid, field.classification, field.settings, field.width,
                         &merges, &decisions, &sweeps);
    return out;
  }
};

TEST(AdjacentMerge, GapLimit) {
  tallyrig::config::PreprocessSettings settings;
  EXPECT_EQ(mergeGapLimitPx(settings, 378, 1920), 41);  // ceil(1920 * 8 / 378)
  // Without a usable column count, frame width or point setting, the limit falls back to
  // mergeGapMinPx.
  EXPECT_EQ(mergeGapLimitPx(settings, 0, 1920), 10);
  EXPECT_EQ(mergeGapLimitPx(settings, 378, 0), 10);
  settings.horizontalMergeGapSamplePoints = -3;
  EXPECT_EQ(mergeGapLimitPx(settings, 378, 1920), 10);
  settings.horizontalMergeGapSamplePoints = 1;
  settings.mergeGapMinPx = 3;
  // One sample point is 500 / 100 = 5 pixels, which is above the minimum of 3 set here.
  EXPECT_EQ(mergeGapLimitPx(settings, 100, 500), 5);  // exactly 5, no rounding up
}

TEST(AdjacentMerge, SideBySideBoundaries) {
  struct Case {
    int gap;
    int secondY;  // vertical overlap (100 - secondY) / 100
    bool merged;
    MergeDecisionCode code;
  };
  // Rows come in pairs around each limit: a gap of 10 merges and 11 does not, an overlap of 35 /
  // 100 merges and 34 / 100 does not. Touching corners have gap 0 but no shared rows.
  const Case cases[] = {
      {10, 65, true, MergeDecisionCode::Merged},
      {11, 65, false, MergeDecisionCode::GapTooLarge},
      {10, 66, false, MergeDecisionCode::VerticalOverlapTooSmall},
      {0, 100, false, MergeDecisionCode::VerticalOverlapTooSmall},  // touching at a corner
  };
  for (const Case& c : cases) {
    Merger m;
    m.merge({box("raw-1", 0, 0, 100, 100), box("raw-2", 100 + c.gap, c.secondY, 100, 100)});
    ASSERT_FALSE(m.decisions.empty());
    EXPECT_EQ(m.decisions[0].code, c.code) << c.gap << " " << c.secondY;
    EXPECT_EQ(m.out.size(), c.merged ? 1u : 2u);
    if (!c.merged) {
      // A pair refused by its position never has its union measured, so the count stays 0.
      EXPECT_EQ(m.decisions[0].unionSamplePointCount, 0);
      EXPECT_EQ(m.out[0].w, 100);  // untouched copies
    }
  }
}

TEST(AdjacentMerge, StackedBoxesMergeWhenTheyOverlapEnough) {
  // Same column, 60 % overlap in height: IoU 60 / 140 below 0.55, containment 0.6,
  // horizontal gap 0 and vertical overlap 0.6.
  Merger m;
  m.merge({box("raw-1", 0, 0, 100, 100), box("raw-2", 0, 40, 100, 100)});
  ASSERT_EQ(m.out.size(), 1u);
  EXPECT_EQ(m.out[0].h, 140);
}

// With the side-by-side rule switched off, only containment or IoU merges.
TEST(AdjacentMerge, ContainmentAndIoUBoundaries) {
  struct Case {
    RawRegion first;
    RawRegion second;
    bool merged;
  };
  const Case cases[] = {
      // 10 x 90 of the 10 x 100 box inside the large one: containment 0.9, IoU 900 / 15100.
      {box("raw-1", 100, 50, 150, 100), box("raw-2", 240, 60, 10, 100), true},
      {box("raw-1", 100, 50, 150, 100), box("raw-2", 241, 60, 10, 100), false},  // 0.81
      {box("raw-1", 0, 0, 100, 100), box("raw-2", 29, 0, 100, 100), true},   // IoU 71 / 129
      {box("raw-1", 0, 0, 100, 100), box("raw-2", 30, 0, 100, 100), false},  // IoU 70 / 130
  };
  for (const Case& c : cases) {
    Merger m;
    // An overlap ratio cannot exceed 1, so this limit can never be met.
    m.field.settings.mergeMinVerticalOverlap = 2.0;
    m.merge({c.first, c.second});
    EXPECT_EQ(m.out.size(), c.merged ? 1u : 2u) << c.second.x;
    // A pair that fails containment and IoU is still reported with the reason of the side-by-side
    // rule.
    EXPECT_EQ(m.decisions[0].code, c.merged ? MergeDecisionCode::Merged
                                            : MergeDecisionCode::VerticalOverlapTooSmall);
  }
}

TEST(AdjacentMerge, MergedRegionIsMeasuredAgainAndKeepsTheFirstId) {
  Merger m;
  m.merge({box("raw-1", 0, 0, 100, 100), box("raw-2", 105, 0, 100, 100)});
  ASSERT_EQ(m.out.size(), 1u);
  const BoxSupport support = measureBoxSupport(m.field.grid, m.field.classification,
                                               PixelRect{0, 0, 205, 100}, m.field.settings);
  EXPECT_EQ(m.out[0].id, "raw-1");
  EXPECT_EQ(m.out[0].samplePointCount, support.samplePointCount);
  // A merged region no longer stems from one component, and its component count is set to the
  // sample count of the union.
  EXPECT_EQ(m.out[0].componentPointCount, support.samplePointCount);
  EXPECT_DOUBLE_EQ(m.out[0].supportRatio, 1.0);
  // Density is taken over the whole union of 205 x 100 pixels, including the 5 pixel gap.
  EXPECT_DOUBLE_EQ(m.out[0].pointDensity, support.samplePointCount / (205.0 * 100));
  EXPECT_EQ(m.merges, 1);
  // The first sweep merges and the second finds nothing more to do, which ends the loop.
  EXPECT_EQ(m.sweeps, 2);
  EXPECT_EQ(m.decisions[0].unionSamplePointCount, support.samplePointCount);
}

TEST(AdjacentMerge, UnionSupportMustBeStrictlyAboveTheThreshold) {
  Merger m;
  // Clear the right half of the field: the union is half active.
  for (int row = 0; row < 40; ++row) {
    for (int column = 40; column < 80; ++column) m.field.clear(column, row);
  }
  // The boxes meet the side-by-side rule with a gap of 5 and together span x 0 to 400, so only the
  // support of the union can refuse them.
  const std::vector<RawRegion> pair = {box("raw-1", 0, 0, 200, 100),
                                       box("raw-2", 205, 0, 195, 100)};
  const BoxSupport support = measureBoxSupport(m.field.grid, m.field.classification,
                                               PixelRect{0, 0, 400, 100}, m.field.settings);
  // The ratio is measured instead of written as 0.5, so the threshold below equals the stage's own
  // value exactly and tests the strict comparison.
  const double unionSupport =
      static_cast<double>(support.activePointCount) / support.samplePointCount;
  m.field.settings.stableMinSupportRatio = unionSupport;
  m.merge(pair);
  EXPECT_EQ(m.out.size(), 2u);
  EXPECT_EQ(m.decisions[0].code, MergeDecisionCode::UnionSupportTooLow);
  EXPECT_DOUBLE_EQ(m.decisions[0].unionSupportRatio, unionSupport);
  m.field.settings.stableMinSupportRatio = unionSupport - 1e-9;
  EXPECT_EQ(m.merge(pair).size(), 1u);
}

TEST(AdjacentMerge, AMergedRegionIsTestedAgainAgainstAllOthers) {
  Merger m;
  // A and C merge across a 10 px gap; their union then holds B, which touched
  // neither enough on its own.
  m.merge({box("A", 0, 0, 100, 60), box("B", 90, 70, 30, 20), box("C", 110, 0, 100, 100)});
  ASSERT_EQ(m.out.size(), 1u);
  EXPECT_EQ(m.out[0].id, "A");
  EXPECT_EQ(m.out[0].x, 0);
  EXPECT_EQ(m.out[0].w, 210);
  EXPECT_EQ(m.out[0].h, 100);
  EXPECT_EQ(m.merges, 2);
  EXPECT_EQ(m.sweeps, 3);
  // The first sweep refused (A, B), merged (A, C); the second merged (A, B).
  ASSERT_EQ(m.decisions.size(), 3u);
  EXPECT_EQ(m.decisions[0].code, MergeDecisionCode::VerticalOverlapTooSmall);
  // Indices are positions in the list at that moment: C stood at 2 in the input, and B is still at
  // 1 after C has been taken out.
  EXPECT_EQ(m.decisions[1].secondIndex, 2);
  EXPECT_EQ(m.decisions[2].secondIndex, 1);
}

TEST(AdjacentMerge, LaterRegionsMoveUpAfterAMerge) {
  Merger m;
  // Only raw-1 and raw-3 are close enough, with a gap of 5. raw-2 and raw-4 share columns but no
  // rows. The union takes the place of raw-1, and raw-4 moves from index 3 to 2.
  m.merge({box("raw-1", 0, 0, 50, 50), box("raw-2", 300, 0, 50, 50), box("raw-3", 55, 0, 50, 50),
           box("raw-4", 300, 150, 50, 50)});
  ASSERT_EQ(m.out.size(), 3u);
  EXPECT_EQ(m.out[0].id, "raw-1");
  EXPECT_EQ(m.out[1].id, "raw-2");
  EXPECT_EQ(m.out[2].id, "raw-4");
}

// Restarts at the first pair after every merge, testing each pair through the
// stage itself on a list of just those two regions.
std::vector<RawRegion> mergedByRestarting(Merger& m, std::vector<RawRegion> regions) {
  // The loop ends because each restart has removed one region.
  for (bool restart = true; restart;) {
    restart = false;
    for (size_t i = 0; i < regions.size() && !restart; ++i) {
      for (size_t j = i + 1; j < regions.size() && !restart; ++j) {
        // A copy, because merge() returns a reference to a list that the next pair overwrites.
        const std::vector<RawRegion> pair = m.merge({regions[i], regions[j]});
        if (pair.size() != 1) continue;
        regions[i] = pair[0];
        regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(j));
        // The union is larger than either part and may now reach a region that was refused before,
        // so all pairs are tried again.
        restart = true;
      }
    }
  }
  return regions;
}

TEST(AdjacentMerge, SkippingRefusedPairsGivesTheResultOfRestartingAtTheFirstPair) {
  // The seed is fixed, so a failing layout number can be reproduced by running the test again.
  std::mt19937 random(7);
  for (int layout = 0; layout < 60; ++layout) {
    Merger m;
    // Patches of inactive points make some unions too thin to merge.
    for (int patch = 0; patch < 12; ++patch) {
      // The largest start and size still fit the field: 69 + 11 = 80 columns and 29 + 11 = 40
      // rows.
      m.field.seedBlock(random() % 70, random() % 30, 2 + random() % 10, 2 + random() % 10, false);
    }
    std::vector<RawRegion> regions;
    const int count = 4 + static_cast<int>(random() % 20);
    for (int k = 0; k < count; ++k) {
      // Boxes may reach past the 400 x 200 field, at most to x 359 + 54 = 413 and y 169 + 44 =
      // 213.
      regions.push_back(box("raw-" + std::to_string(k), random() % 360, random() % 170,
                            5 + random() % 50, 5 + random() % 40));
    }
    // This runs first because it uses the same Merger. The merge on the next line then leaves its
    // own list and counters in m for the checks below.
    const std::vector<RawRegion> expected = mergedByRestarting(m, regions);
    const std::vector<RawRegion>& merged = m.merge(regions);
    ASSERT_EQ(merged.size(), expected.size()) << "layout " << layout;
    // Each merge turns two regions into one, so the number of merges is the number of regions
    // lost.
    EXPECT_EQ(m.merges, count - static_cast<int>(expected.size()));
    for (size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(merged[k].id, expected[k].id) << "layout " << layout;
      const auto boxOf = [](const RawRegion& r) { return std::vector<int>{r.x, r.y, r.w, r.h}; };
      EXPECT_EQ(boxOf(merged[k]), boxOf(expected[k])) << "layout " << layout << " region " << k;
      EXPECT_EQ(merged[k].samplePointCount, expected[k].samplePointCount);
    }
  }
}

TEST(AdjacentMerge, DecisionsStopAtTheirLimitOnAFrameOfManyRegions) {
  Merger m;
  // A diagonal of points: no two overlap vertically, so every pair is refused once.
  std::vector<RawRegion> regions;
  // Region k covers pixel row k alone. The 200 regions form 200 x 199 / 2 = 19900 pairs, more than
  // the decision list may hold, and the limit must cut only that list, not the regions.
  for (int k = 0; k < 200; ++k) regions.push_back(box("raw-" + std::to_string(k), 2 * k, k, 1, 1));
  EXPECT_EQ(m.merge(regions).size(), 200u);
  EXPECT_EQ(m.merges, 0);
  EXPECT_EQ(m.decisions.size(), kMostMergeDecisions);
}

TEST(AdjacentMerge, FewerThanTwoRegionsPassUnchanged) {
  Merger m;
  m.merge({box("raw-1", 0, 0, 10, 10)});
  EXPECT_EQ(m.out.size(), 1u);
  EXPECT_EQ(m.merges, 0);
  // With fewer than two regions there is no pair to test, so not even one sweep is counted.
  EXPECT_EQ(m.sweeps, 0);
  EXPECT_TRUE(m.merge({}).empty());
}

}  // namespace
