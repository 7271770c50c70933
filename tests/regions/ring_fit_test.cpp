#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "regions/ring_collection.h"
#include "regions/ring_fit.h"
#include "support/synthetic_frame.h"

namespace {

using tallyrig::regions::checkCombinedRing;
using tallyrig::regions::checkRingComponent;
using tallyrig::regions::CircleFit;
using tallyrig::regions::fitCircle;
using tallyrig::regions::PointClassification;
using tallyrig::regions::RingPoint;
using tallyrig::testing::SyntheticFrame;

constexpr double kPi = std::numbers::pi;

std::vector<RingPoint> arc(double cx, double cy, double radius, double from, double to,
                           double step) {
  std::vector<RingPoint> points;
  for (double a = from; a < to; a += step) {
    points.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
  }
  return points;
}

TEST(FitCircle, RecoversAnExactCircle) {
  const CircleFit fit = fitCircle(arc(40.0, 25.0, 12.0, 0.0, 2 * kPi, 2 * kPi / 64));
  ASSERT_TRUE(fit.ok);
  EXPECT_NEAR(fit.centreX, 40.0, 1e-9);
  EXPECT_NEAR(fit.centreY, 25.0, 1e-9);
  EXPECT_NEAR(fit.radius, 12.0, 1e-9);
  EXPECT_NEAR(fit.medianResidual, 0.0, 1e-9);
  EXPECT_NEAR(fit.p90Residual, 0.0, 1e-9);
  EXPECT_EQ(fit.sectorCoverage, 16);
  EXPECT_EQ(fit.longestRun, 32);
  EXPECT_NEAR(fit.largestGap, 2 * kPi / 64, 1e-9);
}

TEST(FitCircle, RefusesDegeneratePointSets) {
  EXPECT_FALSE(fitCircle({}).ok);
  EXPECT_FALSE(fitCircle({{1, 1}, {5, 3}}).ok);
  EXPECT_FALSE(fitCircle({{1, 1}, {2, 1}, {3, 1}, {4, 1}}).ok);  // collinear
  EXPECT_FALSE(fitCircle({{2, 2}, {2, 2}, {2, 2}}).ok);
}

TEST(FitCircle, RunThroughSectorFifteenIntoZeroCountsWhole) {
  // An arc from -60 to +60 degrees: sectors 13, 14, 15, 0, 1, 2.
  const CircleFit fit = fitCircle(arc(0.0, 0.0, 10.0, -kPi / 3 + 0.01, kPi / 3, 0.02));
  ASSERT_TRUE(fit.ok);
  EXPECT_EQ(fit.sectorCoverage, 6);
  EXPECT_EQ(fit.longestRun, 6);
  EXPECT_NEAR(fit.largestGap, 2 * kPi - (2 * kPi / 3 - 0.01), 0.03);
}

CircleFit passingFit() {
  CircleFit fit;
  fit.ok = true;
  fit.radius = 12.0;
  fit.medianResidual = 0.01;
  fit.p90Residual = 0.02;
  fit.sectorCoverage = 16;
  fit.longestRun = 32;
  fit.largestGap = 0.2;
  return fit;
}

TEST(RingChecks, ComponentTestBoundaries) {
  struct Case {
    const char* name;
    void (*change)(CircleFit&, int&);
    const char* reason;
  };
  const Case cases[] = {
      {"passes", [](CircleFit&, int&) {}, ""},
      {"11 points", [](CircleFit&, int& n) { n = 11; }, "component_too_small"},
      {"12 points", [](CircleFit&, int& n) { n = 12; }, ""},
      {"no fit", [](CircleFit& f, int&) { f.ok = false; }, "component_fit_failed"},
      {"radius 7.99", [](CircleFit& f, int&) { f.radius = 7.99; }, "component_radius_too_small"},
      {"radius 8", [](CircleFit& f, int&) { f.radius = 8.0; }, ""},
      {"radius 24", [](CircleFit& f, int&) { f.radius = 24.0; }, ""},
      {"radius 24.01", [](CircleFit& f, int&) { f.radius = 24.01; }, "component_radius_too_large"},
      {"median 0.12", [](CircleFit& f, int&) { f.medianResidual = 0.12; }, ""},
      {"median 0.121", [](CircleFit& f, int&) { f.medianResidual = 0.121; },
       "component_median_residual"},
      {"p90 0.2", [](CircleFit& f, int&) { f.p90Residual = 0.2; }, ""},
      {"p90 0.201", [](CircleFit& f, int&) { f.p90Residual = 0.201; }, "component_p90_residual"},
      {"4 sectors", [](CircleFit& f, int&) { f.sectorCoverage = 4; }, "component_sector_coverage"},
      {"5 sectors", [](CircleFit& f, int&) { f.sectorCoverage = 5; }, ""},
      {"run 3", [](CircleFit& f, int&) { f.longestRun = 3; }, "component_continuous_sectors"},
      {"run 4", [](CircleFit& f, int&) { f.longestRun = 4; }, ""},
      {"gap is not a component test", [](CircleFit& f, int&) { f.largestGap = 3.0; }, ""},
      {"first failure wins",
       [](CircleFit& f, int&) {
         f.radius = 30;
         f.medianResidual = 1;
       },
       "component_radius_too_large"},
  };
  for (const Case& c : cases) {
    CircleFit fit = passingFit();
    int points = 60;
    c.change(fit, points);
    EXPECT_EQ(checkRingComponent(fit, points), c.reason) << c.name;
  }
}

TEST(RingChecks, CombinedTestBoundaries) {
  struct Case {
    const char* name;
    void (*change)(CircleFit&, int&);
    const char* reason;
  };
  const Case cases[] = {
      {"passes", [](CircleFit&, int&) {}, ""},
      {"47 points", [](CircleFit&, int& n) { n = 47; }, "combined_too_small"},
      {"48 points", [](CircleFit&, int& n) { n = 48; }, ""},
      {"no fit", [](CircleFit& f, int&) { f.ok = false; }, "combined_fit_failed"},
      {"radius 7.9", [](CircleFit& f, int&) { f.radius = 7.9; }, "combined_radius_too_small"},
      {"radius 24.1", [](CircleFit& f, int&) { f.radius = 24.1; }, "combined_radius_too_large"},
      {"median 0.08", [](CircleFit& f, int&) { f.medianResidual = 0.08; }, ""},
      {"median 0.081", [](CircleFit& f, int&) { f.medianResidual = 0.081; },
       "combined_median_residual"},
      {"p90 0.15", [](CircleFit& f, int&) { f.p90Residual = 0.15; }, ""},
      {"p90 0.151", [](CircleFit& f, int&) { f.p90Residual = 0.151; }, "combined_p90_residual"},
      {"13 sectors", [](CircleFit& f, int&) { f.sectorCoverage = 13; }, "combined_sector_coverage"},
      {"14 sectors", [](CircleFit& f, int&) { f.sectorCoverage = 14; }, ""},
      {"run 11", [](CircleFit& f, int&) { f.longestRun = 11; }, "combined_continuous_sectors"},
      {"run 12", [](CircleFit& f, int&) { f.longestRun = 12; }, ""},
      {"gap 1.1781", [](CircleFit& f, int&) { f.largestGap = 1.1781; }, ""},
      {"gap 1.1782", [](CircleFit& f, int&) { f.largestGap = 1.1782; }, "combined_angular_gap"},
  };
  for (const Case& c : cases) {
    CircleFit fit = passingFit();
    int points = 60;
    c.change(fit, points);
    EXPECT_EQ(checkCombinedRing(fit, points), c.reason) << c.name;
  }
}

TEST(RingChecks, GapOfOnePointTwoRadiansIsRefusedDespiteFourteenSectors) {
  // The gap runs from the middle of sector 1 over 1.2 rad: sectors 2 and 3 are empty.
  const double gapStart = 1.5 * 2 * kPi / 16;
  std::vector<RingPoint> points;
  for (double a = 0.0; a < 2 * kPi; a += 0.02) {
    if (a > gapStart && a < gapStart + 1.2) continue;
    points.push_back({30 + 12 * std::cos(a), 30 + 12 * std::sin(a)});
  }
  const CircleFit fit = fitCircle(points);
  ASSERT_TRUE(fit.ok);
  EXPECT_EQ(fit.sectorCoverage, 14);
  EXPECT_EQ(fit.longestRun, 14);
  EXPECT_GT(fit.largestGap, 1.2);
  EXPECT_EQ(checkCombinedRing(fit, static_cast<int>(points.size())), "combined_angular_gap");
}

CircleFit circleAt(double cx, double cy, double radius) {
  CircleFit fit = passingFit();
  fit.centreX = cx;
  fit.centreY = cy;
  fit.radius = radius;
  return fit;
}

TEST(RingClusters, JoinNearbyCirclesOfSimilarRadius) {
  using tallyrig::regions::clusterRingCandidates;
  using Clusters = std::vector<std::vector<int>>;
  // Centres 2 cells apart, radii 15 and 16 join; a third 3 cells from both does not.
  const double third = std::sqrt(8.0);
  EXPECT_EQ(clusterRingCandidates(
                {circleAt(50, 50, 15), circleAt(52, 50, 16), circleAt(51, 50 + third, 15.5)}),
            (Clusters{{0, 1}, {2}}));
  // Transitive: A-B and B-C within reach, A-C 4 cells apart.
  EXPECT_EQ(clusterRingCandidates(
                {circleAt(50, 50, 15), circleAt(54, 50, 15), circleAt(52, 50, 15)}),
            (Clusters{{0, 2, 1}}));
  // 2.5 is still within reach; a radius difference above 2.5 is not.
  EXPECT_EQ(clusterRingCandidates({circleAt(50, 50, 15), circleAt(52.5, 50, 17.5)}),
            (Clusters{{0, 1}}));
  EXPECT_EQ(clusterRingCandidates({circleAt(50, 50, 15), circleAt(50, 50, 17.6)}),
            (Clusters{{0}, {1}}));
}

// A 60 x 60 cell mask with the cells of a circle of radius 10 around (30, 30) set.
struct ProbeFixture {
  static constexpr int kCells = 60;
  std::vector<uint8_t> mask = std::vector<uint8_t>(kCells * kCells, 0);
  PointClassification current;
  CircleFit fit = circleAt(30, 30, 10);

  ProbeFixture() { current.active.assign(kCells * kCells, 0); }
  void band(double from, double to, double cx = 30.0) {
    for (int row = 0; row < kCells; ++row) {
      for (int column = 0; column < kCells; ++column) {
        const double d = std::hypot(column - cx, row - 30.0);
        if (d >= from && d <= to) mask[row * kCells + column] = 1;
      }
    }
  }
  tallyrig::regions::RingProbe probe() const {
    return tallyrig::regions::probeRing(fit, mask, current, kCells, kCells);
  }
};

TEST(RingProbe, CleanRingIsAccepted) {
  ProbeFixture f;
  f.band(9.4, 10.6);
  const auto probe = f.probe();
  EXPECT_TRUE(probe.accepted);
  EXPECT_EQ(probe.reason, "accepted");
  EXPECT_EQ(probe.ringHits, 32);
  EXPECT_EQ(probe.innerHits, 0);
  EXPECT_EQ(probe.outerHits, 0);
  EXPECT_EQ(probe.outOfBounds, 0);
}

TEST(RingProbe, ReasonsForRefusal) {
  {
    ProbeFixture f;
    f.band(0.0, 10.6);  // a filled disc
    EXPECT_EQ(f.probe().reason, "probe_inner_contrast");
  }
  {
    ProbeFixture f;
    f.band(9.4, 14.6);  // thick outwards
    const auto probe = f.probe();
    EXPECT_EQ(probe.innerHits, 0);
    EXPECT_EQ(probe.outerHits, 32);
    EXPECT_EQ(probe.reason, "probe_outer_contrast");
  }
  {
    ProbeFixture f;
    EXPECT_EQ(f.probe().reason, "probe_ring_coverage");
    EXPECT_FALSE(f.probe().accepted);
  }
  {
    ProbeFixture f;
    f.band(9.4, 10.6);
    f.fit.ok = false;
    EXPECT_EQ(f.probe().reason, "no_combined_fit");
    f.fit.ok = true;
    f.fit.largestGap = 1.2;
    EXPECT_EQ(f.probe().reason, "combined_angular_gap");
    EXPECT_EQ(f.probe().ringHits, 0);
  }
}

TEST(RingProbe, HalfRadiusCountsActivePoints) {
  ProbeFixture f;
  f.band(9.4, 10.6);
  f.current.active.assign(f.current.active.size(), 1);
  const auto probe = f.probe();
  EXPECT_EQ(probe.halfRadiusActiveHits, 32);
  EXPECT_TRUE(probe.accepted);  // recorded, not part of the decision
}

TEST(RingProbe, CellsOutsideTheGridNeverHit) {
  ProbeFixture f;
  f.fit.centreX = 3.0;  // most of the left half of the circle lies off the grid
  f.band(9.4, 10.6, 3.0);
  const auto probe = f.probe();
  EXPECT_GT(probe.outOfBounds, 0);
  EXPECT_LE(probe.ringHits, 32 - 10);
  EXPECT_FALSE(probe.accepted);
}

// Ring timers drawn on a 1920 x 1080 table and run through the ring stage.
struct RingTable {
  SyntheticFrame frame{1920, 1080, tallyrig::testing::kTableGreen};
  tallyrig::regions::SampleGrid grid = tallyrig::regions::buildSampleGrid(1920, 1080, 378,
                                                                                4 * 1920);
  tallyrig::config::PreprocessSettings settings;
  std::vector<tallyrig::ColorRule> ringRules;
  PointClassification previous;
  PointClassification current;
  tallyrig::regions::RingScratch scratch;
  tallyrig::regions::RingFitState state;
  double cellW = 1920.0 / 378;

  RingTable() {
    tallyrig::ColorRule orange;
    orange.id = "timer_orange";
    orange.r_min = 200, orange.r_max = 255, orange.g_min = 100, orange.g_max = 180;
    orange.b_min = 0, orange.b_max = 60;
    ringRules = {orange};
  }
  // A ring of radiusCells cells, about 1.6 cells thick.
  void ring(double cxPx, double cyPx, double radiusCells, double gapStart = 0,
            double gapLength = 0) {
    const double r = radiusCells * cellW;
    frame.drawRing(cxPx, cyPx, r - 0.8 * cellW, r + 0.8 * cellW, tallyrig::testing::kTimerOrange,
                   gapStart, gapLength);
  }
  tallyrig::regions::RingFitResult run() {
    tallyrig::regions::classifySamplePoints(grid, frame.pixels(), settings, {}, {}, false,
                                               0.066, previous, current);
    tallyrig::regions::collectRingComponents(grid, current, settings, ringRules, 1920, 1080,
                                                scratch);
    return tallyrig::regions::fitGlobalRings(state, scratch.components, scratch.componentNames,
                                                scratch.ringMask, current, grid.columns,
                                                grid.rows, 1920, 1080);
  }
};

TEST(GlobalRings, CleanTimerIsAcceptedWithItsBox) {
  RingTable t;
  t.ring(600, 500, 10);
  const auto result = t.run();
  ASSERT_EQ(result.matches.size(), 1u);
  const auto& match = result.matches[0];
  EXPECT_EQ(match.id, "global-ring-1");
  EXPECT_EQ(match.ruleId, "timer_orange");
  EXPECT_EQ(match.ringHits, 32);
  EXPECT_EQ(match.ringSamples, 32);
  EXPECT_DOUBLE_EQ(match.ringHitFraction, 1.0);
  EXPECT_EQ(match.sectorCoverage, 16);
  // K = radius + 5 cells around the centre, about 15 cells = 76 px.
  EXPECT_NEAR(match.box.x, 600 - 15 * t.cellW, 2 * t.cellW);
  EXPECT_NEAR(match.box.width, 30 * t.cellW, 2 * t.cellW);
  ASSERT_EQ(result.namedRects.size(), 1u);
  EXPECT_EQ(result.namedRects[0].name, "global-ring-1");
  EXPECT_EQ(result.namedRects[0].box.x, match.box.x);
  EXPECT_EQ(result.namedRects[0].box.width, match.box.width);
}

TEST(GlobalRings, RingNumbersCountAcrossFramesUntilReset) {
  RingTable t;
  t.ring(600, 500, 10);
  for (const char* expected : {"global-ring-1", "global-ring-2", "global-ring-3"}) {
    const auto result = t.run();
    ASSERT_EQ(result.matches.size(), 1u);
    EXPECT_EQ(result.matches[0].id, expected);
  }
  t.state.reset();
  EXPECT_EQ(t.run().matches.at(0).id, "global-ring-1");
}

TEST(GlobalRings, ThreeTimersGiveThreeRingsInGridOrder) {
  RingTable t;
  t.ring(1500, 200, 12);
  t.ring(300, 600, 9);
  t.ring(1000, 900, 15);
  const auto result = t.run();
  ASSERT_EQ(result.matches.size(), 3u);
  EXPECT_LT(result.matches[0].box.y, result.matches[1].box.y);
  EXPECT_LT(result.matches[1].box.y, result.matches[2].box.y);
}

TEST(GlobalRings, RingWithAGapOfOnePointTwoRadiansIsRefused) {
  RingTable t;
  t.ring(600, 500, 12, 1.0, 1.2);
  EXPECT_TRUE(t.run().matches.empty());
  RingTable closed;
  closed.ring(600, 500, 12, 1.0, 0.4);
  EXPECT_EQ(closed.run().matches.size(), 1u);
}

TEST(GlobalRings, TwoArcsOfOneRingJoin) {
  RingTable t;
  // Arcs over [0.3, pi] and [pi + 0.3, 2 pi]: two components, one ring.
  t.ring(900, 500, 14, kPi, kPi + 0.3);
  t.ring(900, 500, 14, 0.0, kPi + 0.3);
  const auto result = t.run();
  EXPECT_GE(t.scratch.components.size(), 2u);
  ASSERT_EQ(result.matches.size(), 1u);
  EXPECT_GT(result.matches[0].ringHits, 25);
}

TEST(GlobalRings, ArcsOfDifferentCirclesDoNotJoin) {
  RingTable t;
  // Two half rings whose centres lie 6 cells apart: neither covers enough alone.
  t.ring(900, 500, 12, kPi, kPi);
  t.ring(900 + 6 * t.cellW, 500, 12, 0.0, kPi);
  EXPECT_TRUE(t.run().matches.empty());
}

TEST(GlobalRings, BoxIsClampedAtTheFrameEdge) {
  RingTable t;
  t.ring(12 * t.cellW, 500, 10);  // K = 15 cells reaches past the left edge
  const auto result = t.run();
  ASSERT_EQ(result.matches.size(), 1u);
  EXPECT_EQ(result.matches[0].box.x, 0);
  EXPECT_GT(result.matches[0].box.width, 0);
}

TEST(GlobalRings, ExcludedPointsAreNoRingPoints) {
  RingTable t;
  t.ring(600, 500, 10);
  t.settings.excludedRects = {{500, 400, 200, 200}};
  EXPECT_TRUE(t.run().matches.empty());
  EXPECT_TRUE(t.scratch.components.empty());
}

}  // namespace
