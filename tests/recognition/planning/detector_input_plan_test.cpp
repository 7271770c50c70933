/*
 * Checks, on hand-worked cases, how regions of a frame become tiles on a square detector canvas,
 * and when the whole frame is used instead. Each planning test takes its options from
 * pipelineOptions, changes those under test, and passes regions in frame pixels to
 * planDetectorInput. In the resulting plan, mode and routeName tell which route was taken, while
 * layout holds the canvas size, scale, reason and tiles. Regions are clipped to the frame, padded
 * by 20 px unless a test sets another value, split if very wide and then packed, so the expected
 * numbers follow from those steps in that order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "recognition/planning/detector_input_plan.h"

namespace {
using tallyrig::planning::DetectorInputOptions;
using tallyrig::planning::DetectorInputPlan;
using tallyrig::planning::DetectorInputRegion;
using tallyrig::planning::fullFrameShape;
using tallyrig::planning::planDetectorInput;
using tallyrig::planning::PlanTile;

// The options the frame pipeline plans with, on a plan with target size 640 and no upscale.
DetectorInputOptions pipelineOptions(int frameWidth, int frameHeight, bool split = true) {
  return tallyrig::planning::pipelineDetectorInputOptions(640, 1.0, split, frameWidth, frameHeight);
}

// The defaults describe a region that does not count as a hand; the split tests override the probe
// or the area type. The track id is built from the id, so region "b" must come back as "track-b".
DetectorInputRegion region(const std::string& id, int x1, int y1, int x2, int y2,
                           const std::string& probe = "normal_active_region",
                           const std::string& areaType = "") {
  DetectorInputRegion r;
  r.regionId = id;
  r.x1 = x1;
  r.y1 = y1;
  r.x2 = x2;
  r.y2 = y2;
  r.sourceProbe = probe;
  r.areaType = areaType;
  r.trackId = "track-" + id;
  r.recordState = "active";
  return r;
}

// Source spans of the tiles, left to right (packing may reorder the tiles).
std::vector<std::pair<int, int>> sourceSpans(const DetectorInputPlan& plan) {
  std::vector<std::pair<int, int>> spans;
  for (const PlanTile& t : plan.layout.tiles) spans.emplace_back(t.srcX1, t.srcX2);
  std::sort(spans.begin(), spans.end());
  return spans;
}

// The scale is the tightest of three limits: longer side against 1280, shorter side against
// canvasHeight, and 1. For 1920 x 1080 that is min(1280/1920, 640/1080, 1) = 0.593, and 1080 x
// 1920 gives the same because sides are taken by length, not orientation.
TEST(FullFrameShape, WorkedExamples) {
  struct Case {
    int width, height;
    const char* name;
    int canvasHeight;
    double scale, clampedScale;
    bool belowMinimum;
  };
  // A side ratio up to 1.35 keeps the 1280 high canvas; 1351 x 1000 is just past it and drops to
  // 640. For 10000 x 100 the fit is 1280/10000 = 0.128, below the 0.25 floor, so clampedScale is
  // raised and belowMinimum set while scale keeps the raw value.
  const Case cases[] = {
      {1920, 1080, "rectangular", 640, 640.0 / 1080.0, 640.0 / 1080.0, false},
      {1280, 720, "rectangular", 640, 640.0 / 720.0, 640.0 / 720.0, false},
      {800, 600, "square_like", 1280, 1.0, 1.0, false},
      {1080, 1920, "rectangular", 640, 640.0 / 1080.0, 640.0 / 1080.0, false},
      {1350, 1000, "square_like", 1280, 1280.0 / 1350.0, 1280.0 / 1350.0, false},  // ratio 1.35
      {1351, 1000, "rectangular", 640, 0.64, 0.64, false},
      {10000, 100, "rectangular", 640, 0.128, 0.25, true},
      {0, 0, "square_like", 1280, 1.0, 1.0, false},  // sides below 2 count as 1
      {-5, 7, "rectangular", 640, 1.0, 1.0, false},
  };
  for (const auto& c : cases) {
    const auto shape = fullFrameShape(c.width, c.height);
    EXPECT_EQ(shape.name, c.name) << c.width << "x" << c.height;
    EXPECT_EQ(shape.canvasWidth, 1280);
    EXPECT_EQ(shape.canvasHeight, c.canvasHeight) << c.width << "x" << c.height;
    EXPECT_DOUBLE_EQ(shape.scale, c.scale) << c.width << "x" << c.height;
    EXPECT_DOUBLE_EQ(shape.clampedScale, c.clampedScale) << c.width << "x" << c.height;
    EXPECT_EQ(shape.belowMinimum, c.belowMinimum) << c.width << "x" << c.height;
  }
}

// An empty list reports mode 0, while a failed packing reports mode 1. Both have the route name
// "full_fallback", so mode alone does not tell whether there are tiles.
TEST(PlanDetectorInput, EmptyRegionListGoesToTheFullFrame) {
  struct Case {
    int width, height;
    bool hasShape;
    int targetSize;
    const char* reason;
    double scale;
  };
  // The frame-fit scale is used only when the shape is known: 1920 x 1080 gives 0.593 with it and
  // 1.0 without.
  const Case cases[] = {
      {1920, 1080, true, 640, "canonical_frame_fit", 640.0 / 1080.0},
      {800, 600, true, 320, "original", 1.0},
      {1920, 1080, false, 640, "original", 1.0},
  };
  for (const auto& c : cases) {
    DetectorInputOptions o = pipelineOptions(c.width, c.height);
    o.hasFullFrameShape = c.hasShape;
    o.targetSize = c.targetSize;
    const auto plan = planDetectorInput({}, c.width, c.height, o);
    EXPECT_EQ(plan.mode, 0);
    EXPECT_EQ(plan.layout.canvasSize, c.targetSize);
    EXPECT_TRUE(plan.layout.tiles.empty());
    EXPECT_EQ(plan.layout.reason, c.reason);
    EXPECT_DOUBLE_EQ(plan.layout.scale, c.scale);
    EXPECT_STREQ(plan.routeName(), "full_fallback");
  }
}

TEST(PlanDetectorInput, CanonicalModeKeepsEveryRegionAtTheFrameFitScale) {
  const double u = 640.0 / 1080.0;
  const std::vector<DetectorInputRegion> regions = {region("a", 100, 100, 300, 250),
                                                    region("b", 900, 600, 1100, 700)};
  const auto plan = planDetectorInput(regions, 1920, 1080, pipelineOptions(1920, 1080));
  ASSERT_EQ(plan.mode, 0);
  EXPECT_EQ(plan.layout.reason, "canonical_frame_fit");
  ASSERT_EQ(plan.layout.tiles.size(), 2u);
  EXPECT_GE(plan.layout.scale, u);
  for (const PlanTile& t : plan.layout.tiles) {
    EXPECT_GE(t.scale, u);
    // Packed sizes are rounded up to whole pixels. Region a grows to 80..320, so 240 x 0.5926 =
    // 142.2 and its tile needs at least 143 columns; 1e-9 absorbs floating-point error.
    EXPECT_GE(t.packedX2 - t.packedX1, std::ceil(u * (t.srcX2 - t.srcX1)) - 1e-9);
  }
}

TEST(PlanDetectorInput, ThreeWideRegionsTakeTheLargeCanvas) {
  // 260 x 60 regions grow by 20 on every side to 300 x 100; at scale 1 one shelf of the
  // 320 canvas holds one of them and three shelves do not fit, the 640 canvas takes all.
  const std::vector<DetectorInputRegion> regions = {region("a", 20, 20, 280, 80),
                                                    region("b", 420, 20, 680, 80),
                                                    region("c", 20, 420, 280, 480)};
  const auto plan = planDetectorInput(regions, 800, 600, pipelineOptions(800, 600));
  ASSERT_EQ(plan.mode, 0);
  EXPECT_EQ(plan.layout.canvasSize, 640);
  EXPECT_EQ(plan.layout.reason, "original");
  EXPECT_STREQ(plan.routeName(), "packed_640");
  ASSERT_EQ(plan.layout.tiles.size(), 3u);
  // With a margin and a gap of 8 the first shelf holds 8..308 and 316..616, and the third tile
  // opens a new shelf at y = 8 + 100 + 8 = 116. Reading tiles by index works here because equal
  // sizes keep their input order.
  EXPECT_EQ(plan.layout.tiles[0].srcX1, 0);
  EXPECT_EQ(plan.layout.tiles[0].srcX2, 300);
  EXPECT_EQ(plan.layout.tiles[0].packedX1, 8);
  EXPECT_EQ(plan.layout.tiles[2].packedY1, 116);
  EXPECT_EQ(plan.layout.tiles[1].regionId, "b");
  EXPECT_EQ(plan.layout.tiles[1].trackId, "track-b");
}

TEST(PlanDetectorInput, SmallRegionFitsTheSmallCanvas) {
  const auto plan = planDetectorInput({region("a", 100, 100, 200, 150)}, 800, 600,
                                      pipelineOptions(800, 600));
  ASSERT_EQ(plan.mode, 0);
  EXPECT_EQ(plan.layout.canvasSize, 320);
  EXPECT_STREQ(plan.routeName(), "packed_320");
}

TEST(PlanDetectorInput, TooWideRegionIsShrunkOnTheThirdTry) {
  // 660 x 60 grows to 700 x 100, which fits neither canvas at scale 1.
  for (bool hasShape : {true, false}) {
    // Splitting is off because 700 px is 87.5% of the frame at aspect 7, enough to cut the region
    // in two. The shape changes only the reason; the scale stays 624/700, where 624 is 640 less a
    // margin of 8 on both sides.
    DetectorInputOptions o = pipelineOptions(800, 600, false);
    o.hasFullFrameShape = hasShape;
    const auto plan = planDetectorInput({region("a", 60, 100, 720, 160)}, 800, 600, o);
    ASSERT_EQ(plan.mode, 0);
    EXPECT_EQ(plan.layout.canvasSize, 640);
    EXPECT_EQ(plan.layout.reason, hasShape ? "canonical_extra_downscale" : "global_downscale");
    EXPECT_DOUBLE_EQ(plan.layout.scale, 624.0 / 700.0);
  }
}

TEST(PlanDetectorInput, FallsBackWhenNothingPacks) {
  DetectorInputOptions o = pipelineOptions(800, 600);
  o.maxRoiUpscale = 0.2;  // more than 1e-6 below the 0.25 floor
  const auto plan = planDetectorInput({region("a", 100, 100, 200, 150)}, 800, 600, o);
  EXPECT_EQ(plan.mode, 1);
  EXPECT_EQ(plan.layout.canvasSize, 640);
  EXPECT_TRUE(plan.layout.tiles.empty());
  EXPECT_EQ(plan.layout.reason, "fallback");
  EXPECT_DOUBLE_EQ(plan.layout.scale, 1.0);
  EXPECT_STREQ(plan.routeName(), "full_fallback");

  // A 2600 px region needs a scale below 0.25 even on the large canvas.
  const auto huge = planDetectorInput({region("a", 0, 0, 2600, 50)}, 2600, 2600,
                                      pipelineOptions(2600, 2600, false));
  // The full width has to go into 624 columns, and 624/2600 = 0.24. Splitting is off because
  // narrower parts could fit.
  EXPECT_EQ(huge.mode, 1);
  EXPECT_STREQ(huge.routeName(), "full_fallback");
}

TEST(PlanDetectorInput, SplitsWideRegions) {
  struct Case {
    const char* what;
    DetectorInputRegion region;
    int frameWidth;
    bool splitEnabled;
    std::vector<std::pair<int, int>> spans;
  };
  // Part i ends at left + i x step + partW, and parts after the first start 48 px before left + i
  // x step. With left 80, step 605 and partW 653, part 1 runs from 80 + 605 - 48 = 637 to 80 + 605
  // + 653 = 1338, so it shares 96 px with part 0. The last part ends at the region's right edge:
  // part 2 would reach 1943 and stops at 1580.
  const Case cases[] = {
      // Padded to 80..1580 x 200: partW max(200, round(1920 x 0.34)) = 653, step 605.
      {"dealer hand 1500 x 200",
       region("h", 100, 100, 1560, 260, "other", "dealer_hand"),
       1920,
       true,
       {{80, 733}, {637, 1338}, {1242, 1580}}},
      {"hand probe counts as a hand",
       region("h", 100, 100, 1560, 260, "hand_active_region_1fps", "play"),
       1920,
       true,
       {{80, 733}, {637, 1338}, {1242, 1580}}},
      {"no split when switched off",
       region("h", 100, 100, 1560, 260, "other", "dealer_hand"),
       1920,
       false,
       {{80, 1580}}},
      {"hand probe name is case-sensitive",
       region("h", 100, 100, 1560, 260, "Hand_active_region_1fps", "Dealer_hand"),
       1920,
       true,
       {{80, 830}, {734, 1580}}},  // not a hand: aspect 7.5 and 78% split it in two
      // Non-hand, 1000 wide: partW 500, step 452, parts share 96 px.
      {"non-hand region of width 1000",
       region("n", 520, 520, 1480, 720),
       2000,
       true,
       {{500, 1000}, {904, 1500}}},
  };
  for (const auto& c : cases) {
    const auto plan = planDetectorInput({c.region}, c.frameWidth, 1080, pipelineOptions(c.frameWidth, 1080, c.splitEnabled));
    ASSERT_EQ(plan.mode, 0) << c.what;
    EXPECT_EQ(sourceSpans(plan), c.spans) << c.what;
    for (const PlanTile& t : plan.layout.tiles) {
      EXPECT_EQ(t.regionId, c.region.regionId) << c.what;  // once per part
      // Splitting cuts along x only, so every part keeps the full padded height. The cases lie at
      // least 20 px inside the frame vertically; otherwise clipping would change these values.
      EXPECT_EQ(t.srcY1, c.region.y1 - 20) << c.what;
      EXPECT_EQ(t.srcY2, c.region.y2 + 20) << c.what;
    }
  }
}

TEST(PlanDetectorInput, NonHandSplitNeedsAspectFourAndFortyFivePercent) {
  DetectorInputOptions o = pipelineOptions(2000, 1000);
  o.regionPaddingPx = 0;
  struct Case {
    int w, h;
    size_t tiles;
  };
  // Both limits are inclusive and both must hold: 900 x 225 is exactly aspect 4 and 45% of 2000.
  // 936 x 240 is wide enough but has aspect 3.9; 898 x 224 has aspect 4.01 but covers only 44.9%.
  const Case cases[] = {{900, 225, 2}, {936, 240, 1}, {898, 224, 1}, {1200, 300, 2}};
  for (const auto& c : cases) {
    const auto plan = planDetectorInput({region("n", 0, 0, c.w, c.h)}, 2000, 1000, o);
    ASSERT_EQ(plan.mode, 0);
    EXPECT_EQ(plan.layout.tiles.size(), c.tiles) << c.w << "x" << c.h;
  }
  const auto plan = planDetectorInput({region("n", 0, 0, 900, 225)}, 2000, 1000, o);
  // Parts are half the region, 450, with step 402. The second starts at 402 - 48 = 354 and runs on
  // to 900, where its plain end would be 852.
  EXPECT_EQ(sourceSpans(plan), (std::vector<std::pair<int, int>>{{0, 450}, {354, 900}}));
}

TEST(PlanDetectorInput, VeryWideHandRegionStopsAtSixParts) {
  DetectorInputOptions o = pipelineOptions(1920, 1080);
  o.handPartWidthRatio = 0.05;  // 96 px parts, step 48: far more than six would be needed
  o.regionPaddingPx = 0;
  const auto plan =
      planDetectorInput({region("h", 20, 500, 1900, 540, "hand_active_region_1fps")}, 1920, 1080, o);
  ASSERT_EQ(plan.mode, 0);
  const auto spans = sourceSpans(plan);
  // Once the cap is reached the last part takes the whole remainder: it begins at 212 and runs to
  // 1900 instead of ending at 356. Without that, the rest of the region would be in no tile.
  ASSERT_EQ(spans.size(), 6u);
  EXPECT_EQ(spans.front(), std::make_pair(20, 116));
  EXPECT_EQ(spans.back().second, 1900);  // the last part reaches the right edge
  EXPECT_EQ(spans.back().first, 20 - 48 + 5 * 48);
  EXPECT_GT(spans.back().second - spans.back().first, 96);

  o.handMaxParts = 1;  // counts as 2
  const auto two =
      planDetectorInput({region("h", 20, 500, 1900, 540, "hand_active_region_1fps")}, 1920, 1080, o);
  EXPECT_EQ(two.layout.tiles.size(), 2u);
}

TEST(PlanDetectorInput, RegionsOutsideTheFrameAreClippedNotFatal) {
  // Clipping has to come before the size and padding sums: on the raw "huge" corners x2 - x1 would
  // overflow int. It also moves a region that lies wholly outside onto the frame edge, where
  // padding gives it some area again.
  const std::vector<DetectorInputRegion> regions = {
      region("left-out", -500, -500, -100, -100),  // wholly outside: 0..20 x 0..20 after padding
      region("partly", 700, 500, 900, 700),        // clipped to the frame, then padded
      region("inverted", 300, 300, 100, 100),      // x2 < x1: no width, padding gives 40 x 40
      region("huge", std::numeric_limits<int>::min(), std::numeric_limits<int>::min(),
             std::numeric_limits<int>::max(), std::numeric_limits<int>::max()),
  };
  const auto plan = planDetectorInput(regions, 800, 600, pipelineOptions(800, 600, true));
  for (const PlanTile& t : plan.layout.tiles) {
    EXPECT_GE(t.srcX1, 0);
    EXPECT_GE(t.srcY1, 0);
    EXPECT_LE(t.srcX2, 800);
    EXPECT_LE(t.srcY2, 600);
    EXPECT_LE(t.srcX1, t.srcX2);
    EXPECT_LE(t.srcY1, t.srcY2);
  }
  ASSERT_EQ(plan.mode, 0);
  // Looks tiles up by id, since regions of different sizes need not come back in input order. It
  // returns end() if there is none, so check before dereferencing.
  auto findTile = [&](const std::string& id) {
    return std::find_if(plan.layout.tiles.begin(), plan.layout.tiles.end(),
                        [&](const PlanTile& t) { return t.regionId == id; });
  };
  auto partly = findTile("partly");
  ASSERT_NE(partly, plan.layout.tiles.end());
  // x 700..900 is clipped to 700..800, padded to 680..820 and clipped again at 800.
  EXPECT_EQ(partly->srcX1, 680);
  EXPECT_EQ(partly->srcX2, 800);
  EXPECT_EQ(partly->srcY2, 600);
  auto left = findTile("left-out");
  ASSERT_NE(left, plan.layout.tiles.end());
  EXPECT_EQ(left->srcX2, 20);

  // Without padding a region outside the frame has no size and still gets a tile.
  DetectorInputOptions o = pipelineOptions(800, 600);
  o.regionPaddingPx = 0;
  const auto bare = planDetectorInput({region("gone", 900, 700, 1000, 800)}, 800, 600, o);
  ASSERT_EQ(bare.layout.tiles.size(), 1u);
  EXPECT_EQ(bare.layout.tiles[0].srcX1, bare.layout.tiles[0].srcX2);
  // The source span is empty, but the packed side is still held at 1 pixel.
  EXPECT_EQ(bare.layout.tiles[0].packedX2 - bare.layout.tiles[0].packedX1, 1);

  // A nonsensical frame size clips everything to nothing instead of failing.
  const auto negative = planDetectorInput({region("a", 0, 0, 50, 50)}, -10, -10, o);
  ASSERT_EQ(negative.layout.tiles.size(), 1u);
  EXPECT_EQ(negative.layout.tiles[0].srcX2, 0);
}

}  // namespace
