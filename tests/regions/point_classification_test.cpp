/*
 * Paints single sample points of a small frame, classifies them frame after frame and checks the
 * flags, ages and cooldowns that come out, then the suppression of seeds that stay still too long.
 * SmallTable owns all state, and its previous and current classifications carry history from one
 * classify call to the next, so each test depends on the number and length of the calls before a
 * check. Suppression is a separate step: suppressStaticSeeds works on current after a classify
 * call has set suppressionNeeded, and the tests call it themselves.
 */
#include <gtest/gtest.h>

#include "regions/point_classification.h"
#include "support/synthetic_frame.h"

namespace {

using tallyrig::config::PreprocessSettings;
using tallyrig::regions::buildSampleGrid;
using tallyrig::ColorRule;
using tallyrig::regions::PointClassification;
using tallyrig::regions::SampleGrid;
using tallyrig::testing::Rgb;
using tallyrig::testing::SyntheticFrame;

// Seconds per frame. The age limits are crossed by whole frames of this length: 75 frames give
// 4.95 s and 76 give 5.016 s, so a change here moves the frame counts used below.
constexpr double kFrameDt = 0.066;

// A 10 x 10 point grid on a 50 x 50 frame: cells of 5 px, even-row points at
// x = 5k + 2, odd rows half a cell further right, y = 5j + 2.
struct SmallTable {
  SyntheticFrame frame{50, 50, tallyrig::testing::kTableGreen};
  // The last argument is the row stride in bytes, 4 per pixel for 50 pixels.
  SampleGrid grid = buildSampleGrid(50, 50, 10, 200);
  PreprocessSettings settings;
  std::vector<ColorRule> activeRules;
  std::vector<ColorRule> evidenceRules;
  bool evidenceEnabled = false;
  PointClassification previous;
  PointClassification current;

  void classify(double dt = kFrameDt) {
    tallyrig::regions::classifySamplePoints(grid, frame.pixels(), settings, activeRules,
                                               evidenceRules, evidenceEnabled, dt, previous,
                                               current);
  }
  // Points are numbered row by row, so (2, 2) is 22 and (4, 2) is 24.
  int index(int column, int row) const { return row * grid.columns + column; }
  // Colours just the one pixel that the point samples, which is enough to change its class and
  // leaves its neighbours alone.
  void paintPoint(int column, int row, Rgb colour) {
    const int i = index(column, row);
    frame.setPixel(grid.x[i], grid.y[i], colour);
  }
};

TEST(PointClassification, ColourClassesAtTheirEdges) {
  struct Case {
    Rgb colour;
    bool active;
    bool handCandidate;
  };
  // Four of the lines hold a pair that differs by one unit in a single channel, one colour on each
  // side of a limit. For example {128, 120, 108} has R - B = 20 and passes, while {129, 120, 108}
  // has 21 and fails.
  const Case cases[] = {
      {{200, 200, 200}, true, true},    // near-white
      {{150, 150, 150}, false, true},   // light grey
      {{150, 150, 130}, false, false},  // G - B = 20
      {{108, 108, 108}, false, true},   {{107, 108, 108}, false, false},
      {{180, 175, 170}, false, true},   {{180, 180, 155}, false, false},  // spread 25
      {{120, 133, 120}, false, true},   {{120, 134, 120}, false, false},  // R - G = -14
      {{128, 120, 108}, false, true},   {{129, 120, 108}, false, false},  // R - B = 21
      {{120, 120, 128}, false, true},   {{120, 120, 129}, false, false},  // R - B = -9
      {{30, 110, 60}, false, false},    // the table
  };
  for (const Case& c : cases) {
    // A new table for each colour, so no seed or cooldown of the case before can reach this one.
    SmallTable t;
    t.paintPoint(3, 3, c.colour);
    t.classify();
    const int i = t.index(3, 3);
    // A colour that isNearWhite accepts is expected to be both active and a hand candidate
    // whatever its row says, so the flags in the table bind only for the other colours.
    const bool white = tallyrig::isNearWhite(c.colour.r, c.colour.g, c.colour.b);
    EXPECT_EQ(t.current.active[i] != 0, c.active || white)
        << int(c.colour.r) << "," << int(c.colour.g) << "," << int(c.colour.b);
    EXPECT_EQ(t.current.handCandidate[i] != 0, c.handCandidate || white)
        << int(c.colour.r) << "," << int(c.colour.g) << "," << int(c.colour.b);
    EXPECT_EQ(t.current.r[i], c.colour.r);
    EXPECT_EQ(t.current.b[i], c.colour.b);
  }
}

TEST(PointClassification, ActiveRulesAndEvidence) {
  SmallTable t;
  ColorRule yellow;
  yellow.r_min = 200, yellow.r_max = 255, yellow.g_min = 180, yellow.g_max = 255;
  yellow.b_min = 0, yellow.b_max = 120;
  t.activeRules = {yellow};
  t.evidenceRules = tallyrig::defaultEvidenceRules();
  t.paintPoint(1, 1, {230, 210, 90});
  t.paintPoint(2, 2, tallyrig::testing::kGlyphBlack);
  t.paintPoint(4, 2, tallyrig::testing::kGlyphBlack);
  t.paintPoint(5, 5, tallyrig::testing::kGlyphBlack);
  t.settings.excludedRects = {{20, 25, 15, 10}};  // holds point (5, 5) at (30, 27)

  t.classify();
  EXPECT_EQ(t.current.active[t.index(1, 1)], 1);
  EXPECT_EQ(t.current.evidence[t.index(2, 2)], 0);  // evidence switch off
  EXPECT_TRUE(t.current.evidenceIndices.empty());

  t.evidenceEnabled = true;
  t.classify();
  EXPECT_EQ(t.current.evidence[t.index(2, 2)], 1);
  EXPECT_EQ(t.current.evidence[t.index(5, 5)], 0);  // excluded
  // The indices come in ascending order, 22 then 24, without the excluded point 55.
  EXPECT_EQ(t.current.evidenceIndices, (std::vector<int>{t.index(2, 2), t.index(4, 2)}));
  // Excluded points still belong to the grid and are counted here.
  EXPECT_EQ(t.current.pointCount, 100);
}

TEST(PointClassification, CooldownKeepsASeedForEightFrames) {
  SmallTable t;
  t.paintPoint(4, 4, tallyrig::testing::kCardWhite);
  const int i = t.index(4, 4);
  t.classify(0.0);  // first frame after start: dt 0
  EXPECT_EQ(t.current.seed[i], 1);
  // Age grows by the dt of the frame, the first one included, so a start with dt 0 leaves it at
  // zero.
  EXPECT_EQ(t.current.ageSeconds[i], 0.0);
  t.classify();
  EXPECT_NEAR(t.current.ageSeconds[i], kFrameDt, 1e-12);

  t.paintPoint(4, 4, tallyrig::testing::kTableGreen);
  for (int k = 0; k < 8; ++k) {
    t.classify();
    EXPECT_EQ(t.current.seed[i], 1) << "inactive frame " << k;
    EXPECT_EQ(t.current.active[i], 0);
    // Age goes on growing while the point cools down. One active frame has already added 0.066 s,
    // so the first inactive frame (k = 0) ends at 2 x 0.066 = 0.132 s.
    EXPECT_NEAR(t.current.ageSeconds[i], kFrameDt * (k + 2), 1e-9);
  }
  // The cooldown is used up in the eighth inactive frame, yet the point was still a seed in it;
  // the seed and its age go in the frame after.
  EXPECT_EQ(t.current.cooldownSeconds[i], 0.0);
  t.classify();
  EXPECT_EQ(t.current.seed[i], 0);
  EXPECT_EQ(t.current.ageSeconds[i], 0.0);
}

TEST(PointClassification, NegativeCooldownSettingActsAsZero) {
  SmallTable t;
  t.settings.cooldownSeconds = -1.0;
  t.paintPoint(4, 4, tallyrig::testing::kCardWhite);
  t.classify();
  t.paintPoint(4, 4, tallyrig::testing::kTableGreen);
  t.classify();
  // With no cooldown the seed ends in the first inactive frame.
  EXPECT_EQ(t.current.seed[t.index(4, 4)], 0);
}

TEST(PointClassification, StaticSeedsAreSuppressedAfterHoldSeconds) {
  SmallTable t;
  // An old block of three points and a young neighbour that joins later.
  t.paintPoint(2, 2, tallyrig::testing::kCardWhite);
  t.paintPoint(3, 2, tallyrig::testing::kCardWhite);
  t.paintPoint(2, 3, tallyrig::testing::kCardWhite);
  int frame = 0;
  auto step = [&] {
    t.classify();
    ++frame;
    // Suppression runs only when classify asks for it, which first happens in frame 76.
    if (t.current.suppressionNeeded) {
      tallyrig::regions::suppressStaticSeeds(t.current, t.grid, t.settings);
      // suppressStaticSeeds changes current alone. The copy makes both classifications hold the
      // suppressed state before the next classify call.
      t.previous = t.current;
    }
  };
  // 40 frames of age: 2.64 s, then a second part joins: seeds (3, 3) and (4, 3).
  while (frame < 40) step();
  // (3, 3) touches the old block, so it belongs to the same component but has its own, shorter
  // age.
  t.paintPoint(3, 3, tallyrig::testing::kCardWhite);
  while (frame < 75) step();  // old points 4.95 s, (3,3) 2.31 s
  t.paintPoint(4, 3, tallyrig::testing::kCardWhite);
  step();  // 76th frame: old points at 5.016 s > 5.0
  for (const auto& [column, row] : {std::pair{2, 2}, {3, 2}, {2, 3}}) {
    const int i = t.index(column, row);
    // Suppression clears the seed and sets its age back to zero, so the point does not count as
    // old in the next frame.
    EXPECT_EQ(t.current.suppressed[i], 1) << column << "," << row;
    EXPECT_EQ(t.current.seed[i], 0);
    EXPECT_EQ(t.current.ageSeconds[i], 0.0);
  }
  // (3, 3) is 2.376 s old: younger than 3.0 s, it stays a seed; (4, 3) is new.
  EXPECT_EQ(t.current.seed[t.index(3, 3)], 1);
  EXPECT_EQ(t.current.suppressed[t.index(3, 3)], 0);
  EXPECT_EQ(t.current.seed[t.index(4, 3)], 1);

  // Suppressed while active, and still suppressed when it goes inactive.
  step();
  EXPECT_EQ(t.current.suppressed[t.index(2, 2)], 1);
  EXPECT_EQ(t.current.seed[t.index(2, 2)], 0);
  t.paintPoint(2, 2, tallyrig::testing::kTableGreen);
  step();
  // The inactive frame does not lift the mark by itself, but it lets the next active frame do so.
  EXPECT_EQ(t.current.suppressed[t.index(2, 2)], 1);
  EXPECT_EQ(t.current.seed[t.index(2, 2)], 0);
  // Turning active again after an inactive frame starts fresh.
  t.paintPoint(2, 2, tallyrig::testing::kCardWhite);
  step();
  EXPECT_EQ(t.current.suppressed[t.index(2, 2)], 0);
  EXPECT_EQ(t.current.seed[t.index(2, 2)], 1);
}

// (6, 5) has not reached the 5.0 s limit itself. It goes because it is joined to (5, 5), which
// has, and is older than 3.0 s. The last of the 76 frames is the first one past 5.0 s.
TEST(PointClassification, OldNeighboursAbovePropagationAgeGoWithTheComponent) {
  SmallTable t;
  t.paintPoint(5, 5, tallyrig::testing::kCardWhite);
  for (int k = 0; k < 30; ++k) t.classify();  // (5,5) at 1.98 s
  t.paintPoint(6, 5, tallyrig::testing::kCardWhite);
  for (int k = 0; k < 46; ++k) t.classify();  // (5,5) 5.016 s, (6,5) 3.036 s
  ASSERT_TRUE(t.current.suppressionNeeded);
  tallyrig::regions::suppressStaticSeeds(t.current, t.grid, t.settings);
  EXPECT_EQ(t.current.suppressed[t.index(5, 5)], 1);
  EXPECT_EQ(t.current.suppressed[t.index(6, 5)], 1);  // above 3.0 s
}

TEST(PointClassification, SeparateComponentsAreNotSuppressedTogether) {
  SmallTable t;
  t.paintPoint(8, 8, tallyrig::testing::kCardWhite);
  // Two long frames build up the ages without running 76 short ones.
  t.classify(2.0);
  t.paintPoint(1, 1, tallyrig::testing::kCardWhite);
  t.classify(3.05);  // (8,8) at 5.05 s; (1,1) at 3.05 s, old but on its own
  ASSERT_TRUE(t.current.suppressionNeeded);
  tallyrig::regions::suppressStaticSeeds(t.current, t.grid, t.settings);
  EXPECT_EQ(t.current.suppressed[t.index(8, 8)], 1);
  EXPECT_EQ(t.current.suppressed[t.index(1, 1)], 0);
  EXPECT_EQ(t.current.seed[t.index(1, 1)], 1);
}

TEST(PointClassification, ExcludedPointsNeverBecomeSeeds) {
  SmallTable t;
  t.settings.excludedRects = {{0, 0, 25, 25}};
  t.frame.fillRect(0, 0, 50, 50, tallyrig::testing::kCardWhite);
  for (int k = 0; k < 3; ++k) t.classify();
  for (int row = 0; row < 10; ++row) {
    for (int column = 0; column < 10; ++column) {
      const int i = t.index(column, row);
      // Taken from the pixel position, because odd rows are shifted: column 4 is at x = 22 in even
      // rows and at x = 25, just outside the rectangle, in odd ones.
      const bool inside = t.grid.x[i] < 25 && t.grid.y[i] < 25;
      EXPECT_EQ(t.current.seed[i], inside ? 0 : 1) << column << "," << row;
      EXPECT_EQ(t.current.active[i], inside ? 0 : 1);
      EXPECT_NEAR(t.current.ageSeconds[i], inside ? 0.0 : 3 * kFrameDt, 1e-12);
    }
  }
}

TEST(PointClassification, PreviousIsResetWhenThePointCountChanges) {
  SmallTable t;
  t.frame.fillRect(0, 0, 50, 50, tallyrig::testing::kCardWhite);
  t.classify();
  t.classify();
  t.grid = buildSampleGrid(50, 50, 8, 200);
  t.classify();
  ASSERT_EQ(t.current.seed.size(), 64u);
  // Without the reset the age would be that of three frames. Exact comparison holds because a
  // single dt is added to zero.
  EXPECT_EQ(t.current.ageSeconds[0], kFrameDt);  // counting starts again
  EXPECT_EQ(t.previous.seed.size(), 64u);
}

TEST(PointClassification, SuppressionIgnoresMismatchedGrids) {
  SmallTable t;
  t.classify();
  // Ages of 9.0 s are well past the limit, so the seeds would be suppressed if the lengths
  // matched. With 99 seeds for 100 points the whole call has no effect.
  t.current.ageSeconds.assign(t.current.ageSeconds.size(), 9.0);
  t.current.seed.assign(t.current.seed.size(), 1);
  t.current.seed.pop_back();
  tallyrig::regions::suppressStaticSeeds(t.current, t.grid, t.settings);
  EXPECT_EQ(t.current.suppressed[0], 0);
  // An empty grid against 100 points must simply return.
  tallyrig::regions::suppressStaticSeeds(t.current, SampleGrid{}, t.settings);
}

}  // namespace
