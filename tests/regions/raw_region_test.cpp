/*
 * Marks seeds by hand on a small grid and checks the regions that extractRawRegions builds from
 * them, then the point counts that measureBoxSupport takes inside a box. SeedField holds the grid,
 * the hand-made masks and the settings. A test sets seeds and evidence, calls extract and reads
 * regions and decisions, where a decision also tells why a component was refused. Extraction can
 * be repeated on the same field after a change of settings, which is how the gates are tried on
 * both sides of their limits. Several expected numbers follow from the 5 px cells and the
 * half-cell shift of odd rows.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "regions/box_support.h"
#include "regions/raw_region.h"

namespace {

using tallyrig::PixelRect;
using tallyrig::config::PreprocessSettings;
using tallyrig::regions::buildSampleGrid;
using tallyrig::regions::extractRawRegions;
using tallyrig::regions::measureBoxSupport;
using tallyrig::regions::PointClassification;
using tallyrig::regions::RawRegion;
using tallyrig::regions::RawRegionDecision;
using tallyrig::regions::SampleGrid;

// Seeds set by hand on a grid of 5 x 5 pixel cells (even-row points at 5k + 2).
struct SeedField {
  // width and height must stay declared before grid: members are initialised in order of
  // declaration, and the grid is built from both.
  int width;
  int height;
  SampleGrid grid;
  PointClassification classification;
  PreprocessSettings settings;
  bool evidenceEnabled = false;
  std::vector<RawRegion> regions;
  std::vector<RawRegionDecision> decisions;

  SeedField(int columns, int rows)
      : width(5 * columns), height(5 * rows),
        grid(buildSampleGrid(width, height, std::max(columns, rows), 4 * width)) {
    const size_t n = grid.x.size();
    // Each mask needs one entry per grid point, since a seed mask of another length makes
    // extraction return nothing.
    for (auto* mask : {&classification.active, &classification.seed, &classification.evidence}) {
      mask->assign(n, 0);
    }
    // Lets a single seed form a region. Tests of the point gate set their own value.
    settings.minRegionSamplePoints = 1;
  }
  int index(int column, int row) const { return row * grid.columns + column; }
  // With active false the point is a seed that is only cooling down: it belongs to the component
  // but adds nothing to its support.
  void seed(int column, int row, bool active = true) {
    classification.seed[index(column, row)] = 1;
    classification.active[index(column, row)] = active ? 1 : 0;
  }
  void seedBlock(int column, int row, int columns, int rows) {
    for (int r = row; r < row + rows; ++r) {
      for (int c = column; c < column + columns; ++c) seed(c, r);
    }
  }
  // Sets the mask and the index list together, because region extraction counts evidence from the
  // list.
  void evidence(int column, int row) {
    const int i = index(column, row);
    classification.evidence[i] = 1;
    classification.evidenceIndices.push_back(i);
  }
  void extract() {
    // Leaves only the decisions of the latest run when a test extracts more than once.
    decisions.clear();
    extractRawRegions(grid, classification, settings, evidenceEnabled, width, height, regions,
                      &decisions, nullptr);
  }
};

TEST(RawRegions, LoneSeedBoxSpansHalfACellAroundIt) {
  SeedField f(10, 10);
  f.seed(2, 2);  // pixel (12, 12)
  ASSERT_EQ(f.grid.x[f.index(2, 2)], 12);
  f.extract();
  ASSERT_EQ(f.regions.size(), 1u);
  const RawRegion& region = f.regions[0];
  EXPECT_EQ(region.id, "raw-1");
  // Half a cell is 2.5 px and the box reaches 3 px to each side of the seed, so it covers pixels 9
  // to 15, 7 in all. The next points, at 7 and 17, stay outside, which is why the sample count is
  // 1.
  EXPECT_EQ(region.x, 9);
  EXPECT_EQ(region.y, 9);
  EXPECT_EQ(region.w, 7);
  EXPECT_EQ(region.h, 7);
  EXPECT_EQ(region.componentPointCount, 1);
  EXPECT_EQ(region.samplePointCount, 1);
  EXPECT_DOUBLE_EQ(region.supportRatio, 1.0);
  EXPECT_DOUBLE_EQ(region.pointDensity, 1.0 / 49);
}

// Components reach across one empty row but not two, and within a row only direct neighbours join.
TEST(RawRegions, OneRowGapJoinsTwoRowGapSplits) {
  {
    SeedField f(10, 12);
    f.seedBlock(4, 1, 1, 3);  // rows 1..3
    f.seedBlock(4, 5, 1, 3);  // row 4 empty
    f.extract();
    ASSERT_EQ(f.regions.size(), 1u);
    EXPECT_EQ(f.regions[0].componentPointCount, 6);
  }
  {
    SeedField f(10, 12);
    f.seedBlock(4, 1, 1, 3);
    f.seedBlock(4, 6, 1, 3);  // rows 4 and 5 empty
    f.extract();
    ASSERT_EQ(f.regions.size(), 2u);
    EXPECT_EQ(f.regions[0].componentPointCount, 3);
    EXPECT_EQ(f.regions[1].id, "raw-2");
  }
  {
    SeedField f(10, 12);
    f.seed(4, 1);
    f.seed(6, 1);  // a one-column gap in a row is not bridged
    f.extract();
    EXPECT_EQ(f.regions.size(), 2u);
  }
  {
    SeedField f(10, 12);
    f.seed(4, 1);
    f.seed(5, 2);  // diagonal neighbours join
    f.extract();
    EXPECT_EQ(f.regions.size(), 1u);
  }
}

TEST(RawRegions, PointGateAtItsEdge) {
  SeedField f(40, 40);
  f.seedBlock(5, 5, 6, 6);
  f.extract();
  ASSERT_EQ(f.regions.size(), 1u);
  // Read from a first run and used as the limit below. The count covers all sample points of the
  // expanded box, not only the 36 seeds.
  const int points = f.regions[0].samplePointCount;
  ASSERT_GT(points, 35);

  // The gate includes its limit: a count equal to the minimum passes, and one less than the
  // minimum fails.
  f.settings.minRegionSamplePoints = points;
  f.extract();
  EXPECT_EQ(f.regions.size(), 1u);
  EXPECT_EQ(f.decisions.at(0).reason, "emitted");

  f.settings.minRegionSamplePoints = points + 1;
  f.extract();
  EXPECT_TRUE(f.regions.empty());
  // A refused component leaves no region but still has its decision.
  ASSERT_EQ(f.decisions.size(), 1u);
  EXPECT_EQ(f.decisions[0].reason, "observed-below-gate");
  EXPECT_FALSE(f.decisions[0].pointGatePassed);
}

TEST(RawRegions, DefaultGateOfThirtyFivePoints) {
  // Seeds in columns 10..15 of rows 10..14 (pixels 52..80 by 52..72): the box
  // [49, 84) x [49, 76) holds 7 points in each of its 5 rows.
  SeedField f(40, 40);
  f.settings.minRegionSamplePoints = 35;
  f.seedBlock(10, 10, 6, 5);
  f.extract();
  ASSERT_EQ(f.decisions.size(), 1u);
  const PixelRect& box = f.decisions[0].box;
  // The seeds reach from 52 to 80 across and 52 to 72 down. With 3 px on each side the box runs
  // from 49 up to 84 and 76, both exclusive.
  EXPECT_EQ((std::array{box.x, box.y, box.width, box.height}), (std::array{49, 49, 35, 27}));
  EXPECT_EQ(f.decisions[0].samplePointCount, 35);
  EXPECT_EQ(f.regions.size(), 1u);

  // The component keeps all its seeds. Only the count in its box falls, from 35 to 34, and that
  // alone closes the gate.
  f.settings.excludedRects = {{82, 52, 1, 1}};  // one non-seed point of the box
  f.extract();
  EXPECT_EQ(f.decisions.at(0).samplePointCount, 34);
  EXPECT_EQ(f.decisions[0].reason, "observed-below-gate");
  EXPECT_TRUE(f.regions.empty());
}

TEST(RawRegions, EvidenceGateAndSwitch) {
  SeedField f(20, 20);
  f.seedBlock(2, 2, 4, 4);
  f.evidence(3, 3);
  f.evidence(15, 15);  // outside the component's span
  f.settings.evidenceMinPoints = 2;

  f.extract();  // switch off: emitted, count still reported
  ASSERT_EQ(f.regions.size(), 1u);
  EXPECT_EQ(f.regions[0].evidencePointCount, 1);

  // The same count of 1 is now held against the minimum of 2.
  f.evidenceEnabled = true;
  f.extract();
  EXPECT_TRUE(f.regions.empty());
  EXPECT_EQ(f.decisions.at(0).reason, "evidence-below-min");
  EXPECT_EQ(f.decisions[0].evidencePointCount, 1);

  f.settings.evidenceMinPoints = 1;
  f.extract();
  EXPECT_EQ(f.regions.size(), 1u);

  // The evidence mask is still set at (3, 3), yet the count falls to 0, since it is taken from the
  // index list.
  f.classification.evidenceIndices.clear();
  f.settings.evidenceMinPoints = -3;  // acts as 0
  f.extract();
  EXPECT_EQ(f.regions.size(), 1u);
  EXPECT_EQ(f.regions[0].evidencePointCount, 0);
}

// The seeds span x 22 to 35 and y 22 to 32. Evidence at (3, 4) has x = 17 and lies left of that,
// while (5, 5) is at (30, 27), inside.
TEST(RawRegions, EvidenceBoxIsTheComponentSpanOnly) {
  SeedField f(20, 20);
  f.seedBlock(4, 4, 3, 3);
  f.evidence(3, 4);  // inside the expanded box's margin, outside the span
  f.extract();
  ASSERT_EQ(f.regions.size(), 1u);
  EXPECT_EQ(f.regions[0].evidencePointCount, 0);
  f.evidence(5, 5);
  f.extract();
  EXPECT_EQ(f.regions[0].evidencePointCount, 1);
}

TEST(RawRegions, ExcludedPointsCountNowhere) {
  SeedField f(20, 20);
  f.seedBlock(2, 2, 4, 4);
  f.extract();
  const int before = f.regions.at(0).samplePointCount;
  // The seeds were set by hand, so the exclusion does not remove the component. It only takes
  // points out of the counts.
  f.settings.excludedRects = {{0, 0, 100, 17}};  // rows 0..2 (y = 2, 7, 12)
  f.extract();
  ASSERT_EQ(f.regions.size(), 1u);
  EXPECT_LT(f.regions[0].samplePointCount, before);
  const auto support =
      measureBoxSupport(f.grid, f.classification, {0, 0, 100, 100}, f.settings);
  // Three rows of 20 points are gone, which leaves 340.
  EXPECT_EQ(support.samplePointCount, 400 - 3 * 20);
  EXPECT_EQ(support.activePointCount, 12);  // the seed row at y = 12 is excluded
}

TEST(RawRegions, BoxesAreClampedToTheFrame) {
  SeedField f(10, 10);
  // The corner point is at (2, 2), so 3 px of margin would start the box at -1.
  f.seed(0, 0);
  // This row is at y = 47, where the box would end at 51 in a frame 50 px high.
  f.seed(9, 9);
  f.extract();
  ASSERT_EQ(f.regions.size(), 2u);
  EXPECT_EQ(f.regions[0].x, 0);
  EXPECT_EQ(f.regions[0].y, 0);
  const RawRegion& last = f.regions[1];
  EXPECT_LE(last.x + last.w, f.width);
  EXPECT_LE(last.y + last.h, f.height);
  EXPECT_GE(last.w, 0);
}

TEST(RawRegions, RegionsComeInOrderOfTheirFirstPoint) {
  SeedField f(20, 20);
  // Seeded first but expected second. The order follows the row-by-row scan, where column 2 of row
  // 3 comes before column 12, and the ids are numbered the same way.
  f.seedBlock(12, 3, 2, 2);
  f.seedBlock(2, 3, 2, 2);
  f.seedBlock(6, 10, 2, 2);
  f.extract();
  ASSERT_EQ(f.regions.size(), 3u);
  EXPECT_LT(f.regions[0].x, f.regions[1].x);
  EXPECT_LT(f.regions[1].y, f.regions[2].y);
  EXPECT_EQ(f.regions[2].id, "raw-3");
}

TEST(RawRegions, SupportCountsOnlyActiveMembers) {
  SeedField f(20, 20);
  f.seedBlock(2, 2, 4, 4);
  for (int c = 2; c < 6; ++c) f.seed(c, 2, false);  // cooling seeds
  f.extract();
  ASSERT_EQ(f.regions.size(), 1u);
  EXPECT_EQ(f.regions[0].componentPointCount, 16);
  // Four of the 16 members are cooling, so 12 count as support.
  EXPECT_DOUBLE_EQ(f.regions[0].supportRatio, 12.0 / f.regions[0].samplePointCount);
}

TEST(RawRegions, ImpossibleInputGivesNoRegions) {
  SeedField f(10, 10);
  f.seed(3, 3);
  // A leftover region in the output shows that a refused input still empties it.
  f.regions = {RawRegion{}};
  f.classification.seed.pop_back();  // wrong length
  f.extract();
  EXPECT_TRUE(f.regions.empty());
  EXPECT_EQ(measureBoxSupport(f.grid, f.classification, {0, 0, 50, 50}, f.settings)
                .samplePointCount,
            0);

  SeedField g(10, 10);
  g.seed(3, 3);
  // A frame width of 0 gives nothing even though the grid and the masks fit together.
  extractRawRegions(g.grid, g.classification, g.settings, false, 0, 50, g.regions, nullptr,
                    nullptr);
  EXPECT_TRUE(g.regions.empty());
  extractRawRegions(SampleGrid{}, PointClassification{}, g.settings, false, 50, 50, g.regions,
                    nullptr, nullptr);
  EXPECT_TRUE(g.regions.empty());
}

TEST(RawRegions, ReusedBuffersGiveTheSameResult) {
  SeedField f(30, 30);
  f.seedBlock(2, 2, 5, 5);
  f.seedBlock(20, 20, 4, 4);
  tallyrig::regions::RegionScratch buffers;
  std::vector<RawRegion> first;
  std::vector<RawRegion> second;
  extractRawRegions(f.grid, f.classification, f.settings, false, f.width, f.height, first,
                    nullptr, &buffers);
  // The second run gets the buffers as the first left them, so anything stale in them would change
  // the result.
  extractRawRegions(f.grid, f.classification, f.settings, false, f.width, f.height, second,
                    nullptr, &buffers);
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(first[1].x, second[1].x);
  EXPECT_EQ(first[1].samplePointCount, second[1].samplePointCount);
}

TEST(BoxSupport, RowSearchAgreesWithTestingEveryPoint) {
  SeedField f(37, 23);
  // A fixed seed gives the same masks and boxes on each run, so a failing trial number can be
  // repeated.
  std::mt19937 random(7);
  for (size_t i = 0; i < f.classification.seed.size(); ++i) {
    f.classification.active[i] = random() % 3 == 0;
    f.classification.evidence[i] = random() % 5 == 0;
  }
  f.settings.excludedRects = {{40, 30, 30, 20}, {150, 0, 10, 200}};
  // Holds the same points in the same order, so the two walks may differ only in how they find the
  // points of a box.
  SampleGrid unordered = f.grid;
  unordered.valid = false;  // forces the point-by-point walk
  for (int trial = 0; trial < 300; ++trial) {
    // The grid covers 185 x 115 px. Starts from -10 to 189 and -10 to 119 with sizes from 0 give
    // boxes that are empty, cut by an edge or wholly outside.
    const int x = static_cast<int>(random() % 200) - 10;
    const int y = static_cast<int>(random() % 130) - 10;
    const PixelRect box{x, y, static_cast<int>(random() % 120), static_cast<int>(random() % 80)};
    const auto fast = measureBoxSupport(f.grid, f.classification, box, f.settings);
    const auto slow = measureBoxSupport(unordered, f.classification, box, f.settings);
    ASSERT_EQ(fast.samplePointCount, slow.samplePointCount) << trial;
    ASSERT_EQ(fast.activePointCount, slow.activePointCount) << trial;
    ASSERT_EQ(fast.evidencePointCount, slow.evidencePointCount) << trial;
  }
}

// Left and top edges belong to a box, right and bottom edges do not. {13, 12, 4, 5} covers x 13 to
// 16 and so misses the points at 12 and 17.
TEST(BoxSupport, HalfOpenEdgesAndShortFlagArrays) {
  SeedField f(10, 10);
  f.seed(2, 2);  // pixel (12, 12)
  EXPECT_EQ(measureBoxSupport(f.grid, f.classification, {12, 12, 1, 1}, f.settings)
                .activePointCount,
            1);
  EXPECT_EQ(measureBoxSupport(f.grid, f.classification, {11, 11, 1, 1}, f.settings)
                .samplePointCount,
            0);
  EXPECT_EQ(measureBoxSupport(f.grid, f.classification, {13, 12, 4, 5}, f.settings)
                .samplePointCount,
            0);
  // The active point has index 22, beyond the five entries left, so it counts as inactive. A seed
  // mask of the wrong length, in contrast, brings the whole count to 0.
  f.classification.active.resize(5);  // shorter than the grid: unset beyond its end
  const auto support = measureBoxSupport(f.grid, f.classification, {0, 0, 50, 50}, f.settings);
  EXPECT_EQ(support.samplePointCount, 100);
  EXPECT_EQ(support.activePointCount, 0);
}

}  // namespace
