/*
 * Checks two layers of the packer with exact pixel results. packShelfLayout places candidates at
 * given scales on shelves, left to right and top to bottom, and keeps the order with the lowest
 * score. packRegions searches for the scale, between a minimum and a cap, and returns a layout or
 * ok = false. Small helpers build candidates from corners or sizes and read tiles back as
 * rectangles, whose right and bottom edges are exclusive.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "recognition/planning/region_packing.h"

namespace {
using tallyrig::planning::DetectorInputRegion;
using tallyrig::planning::PackCandidate;
using tallyrig::planning::packRegions;
using tallyrig::planning::packShelfLayout;
using tallyrig::planning::PlanTile;
using tallyrig::planning::ShelfLayout;

struct Rect {
  int x1, y1, x2, y2;
  bool operator==(const Rect&) const = default;
};

Rect packedOf(const PlanTile& t) { return {t.packedX1, t.packedY1, t.packedX2, t.packedY2}; }

// Only the pointer is stored, so the region must outlive the candidate. Packing works without one,
// as the tests that check geometry alone show.
PackCandidate candidate(int x1, int y1, int x2, int y2, const DetectorInputRegion* region = nullptr) {
  PackCandidate c;
  c.region = region;
  c.x1 = x1;
  c.y1 = y1;
  c.x2 = x2;
  c.y2 = y2;
  return c;
}

// Lays the sources side by side from x = 0: {40, 30} and {20, 20} become x 0..40 and 40..60.
std::vector<PackCandidate> sized(const std::vector<std::pair<int, int>>& sizes) {
  std::vector<PackCandidate> out;
  int x = 0;
  for (auto [w, h] : sizes) {
    out.push_back(candidate(x, 0, x + w, h));
    x += w;
  }
  return out;
}

TEST(PackRegions, ThreeWideRegionsFillTwoShelvesOnTheLargeCanvas) {
  DetectorInputRegion region{"region-1", 0, 0, 0, 0, "normal_active_region", "play", "track-1", "active", ""};
  std::vector<PackCandidate> candidates = {candidate(0, 0, 300, 100, &region),
                                           candidate(400, 0, 700, 100, &region),
                                           candidate(0, 200, 300, 300, &region)};
  // Inside the margins 624 px are free. Two tiles take 300 + 8 + 300 = 608; a third does not fit
  // beside them and opens a shelf at y = 8 + 100 + 8 = 116.
  const auto result = packRegions(candidates, 640, 1.0, false, "original", 8, 8, 1.0);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.layout.canvasSize, 640);
  EXPECT_EQ(result.layout.reason, "original");
  EXPECT_DOUBLE_EQ(result.layout.scale, 1.0);
  ASSERT_EQ(result.layout.tiles.size(), 3u);
  const Rect expected[] = {{8, 8, 308, 108}, {316, 8, 616, 108}, {8, 116, 308, 216}};
  for (int i = 0; i < 3; ++i) {
    const PlanTile& t = result.layout.tiles[i];
    EXPECT_EQ(packedOf(t), expected[i]) << i;
    // Equal sizes keep candidate order, so tile i comes from candidate i.
    EXPECT_EQ(t.srcX1, candidates[i].x1) << i;
    EXPECT_EQ(t.srcY1, candidates[i].y1) << i;
    EXPECT_EQ(t.regionId, "region-1");
    EXPECT_EQ(t.trackId, "track-1");
    EXPECT_EQ(t.areaType, "play");
  }
}

TEST(PackRegions, CandidateWiderThanTheCanvasNeedsDownscaling) {
  const std::vector<PackCandidate> candidates = {candidate(10, 10, 710, 110)};
  struct Case {
    int canvas;
    bool allowDownscale;
    bool ok;
  };
  const Case cases[] = {{320, false, false}, {640, false, false}, {640, true, true}};
  for (const auto& c : cases) {
    const auto result = packRegions(candidates, c.canvas, 1.0, c.allowDownscale, "r", 8, 8, 1.0);
    EXPECT_EQ(result.ok, c.ok) << c.canvas << " " << c.allowDownscale;
    if (!result.ok) {
      // A refusal hands back a default layout, so a caller never sees tiles from a half-finished
      // attempt.
      EXPECT_EQ(result.layout.canvasSize, 0);
      EXPECT_TRUE(result.layout.tiles.empty());
      EXPECT_DOUBLE_EQ(result.layout.scale, 1.0);
      EXPECT_EQ(result.layout.reason, "");
      continue;
    }
    ASSERT_EQ(result.layout.tiles.size(), 1u);
    const PlanTile& t = result.layout.tiles[0];
    EXPECT_DOUBLE_EQ(t.scale, 624.0 / 700.0);
    EXPECT_DOUBLE_EQ(result.layout.scale, 624.0 / 700.0);
    EXPECT_EQ(packedOf(t), (Rect{8, 8, 632, 8 + 90}));  // ceil(100 x 624 / 700) = 90
  }
}

TEST(PackRegions, RefusesWhatCannotFit) {
  struct Case {
    const char* what;
    std::vector<PackCandidate> candidates;
    int canvas;
    int margin;
    double maxRoiUpscale;
  };
  // A margin of 160 leaves 320 - 2 x 160 = 0 px. At the 0.25 floor 2500 px needs 625, one more
  // than the 624 free on a 640 canvas.
  const Case cases[] = {
      {"margin of half the canvas", {candidate(0, 0, 10, 10)}, 320, 160, 1.0},
      {"margin over half the canvas", {candidate(0, 0, 10, 10)}, 640, 400, 1.0},
      {"longer side over 2496 px", {candidate(0, 0, 2500, 10)}, 640, 8, 1.0},
      {"upscale cap below the 0.25 floor", {candidate(0, 0, 10, 10)}, 640, 8, 0.2},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(packRegions(c.candidates, c.canvas, 0.25, true, "r", c.margin, 8, c.maxRoiUpscale).ok)
        << c.what;
  }
  EXPECT_FALSE(packRegions({candidate(0, 0, 10, 10)}, 640, std::nan(""), false, "r", 8, 8, 1.0).ok);
  // 2496 x 0.25 = 624 still fits exactly.
  EXPECT_TRUE(packRegions({candidate(0, 0, 2496, 10)}, 640, 0.25, true, "r", 8, 8, 1.0).ok);
}

TEST(PackRegions, ScalesNeverExceedTheSourceSize) {
  // Small regions could be blown up to fill the canvas; the cap keeps them at 1.
  const auto result = packRegions(sized({{40, 30}, {20, 20}}), 320, 0.5, false, "r", 8, 8, 3.0);
  ASSERT_TRUE(result.ok);
  for (const PlanTile& t : result.layout.tiles) {
    EXPECT_DOUBLE_EQ(t.scale, 1.0);
    EXPECT_EQ(t.packedX2 - t.packedX1, t.srcX2 - t.srcX1);
  }
}

TEST(PackRegions, BisectionFindsTheLargestScaleThatFits) {
  // Two 400 x 300 regions side by side need scale <= (304 - 8) / 800 on the 320 canvas
  // or stack at <= (304 - 8) / 600; the packer must end close below the better bound.
  const auto result = packRegions(sized({{400, 300}, {400, 300}}), 320, 0.1, false, "r", 8, 8, 1.0);
  ASSERT_TRUE(result.ok);
  ASSERT_EQ(result.layout.tiles.size(), 2u);
  // Stacked, each tile may be (304 - 8) / 2 = 148 px high, a scale of 148/300 = 0.4933; side by
  // side gives only 0.37. A bisection ends close to the limit, not on it, so the lower bound
  // leaves 0.01 of room while the upper one allows only rounding error.
  EXPECT_GT(result.layout.scale, 296.0 / 600.0 - 0.01);
  EXPECT_LE(result.layout.scale, 296.0 / 600.0 + 1e-9);
  for (const PlanTile& t : result.layout.tiles) {
    EXPECT_GE(t.packedX1, 8);
    EXPECT_LE(t.packedX2, 312);
    EXPECT_GE(t.packedY1, 8);
    EXPECT_LE(t.packedY2, 312);
  }
}

TEST(PackRegions, ZeroSizedCandidateStillTakesOnePixel) {
  const auto result = packRegions({candidate(50, 50, 50, 80)}, 320, 1.0, false, "r", 8, 8, 1.0);
  ASSERT_TRUE(result.ok);
  ASSERT_EQ(result.layout.tiles.size(), 1u);
  // 0 x 30 is packed as 1 x 30. The source span stays empty, and composePackedCanvas skips such a
  // tile when drawing.
  EXPECT_EQ(packedOf(result.layout.tiles[0]), (Rect{8, 8, 9, 38}));
  EXPECT_EQ(result.layout.tiles[0].srcX2 - result.layout.tiles[0].srcX1, 0);
}

TEST(PackShelfLayout, KeepsTheOrderWithTheSmallestScore) {
  // By area the 70 x 40 piece goes first and the 90 x 10 strip needs a second shelf
  // that ends at 50 with width 100; by longer side the strip goes first and the lowest
  // shelf ends at 50 with width 90, which scores lower.
  const auto candidates = sized({{10, 10}, {90, 10}, {70, 40}});
  ShelfLayout layout;
  ASSERT_TRUE(packShelfLayout(candidates, {1.0, 1.0, 1.0}, 1.0, 0.0, 100, 0, 0, layout));
  ASSERT_EQ(layout.tiles.size(), 3u);
  EXPECT_EQ(packedOf(layout.tiles[0]), (Rect{0, 0, 90, 10}));
  EXPECT_EQ(packedOf(layout.tiles[1]), (Rect{0, 10, 70, 50}));
  EXPECT_EQ(packedOf(layout.tiles[2]), (Rect{70, 10, 80, 20}));
  // The score is the used height times the canvas side plus the used width, so height decides
  // first and width breaks ties: 5090 here against 50 x 100 + 100 = 5100 for the order by area.
  EXPECT_EQ(layout.score, 50 * 100 + 90);
  EXPECT_TRUE(layout.valid);
  EXPECT_DOUBLE_EQ(layout.fillRatio, (100.0 + 900.0 + 2800.0) / 10000.0);
}

TEST(PackShelfLayout, TriesTheOtherOrdersWhenTheFirstFails) {
  const auto candidates = sized({{80, 20}, {10, 50}, {70, 60}});
  ShelfLayout layout;
  // By area 70 x 60 comes first, 80 x 20 goes below it to y = 80, and 10 x 50 then runs past 100.
  // By longer side the shelves are 20 and 60 high, with the narrow piece beside the 70 x 60 one,
  // so height and width are both 80.
  ASSERT_TRUE(packShelfLayout(candidates, {1.0, 1.0, 1.0}, 1.0, 0.0, 100, 0, 0, layout));
  EXPECT_EQ(layout.score, 80 * 100 + 80);
  ASSERT_EQ(layout.tiles.size(), 3u);
  EXPECT_EQ(packedOf(layout.tiles[0]), (Rect{0, 0, 80, 20}));
}

TEST(PackShelfLayout, FailureLeavesTheOutputAlone) {
  ShelfLayout layout;
  // A marker value that would be lost if a failing call wrote to its output.
  layout.score = 12345;
  EXPECT_FALSE(packShelfLayout(sized({{200, 10}}), {1.0}, 1.0, 0.0, 100, 0, 0, layout));
  EXPECT_EQ(layout.score, 12345);
  // One scale per candidate is required.
  EXPECT_FALSE(packShelfLayout(sized({{10, 10}}), {}, 1.0, 0.0, 100, 0, 0, layout));
  EXPECT_EQ(layout.score, 12345);
}

TEST(PackShelfLayout, BlendMovesEachCandidateFromTheFloorToItsLargestScale) {
  const auto candidates = sized({{100, 100}});
  struct Case {
    double blend;
    int side;
  };
  // The scale is floor + blend x (largest - floor), with blend held to 0..1. Blend 0.5 gives 0.25
  // + 0.5 x (0.75 - 0.25) = 0.5, so 50 px; 7.0 acts as 1 and gives 75.
  const Case cases[] = {{-1.0, 25}, {0.0, 25}, {0.5, 50}, {1.0, 75}, {7.0, 75}};
  for (const auto& c : cases) {
    ShelfLayout layout;
    ASSERT_TRUE(packShelfLayout(candidates, {0.75}, 0.25, c.blend, 640, 8, 8, layout));
    EXPECT_EQ(layout.tiles[0].packedX2 - layout.tiles[0].packedX1, c.side) << c.blend;
  }
}

}  // namespace
