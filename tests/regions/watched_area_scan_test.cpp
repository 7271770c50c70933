#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regions/watched_area_scan.h"
#include "support/grid_field.h"

namespace {

using tallyrig::testing::GridField;
using namespace tallyrig::regions;
using tallyrig::ActiveRegion;

// A 400 x 200 pixel field of 5 x 5 cells; the hand area covers pixels 40..360 x 140..200.
SpecialAreaProbe probe(const char* area, const char* source) {
  SpecialAreaProbe p;
  p.areaName = area;
  p.probeSource = source;
  p.rect = {0.1, 0.7, 0.8, 0.3};
  return p;
}
SpecialAreaProbe handProbe() { return probe("dealer_hand", "hand_active_region_1fps"); }
SpecialAreaProbe showProbe() { return probe("opposite_show_card", "showcard_active_region_1fps"); }

SpecialAreaScan scan(const GridField& field, const SpecialAreaProbe& probe, bool evidenceOn = false,
                     int64_t frameIndex = 7) {
  return scanSpecialAreaRegions(field.grid, field.classification, probe, field.settings, evidenceOn, frameIndex,
                                field.width, field.height);
}

TEST(SpecialAreaScan, AComponentInTheHandAreaBecomesAnObservation) {
  GridField field(80, 40);
  field.seedBlock(10, 30, 10, 6);  // columns 10..19, rows 30..35
  const SpecialAreaScan result = scan(field, handProbe());
  ASSERT_EQ(result.observations.size(), 1u);
  EXPECT_EQ(result.componentCount, 1);
  EXPECT_EQ(result.areaPoints, 64 * 12);  // columns 8..71, rows 28..39
  const ActiveRegion& hand = result.observations[0];
  EXPECT_EQ(hand.regionId, "hand-7-1");
  EXPECT_TRUE(hand.trackId.empty());
  // The points span x 52..100 and y 152..177, widened by half a cell (one pixel more
  // on the far sides).
  EXPECT_EQ(hand.x, 49);
  EXPECT_EQ(hand.y, 149);
  EXPECT_EQ(hand.w, 55);
  EXPECT_EQ(hand.h, 32);
  EXPECT_EQ(hand.samplePointCount, 60);
  EXPECT_DOUBLE_EQ(hand.supportRatio, 60.0 / 66.0);  // 11 grid points a row fall in the box
  EXPECT_EQ(hand.stableFrameCount, 1);
  EXPECT_EQ(hand.recordState, "hand_observed");
  EXPECT_EQ(hand.sourceProbe, "hand_active_region_1fps");
  EXPECT_EQ(hand.areaType, "dealer_hand");

  const SpecialAreaScan show = scan(field, showProbe(), false, 12);
  ASSERT_EQ(show.observations.size(), 1u);
  EXPECT_EQ(show.observations[0].regionId, "opposite_show_card-12-1");
  EXPECT_EQ(show.observations[0].recordState, "special_area_observed");
  EXPECT_EQ(show.observations[0].areaType, "opposite_show_card");
}

TEST(SpecialAreaScan, ComponentsCountWhenTheirBoxReachesTheArea) {
  GridField field(80, 40);
  field.seedBlock(30, 20, 4, 10);  // rows 20..29: y 102..147, mostly above the area
  field.seedBlock(60, 5, 4, 10);   // rows 5..14: far above the area
  const SpecialAreaScan result = scan(field, handProbe());
  ASSERT_EQ(result.observations.size(), 1u);
  EXPECT_EQ(result.observations[0].samplePointCount, 40);  // the points outside the area count too
  EXPECT_EQ(result.observations[0].y, 99);
}

TEST(SpecialAreaScan, ComponentsJoinDiagonallyAndComeInTheOrderOfTheirFirstPoint) {
  GridField field(80, 40);
  field.seedBlock(10, 29, 1, 8);   // left bar of a U, from row 29
  field.seedBlock(30, 29, 1, 8);   // right bar
  field.seedBlock(10, 37, 21, 1);  // its bottom
  field.seedBlock(20, 31, 2, 2);   // a blob between the bars, first seen after them
  field.seed(50, 33);              // two points touching only at a corner
  field.seed(51, 34);
  const SpecialAreaScan result = scan(field, showProbe());
  ASSERT_EQ(result.observations.size(), 3u);
  EXPECT_EQ(result.observations[0].samplePointCount, 8 + 8 + 21);
  EXPECT_EQ(result.observations[1].samplePointCount, 4);
  EXPECT_EQ(result.observations[2].samplePointCount, 2);
  EXPECT_EQ(result.observations[2].regionId, "opposite_show_card-7-3");
}

TEST(SpecialAreaScan, TheHandScansHandCandidatesTheShowCardScanActivePoints) {
  GridField field(80, 40);
  field.handGreyBlock(10, 30, 10, 6);
  EXPECT_EQ(scan(field, handProbe()).observations.size(), 1u);
  EXPECT_TRUE(scan(field, showProbe()).observations.empty());
  // The hand probe's source alone also selects the hand mask.
  SpecialAreaProbe byName = showProbe();
  byName.probeSource = "hand_active_region_1fps";
  EXPECT_EQ(scan(field, byName).observations.size(), 1u);
}

TEST(SpecialAreaScan, ExcludedPointsAreNoCandidates) {
  GridField field(80, 40);
  field.seedBlock(10, 30, 10, 6);
  field.settings.excludedRects = {{0, 0, 400, 165}};  // rows 30..32 (y <= 162)
  const SpecialAreaScan result = scan(field, handProbe());
  ASSERT_EQ(result.observations.size(), 1u);
  EXPECT_EQ(result.observations[0].samplePointCount, 30);
}

TEST(SpecialAreaScan, BadInputGivesAnEmptyScan) {
  GridField field(80, 40);
  field.seedBlock(10, 30, 10, 6);
  SpecialAreaProbe empty = handProbe();
  empty.rect.w = 0.0;
  EXPECT_TRUE(scan(field, empty).observations.empty());
  EXPECT_EQ(scan(field, empty).areaPoints, 0);
  GridField shortMask = field;
  shortMask.classification.handCandidate.pop_back();
  EXPECT_TRUE(scan(shortMask, handProbe()).observations.empty());
  EXPECT_EQ(scanSpecialAreaRegions(SampleGrid{}, field.classification, handProbe(), field.settings, false, 0, 400, 200)
                .observations.size(),
            0u);
}

TEST(SpecialAreaScan, EvidenceGate) {
  struct Case {
    const char* name;
    bool evidenceOn;
    bool applyToHand;
    int evidenceInside;
    bool kept;
  };
  const Case cases[] = {
      {"evidence rules off", false, true, 0, true},
      {"not applied to the hand", true, false, 0, true},
      {"one below the minimum", true, true, 4, false},
      {"at the minimum", true, true, 5, true},
  };
  for (const Case& c : cases) {
    GridField field(80, 40);
    field.seedBlock(10, 30, 10, 6);
    field.settings.evidenceMinPoints = 5;
    field.settings.applyToHand = c.applyToHand;
    for (int i = 0; i < c.evidenceInside; ++i) field.evidence(11 + i, 32);
    field.evidence(5, 32);  // in the box's band but outside the points' own extent
    const SpecialAreaScan result = scan(field, handProbe(), c.evidenceOn);
    ASSERT_EQ(result.observations.size(), c.kept ? 1u : 0u) << c.name;
    if (!c.kept) continue;
    EXPECT_EQ(result.observations[0].evidencePointCount, c.evidenceInside) << c.name;
    EXPECT_EQ(result.evidenceTotal, c.evidenceInside) << c.name;
    EXPECT_EQ(result.evidenceMax, c.evidenceInside) << c.name;
  }
}

TEST(SpecialAreaScan, SideBySideHandGroupsArePremerged) {
  GridField field(80, 40);  // pre-merge gap: max(10, ceil(8 * 400 / 80)) = 40 px
  field.seedBlock(10, 30, 10, 6);
  field.seedBlock(24, 30, 7, 6);  // 15 px to the right of the first group's box
  field.seedBlock(50, 31, 5, 3);  // 95 px further: too far
  const SpecialAreaScan hand = scan(field, handProbe());
  EXPECT_EQ(hand.componentCount, 3);
  ASSERT_EQ(hand.observations.size(), 2u);
  const ActiveRegion& merged = hand.observations[0];
  EXPECT_EQ(merged.regionId, "hand-7-1+hand-7-2");
  EXPECT_EQ(merged.samplePointCount, 102);
  EXPECT_EQ(merged.x, 49);
  EXPECT_EQ(merged.w, 158 - 49);  // to the second group's last point (x 154) widened
  EXPECT_EQ(hand.observations[1].regionId, "hand-7-3");
  // Show-card groups stay apart.
  EXPECT_EQ(scan(field, showProbe()).observations.size(), 3u);
}

ActiveRegion box(const std::string& id, int x, int y, int w, int h, int points = 10, double support = 0.5) {
  ActiveRegion r;
  r.regionId = id;
  r.x = x, r.y = y, r.w = w, r.h = h;
  r.samplePointCount = points;
  r.supportRatio = support;
  r.stableFrameCount = 1;
  r.sourceProbe = "hand_active_region_1fps";
  r.areaType = "dealer_hand";
  return r;
}

TEST(SpecialAreaScan, PremergeNeighbourBoundaries) {
  EXPECT_EQ(premergeGapPx(1920, 32), 480);
  EXPECT_EQ(premergeGapPx(1920, 378), 41);
  EXPECT_EQ(premergeGapPx(100, 378), 10);
  EXPECT_EQ(premergeGapPx(0, 32), 10);
  EXPECT_EQ(premergeGapPx(1920, 0), 10);

  struct Case {
    const char* name;
    ActiveRegion second;
    bool neighbour;
  };
  const ActiveRegion first = box("a", 0, 0, 100, 100);
  const Case cases[] = {
      {"gap at the limit", box("b", 110, 0, 50, 100), true},
      {"gap one past the limit", box("b", 111, 0, 50, 100), false},
      {"overlapping", box("b", 50, 50, 100, 100), true},
      {"vertical overlap 0.35 of the smaller height", box("b", 100, 65, 50, 200), true},
      {"vertical overlap 0.34", box("b", 100, 66, 50, 200), false},
      {"vertically apart", box("b", 100, 100, 50, 50), false},
  };
  for (const Case& c : cases) EXPECT_EQ(isPremergeNeighbour(first, c.second, 10), c.neighbour) << c.name;
  EXPECT_DOUBLE_EQ(verticalOverlapRatio(box("a", 0, 0, 5, 0), box("b", 0, 0, 5, 0)), 0.0);
  // 9 px apart on a 1920 px frame of 32 columns, half of the smaller height shared.
  EXPECT_TRUE(isPremergeNeighbour(box("a", 0, 0, 100, 40), box("b", 109, 20, 100, 40), premergeGapPx(1920, 32)));
}

TEST(SpecialAreaScan, PremergeJoinsRepeatedlyAndSortsByPosition) {
  const SpecialAreaProbe hand = handProbe();
  ActiveRegion other = box("other", 500, 0, 10, 10);
  other.sourceProbe = "normal_active_region";
  const std::vector<ActiveRegion> in = {box("c", 300, 50, 100, 100, 30, 1.0), other, box("a", 0, 40, 100, 100, 10, 0.2),
                                        box("b", 150, 60, 100, 100, 0, 0.9)};
  const std::vector<ActiveRegion> out = premergeAreaComponents(in, hand, 1000, 100);  // gap 80 px
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].regionId, "other");
  // The first neighbouring pair in list order merges first: (c, b), then (c+b, a).
  EXPECT_EQ(out[1].regionId, "c+b+a");
  EXPECT_EQ(out[1].x, 0);
  EXPECT_EQ(out[1].y, 40);
  EXPECT_EQ(out[1].w, 400);
  EXPECT_EQ(out[1].h, 120);
  EXPECT_EQ(out[1].samplePointCount, 40);
  EXPECT_DOUBLE_EQ(out[1].supportRatio, (30 * 1.0 + 10 * 0.2) / 40);

  // Zero points on both sides: the larger support ratio.
  const std::vector<ActiveRegion> empty =
      premergeAreaComponents({box("x", 0, 0, 10, 10, 0, 0.3), box("y", 12, 0, 10, 10, 0, 0.6)}, hand, 1000, 100);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_DOUBLE_EQ(empty[0].supportRatio, 0.6);

  // Nothing to join, or not the hand: unchanged, in the given order.
  const std::vector<ActiveRegion> apart = {box("y", 600, 0, 10, 10), box("x", 0, 0, 10, 10)};
  EXPECT_EQ(premergeAreaComponents(apart, hand, 1000, 100)[0].regionId, "y");
  EXPECT_EQ(premergeAreaComponents(in, showProbe(), 1000, 100).size(), in.size());
}

}  // namespace
