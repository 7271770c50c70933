/*
 * Checks how cards found on a packed canvas are carried back to the frame, and how overlapping
 * cards are then thinned out. The mapping tests build a plan from hand-placed tiles, state cards
 * in canvas pixels and run mapPacked, whose boxes come back as fractions of the frame; expectBox
 * turns them into frame pixels for comparison. The suppression tests call
 * suppressDuplicateDetections directly with boxes in arbitrary units. The dropped count is an
 * accumulator handed in by pointer, so a test that wants a figure for one call must start it at
 * zero.
 */
#include <gtest/gtest.h>

#include "support/plan_tile.h"

#include <cmath>
#include <limits>
#include <vector>

#include "recognition/postprocess/postprocess_duplicates.h"
#include "recognition/postprocess/postprocess_map_packed.h"

namespace {
using tallyrig::postprocess::CardDetection;
using tallyrig::postprocess::mapPacked;
using tallyrig::postprocess::suppressDuplicateDetections;
using tallyrig::planning::DetectorInputPlan;
using tallyrig::planning::PlanTile;

using tallyrig::test::planTile;

// The order of the tiles matters: when two tiles overlap a card equally, the earlier one wins.
DetectorInputPlan plan(int canvas, std::vector<PlanTile> tiles) {
  DetectorInputPlan p;
  p.layout.canvasSize = canvas;
  p.layout.tiles = std::move(tiles);
  return p;
}

// A card given in canvas pixels of a canvas of `side`.
CardDetection card(float x1, float y1, float x2, float y2, float side, float confidence = 0.9f,
                   const char* label = "R5") {
  CardDetection d;
  d.label = label;
  d.confidence = confidence;
  // Detections hold the top-left corner and size as fractions of the canvas side, so `side` has to
  // equal the plan's canvas size for the pixel numbers to hold. Pixel 18 on a canvas of 256
  // becomes 0.0703.
  d.x = x1 / side;
  d.y = y1 / side;
  // The size is the plain difference of the corners, so swapped corners give a negative size. The
  // "negative size" case relies on this.
  d.w = (x2 - x1) / side;
  d.h = (y2 - y1) / side;
  d.classId = 4;
  return d;
}

struct FrameBox {
  float x1, y1, x2, y2;
};

// The mapped card in frame pixels.
FrameBox inFrame(const CardDetection& d, float width, float height) {
  return {d.x * width, d.y * height, (d.x + d.w) * width, (d.y + d.h) * height};
}

void expectBox(const CardDetection& d, FrameBox expected, float width, float height, const char* what) {
  const FrameBox got = inFrame(d, width, height);
  // The tolerance is a thousandth of a frame pixel: enough for float rounding in the fractions,
  // far too little to hide a shift by one pixel.
  EXPECT_NEAR(got.x1, expected.x1, 1e-3) << what;
  EXPECT_NEAR(got.y1, expected.y1, 1e-3) << what;
  EXPECT_NEAR(got.x2, expected.x2, 1e-3) << what;
  EXPECT_NEAR(got.y2, expected.y2, 1e-3) << what;
}

// In the half-scale case the card starts 126 - 116 = 10 canvas pixels into tile 1. Each canvas
// pixel there stands for 200 / 100 = 2 source pixels, so its left edge is 400 + 20 = 420 and its
// right edge 400 + 60 = 460.
TEST(MapPacked, MapsThroughTheTileWithTheLargestOverlap) {
  // Two tiles side by side; tile 0 is drawn at scale 1, tile 1 at scale 0.5.
  const auto p = plan(256, {planTile(100, 100, 200, 200, 8, 8, 108, 108, "region-a", "track-a", "play"),
                            planTile(400, 300, 600, 500, 116, 8, 216, 108, "region-b", "track-b", "hand")});
  struct Case {
    const char* what;
    CardDetection in;
    FrameBox expected;
    const char* regionId;
  };
  // For "overlaps tile 1 more", tile 0 holds x 100..108, or 8 x 20 = 160 px, and tile 1 holds
  // 116..150, or 34 x 20 = 680 px. Only the winning tile's share is mapped, so the left edge lands
  // on 400, the source edge of tile 1, and not beyond it.
  const Case cases[] = {
      {"inside tile 0", card(18, 28, 48, 68, 256), {110, 120, 140, 160}, "region-a"},
      {"inside tile 1 at half scale", card(126, 18, 146, 58, 256), {420, 320, 460, 400}, "region-b"},
      {"overlaps tile 1 more", card(100, 20, 150, 40, 256), {400, 324, 468, 364}, "region-b"},
      {"overlaps tile 0 more", card(60, 20, 120, 40, 256), {152, 112, 200, 132}, "region-a"},
      // Sticks out of tile 0 at the top and left: only the part inside is mapped.
      {"cut to the tile", card(0, 0, 28, 28, 256), {100, 100, 120, 120}, "region-a"},
      // Overlaps both tiles by 4 x 20 px: the first tile wins the tie.
      {"tie goes to the first tile", card(104, 20, 120, 40, 256), {196, 112, 200, 132}, "region-a"},
  };
  for (const auto& c : cases) {
    uint64_t dropped = 0;
    const auto out = mapPacked({c.in}, p, 800, 600, &dropped);
    ASSERT_EQ(out.size(), 1u) << c.what;
    EXPECT_EQ(dropped, 0u) << c.what;
    expectBox(out[0], c.expected, 800, 600, c.what);
    EXPECT_EQ(out[0].source_region_id, c.regionId) << c.what;
    EXPECT_EQ(out[0].label, "R5");
    EXPECT_EQ(out[0].classId, 4);
  }
  // The drop counter is optional: a null pointer must be accepted.
  const auto out = mapPacked({card(126, 18, 146, 58, 256)}, p, 800, 600, nullptr);
  EXPECT_EQ(out[0].track_id, "track-b");
  EXPECT_EQ(out[0].source_area_type, "hand");
}

TEST(MapPacked, DropsWhatNoTileHolds) {
  const auto p = plan(256, {planTile(100, 100, 200, 200, 8, 8, 108, 108)});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Both broken cards start as a box that lies fully inside the tile, so the one non-finite field
  // is the sole reason for the drop.
  CardDetection nonFinite = card(10, 10, 20, 20, 256);
  nonFinite.x = nan;
  CardDetection infinite = card(10, 10, 20, 20, 256);
  infinite.w = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    CardDetection in;
  };
  // An overlap needs a positive area. A card starting at x 108 meets a tile ending at 108 with
  // width 0, and a card of no size has no area even in the middle of the tile. The far-outside
  // case has coordinates well beyond the range of int, where converting a float to int is
  // undefined.
  const Case cases[] = {
      {"only on the canvas margin", card(0, 0, 8, 8, 256)},
      {"in the empty part of the canvas", card(200, 200, 260, 260, 256)},
      {"touching the tile edge only", card(108, 8, 140, 40, 256)},
      {"zero size inside the tile", card(50, 50, 50, 50, 256)},
      {"negative size", card(60, 60, 40, 40, 256)},
      {"non-finite x", nonFinite},
      {"infinite width", infinite},
      {"far outside", card(-1e30f, -1e30f, -1e29f, -1e29f, 256)},
  };
  for (const auto& c : cases) {
    uint64_t dropped = 0;
    EXPECT_TRUE(mapPacked({c.in}, p, 800, 600, &dropped).empty()) << c.what;
    EXPECT_EQ(dropped, 1u) << c.what;
  }
}

TEST(MapPacked, UnusableFrameSizeOrPlanDropsEverything) {
  const auto p = plan(256, {planTile(100, 100, 200, 200, 8, 8, 108, 108)});
  const std::vector<CardDetection> cards = {card(18, 28, 48, 68, 256), card(20, 30, 40, 60, 256)};
  struct Case {
    int width, height;
  };
  // Results are fractions of the frame, so a side of zero or less leaves nothing to divide by.
  // Both cards must then be counted as dropped instead of vanishing silently.
  for (const Case c : {Case{0, 600}, Case{800, 0}, Case{-1, -1}}) {
    uint64_t dropped = 0;
    EXPECT_TRUE(mapPacked(cards, p, c.width, c.height, &dropped).empty());
    EXPECT_EQ(dropped, 2u);
  }
  uint64_t dropped = 0;
  EXPECT_TRUE(mapPacked(cards, plan(256, {}), 800, 600, &dropped).empty());
  EXPECT_EQ(dropped, 2u);
  // The counter is deliberately not reset here. With no cards to drop it has to stay at 2, which
  // shows that mapPacked adds to it and does not overwrite it.
  EXPECT_TRUE(mapPacked({}, p, 800, 600, &dropped).empty());
  EXPECT_EQ(dropped, 2u);
}

TEST(MapPacked, DegenerateTilesNeverDivideByZero) {
  // Tiles with an empty packed side can never win (their overlap is empty); a tile with
  // an empty source maps everything onto its source corner.
  const auto p = plan(256, {planTile(100, 100, 200, 200, 8, 8, 8, 108),  // packed width 0
                            planTile(100, 100, 200, 200, 8, 8, 108, 8),  // packed height 0
                            planTile(300, 300, 300, 300, 120, 8, 220, 108)});  // source empty
  // The first card spans 0..60 and would lie over the two flat tiles, but the overlap with each
  // has area 0, and the third tile starts only at x 120, so it is dropped. The second card lies
  // inside the third tile and collapses to the point 300, 300.
  uint64_t dropped = 0;
  const auto out = mapPacked({card(0, 0, 60, 60, 256), card(130, 20, 160, 60, 256)}, p, 800, 600, &dropped);
  EXPECT_EQ(dropped, 1u);
  ASSERT_EQ(out.size(), 1u);
  expectBox(out[0], {300, 300, 300, 300}, 800, 600, "empty source");

  // A canvas side below 2 counts as 1.
  const auto tiny = plan(0, {planTile(0, 0, 800, 600, 0, 0, 1, 1)});
  // With the side taken as 1, the card covers the whole 1 x 1 packed tile and therefore maps to
  // the full 800 x 600 source.
  const auto whole = mapPacked({card(0, 0, 1, 1, 1)}, tiny, 800, 600, nullptr);
  ASSERT_EQ(whole.size(), 1u);
  expectBox(whole[0], {0, 0, 800, 600}, 800, 600, "one-pixel canvas");
}

TEST(MapPacked, TileTextsBecomeOptionalFields) {
  struct Case {
    const char* regionId;
    const char* trackId;
    const char* areaType;
    bool hasRegion, hasTrack, hasArea;
  };
  // The texts are not treated alike: a region id made only of blanks gives no value, while a track
  // id or area type is left out only when it is empty, so a single blank is kept.
  const Case cases[] = {{"region-1", "track-1", "play", true, true, true},
                        {" \t ", "", "", false, false, false},
                        {"", " ", " ", false, true, true}};
  for (const auto& c : cases) {
    const auto p = plan(256, {planTile(0, 0, 100, 100, 8, 8, 108, 108, c.regionId, c.trackId, c.areaType)});
    CardDetection in = card(20, 20, 40, 40, 256);
    // Old values on the incoming card must be replaced, and cleared when the tile has no text.
    // Without them the cases expecting no value could not tell clearing from leaving alone.
    in.source_region_id = "stale";
    in.track_id = "stale";
    const auto out = mapPacked({in}, p, 800, 600, nullptr);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].source_region_id.has_value(), c.hasRegion) << c.regionId;
    EXPECT_EQ(out[0].track_id.has_value(), c.hasTrack) << c.trackId;
    EXPECT_EQ(out[0].source_area_type.has_value(), c.hasArea) << c.areaType;
  }
}

TEST(MapPacked, OverlappingTilesGiveOneCard) {
  // One region split into two parts that share 96 source pixels; the same card seen
  // in both parts maps to nearly the same frame box and only the more confident stays.
  const auto p = plan(640, {planTile(0, 0, 500, 200, 8, 8, 508, 208, "r", "t", "hand"),
                            planTile(404, 0, 1000, 200, 8, 216, 604, 416, "r", "t", "hand")});
  // The first card maps to 412..482 x 12..112 and the second to 420..490 x 20..120. They share 62
  // x 92 = 5704 of a union of 8296, an IoU of about 0.69. The labels differ, so the survivor's
  // label also shows which card won.
  const std::vector<CardDetection> cards = {card(420, 20, 490, 120, 640, 0.7f),
                                            card(24, 236, 94, 336, 640, 0.8f, "B5")};
  const auto out = mapPacked(cards, p, 1000, 200, nullptr);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].label, "B5");
  EXPECT_FLOAT_EQ(out[0].confidence, 0.8f);
}

CardDetection frameCard(float x, float y, float w, float h, float confidence, const char* label = "R5") {
  CardDetection d;
  d.label = label;
  d.confidence = confidence;
  d.x = x;
  d.y = y;
  d.w = w;
  d.h = h;
  return d;
}

TEST(SuppressDuplicateDetections, IouAndContainment) {
  struct Case {
    const char* what;
    CardDetection weaker;
    bool kept;
    // Cases that give no stronger box are measured against this 10 x 10 one at the origin.
    CardDetection stronger = frameCard(0, 0, 10, 10, 0.9f);
  };
  // For "70% inside", 7 x 3 = 21 of the weaker box's 30 units are covered, while the IoU is only
  // 21 / 109 = 0.19, so containment alone removes it. The box of zero size has no area to take a
  // share of and must be kept.
  const Case cases[] = {
      // Shift by 3.8: intersection 62, union 138, IoU 0.449, 62% inside.
      {"IoU just below 0.45", frameCard(3.8f, 0, 10, 10, 0.5f), true},
      {"IoU above 0.45", frameCard(3.0f, 0, 10, 10, 0.5f), false},
      // The 3 x 3 kept box inside the 4 x 5 one: IoU 9 / 20, and only 45% of the weaker inside.
      {"IoU 0.45 exactly", frameCard(0, 0, 4, 5, 0.5f), false, frameCard(0, 0, 3, 3, 0.9f)},
      {"IoU 0.40", frameCard(0, 0, 4, 5.625f, 0.5f), true, frameCard(0, 0, 3, 3, 0.9f)},
      {"70% inside a kept box", frameCard(-3.0f, 0, 10, 3.0f, 0.5f), false},
      {"69% inside", frameCard(-3.1f, 0, 10, 3.0f, 0.5f), true},
      {"different label suppressed too", frameCard(1, 1, 10, 10, 0.5f, "BK"), false},
      {"apart", frameCard(20, 20, 10, 10, 0.5f), true},
      {"zero size inside", frameCard(5, 5, 0, 0, 0.5f), true},
  };
  for (const auto& c : cases) {
    // Both limits are inclusive: reaching 0.45 IoU or 0.7 containment is enough to suppress. The
    // weaker card goes in first, so finding 0.9 at the front also proves the sorting.
    const auto out = suppressDuplicateDetections({c.weaker, c.stronger}, 0.45f, 0.7f);
    ASSERT_GE(out.size(), 1u) << c.what;
    EXPECT_FLOAT_EQ(out[0].confidence, 0.9f) << c.what;
    EXPECT_EQ(out.size(), c.kept ? 2u : 1u) << c.what;
  }
}

TEST(SuppressDuplicateDetections, OrderedByConfidenceWithStableTies) {
  // The boxes are 10 apart and 1 wide, so nothing is suppressed and only the order is tested. A
  // and C tie at 0.5 and keep their input order. NaN needs a fixed place at the end, because
  // comparing it with a plain less-than breaks the strict weak ordering that standard sorting
  // requires.
  const std::vector<CardDetection> in = {
      frameCard(0, 0, 1, 1, 0.5f, "A"), frameCard(10, 0, 1, 1, 0.9f, "B"),
      frameCard(20, 0, 1, 1, 0.5f, "C"), frameCard(30, 0, 1, 1, std::nanf(""), "D"),
      frameCard(40, 0, 1, 1, 0.7f, "E")};
  const auto out = suppressDuplicateDetections(in, 0.45f, 0.7f);
  ASSERT_EQ(out.size(), 5u);
  const char* order[] = {"B", "E", "A", "C", "D"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(out[i].label, order[i]) << i;
  EXPECT_TRUE(suppressDuplicateDetections({}, 0.45f, 0.7f).empty());
}

}  // namespace
