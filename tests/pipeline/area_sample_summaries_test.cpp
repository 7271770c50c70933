/*
 * Checks how scan outcomes and active regions become area summaries, and how detected cards are
 * then counted for one summary. Building is expected to keep an area whose outcome is a full scan
 * and which has a region of the same name, adding up sample points and uniting boxes. Counting
 * takes a finished summary and accepts a card by overlap with its pixel box or, when a plan is
 * passed, through a tile of the same area. Small builder functions supply the inputs, and the
 * tests share no mutable state.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pipeline/area_sample_summaries.h"
#include "pipeline/pipeline_orchestrator.h"
#include "support/plan_tile.h"

namespace {

using tallyrig::ActiveRegion;
using tallyrig::pipeline::AreaSampleSummary;
using tallyrig::pipeline::countSummaryCards;
using tallyrig::pipeline::PipelineOrchestrator;
using tallyrig::pipeline::RegionSampleStatus;
using tallyrig::planning::DetectorInputPlan;
using tallyrig::postprocess::CardDetection;

RegionSampleStatus outcome(const std::string& id, bool sampled, bool fullScan, const std::string& reason = "scanned") {
  RegionSampleStatus status;
  status.regionId = id;
  status.sampled = sampled;
  status.fullScan = fullScan;
  status.decisionReason = reason;
  return status;
}

ActiveRegion region(const std::string& areaType, int x, int y, int w, int h, int points) {
  ActiveRegion r;
  r.areaType = areaType;
  r.x = x, r.y = y, r.w = w, r.h = h;
  r.samplePointCount = points;
  return r;
}

TEST(AreaSampleSummaries, OnlyFullScansWithRegionsOfTheirAreaAreSummarised) {
  const std::vector<RegionSampleStatus> outcomes = {
      outcome("right1_show_card", true, true),
      outcome("dealer_hand", true, true, "no_baseline"),
      outcome("opposite_show_card", true, true),
      outcome("left1_show_card", true, true),    // its regions were merged away
      outcome("left2_show_card", false, false),  // not scanned this frame
  };
  // The unnamed region's 100 points have no outcome to join, and left2_show_card has a region but
  // no scan, so neither may produce a summary or add to another.
  const std::vector<ActiveRegion> regions = {
      region("dealer_hand", 10, 20, 30, 40, 7),    region("", 0, 0, 5, 5, 100),
      region("dealer_hand", 35, 10, 20, 20, 5),    region("opposite_show_card", 100, 100, 10, 10, 3),
      region("right1_show_card", 200, 0, 5, 5, 1), region("left2_show_card", 0, 0, 9, 9, 9),
  };
  const std::vector<AreaSampleSummary> summaries =
      PipelineOrchestrator::buildAreaSampleSummaries(outcomes, regions, 4321);
  // Stops here on a wrong count, because the lines below index the vector. The expected order is
  // by area name, not the order of the outcomes, where right1_show_card comes first.
  ASSERT_EQ(summaries.size(), 3u);
  EXPECT_EQ(summaries[0].regionId, "dealer_hand");
  EXPECT_EQ(summaries[1].regionId, "opposite_show_card");
  EXPECT_EQ(summaries[2].regionId, "right1_show_card");
  const AreaSampleSummary& hand = summaries[0];
  EXPECT_EQ(hand.timestampMs, 4321);
  // Both dealer_hand regions contribute: 7 + 5 = 12.
  EXPECT_EQ(hand.support, 12);
  EXPECT_EQ(hand.decisionReason, "no_baseline");
  EXPECT_EQ(hand.cardCount, 0);
  EXPECT_EQ(hand.valid, 1);
  // The union spans x from 10 to max(10 + 30, 35 + 20) = 55 and y from 10 to max(20 + 40, 10 + 20)
  // = 60, which gives 45 x 50.
  EXPECT_EQ(hand.box.x, 10);
  EXPECT_EQ(hand.box.y, 10);
  EXPECT_EQ(hand.box.width, 45);
  EXPECT_EQ(hand.box.height, 50);
}

// The region matches by name and has points, so the missing full scan is the one reason left to
// drop it.
TEST(AreaSampleSummaries, AHandScanThatIsNoFullScanIsNotSummarised) {
  const std::vector<AreaSampleSummary> summaries = PipelineOrchestrator::buildAreaSampleSummaries(
      {outcome("dealer_hand", true, false, "support_not_grown")}, {region("dealer_hand", 0, 0, 10, 10, 4)}, 0);
  EXPECT_TRUE(summaries.empty());
}

// Coordinates are fractions of the frame. An id left out stays nullopt, which differs from an id
// that is present but empty.
CardDetection card(float x, float y, float w, float h, std::optional<std::string> trackId = std::nullopt,
                   std::optional<std::string> regionId = std::nullopt) {
  CardDetection c;
  c.label = "RA";
  c.x = x, c.y = y, c.w = w, c.h = h;
  c.track_id = std::move(trackId);
  c.source_region_id = std::move(regionId);
  return c;
}

AreaSampleSummary handSummary() {
  AreaSampleSummary summary;
  summary.regionId = "dealer_hand";
  summary.box = {100, 100, 100, 50};  // pixels 100..200 x 100..150 of a 1000 x 1000 frame
  return summary;
}

TEST(AreaSampleSummaries, CardsCountByOverlapWithTheUnionBox) {
  struct Case {
    const char* name;
    CardDetection card;
    int32_t expected;
  };
  // On the 1000 x 1000 frame 0.08 + 0.02 ends at pixel 100, where the box starts, and does not
  // count; 0.08 + 0.021 ends at 101 and does. Shared edges are no overlap.
  const Case cases[] = {
      {"inside", card(0.12f, 0.11f, 0.02f, 0.02f), 1},
      {"right edge touches the box's left edge", card(0.08f, 0.11f, 0.02f, 0.02f), 0},
      {"one pixel into the box", card(0.08f, 0.11f, 0.021f, 0.02f), 1},
      {"left edge on the box's right edge", card(0.2f, 0.11f, 0.02f, 0.02f), 0},
      {"below the box", card(0.12f, 0.15f, 0.02f, 0.02f), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(countSummaryCards({c.card}, handSummary(), 1000, 1000, std::nullopt), c.expected) << c.name;
  }
  EXPECT_EQ(countSummaryCards({}, handSummary(), 1000, 1000, std::nullopt), 0);
}

TEST(AreaSampleSummaries, PackedCardsCountThroughTheirHandTile) {
  DetectorInputPlan plan;
  // The first four numbers are the tile's source corners in frame pixels. The hand tiles each lack
  // one id, so every way of matching can be tried alone.
  plan.layout.tiles = {
      tallyrig::test::planTile(600, 600, 700, 700, 0, 0, 100, 100, "hand-3-1", "", "dealer_hand"),
      tallyrig::test::planTile(800, 0, 900, 100, 0, 0, 100, 100, "region-9", "track-9", "opposite_show_card"),
      tallyrig::test::planTile(0, 800, 100, 900, 0, 0, 100, 100, "", "track-4", "dealer_hand")};
  struct Case {
    const char* name;
    CardDetection card;
    int32_t expected;
  };
  // Cards at 0.4 lie at pixel 400, outside the summary box and every tile source, so an id alone
  // decides those cases.
  const Case cases[] = {
      {"same source region id", card(0.4f, 0.4f, 0.01f, 0.01f, std::nullopt, "hand-3-1"), 1},
      {"same track id", card(0.4f, 0.4f, 0.01f, 0.01f, "track-4"), 1},
      {"overlaps a hand tile's source", card(0.65f, 0.65f, 0.01f, 0.01f), 1},
      {"only in another area's tile", card(0.85f, 0.05f, 0.01f, 0.01f, "track-9", "region-9"), 0},
      {"an empty tile track id matches nothing", card(0.4f, 0.4f, 0.01f, 0.01f, ""), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(countSummaryCards({c.card}, handSummary(), 1000, 1000, plan), c.expected) << c.name;
  }
  // Each card counts once, by the box or by a tile.
  EXPECT_EQ(
      countSummaryCards({card(0.12f, 0.11f, 0.02f, 0.02f, "track-4"), cases[2].card}, handSummary(), 1000, 1000, plan),
      2);
}

}  // namespace
