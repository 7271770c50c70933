// The first stages of region analysis on a drawn game table: sampling,
// classification, ring marks and raw regions, as the pass chains them.
#include <gtest/gtest.h>

#include "regions/raw_region.h"
#include "regions/region_analysis_state.h"
#include "regions/ring_collection.h"
#include "support/synthetic_frame.h"

namespace {

using namespace tallyrig;
using namespace tallyrig::regions;
using tallyrig::testing::SyntheticFrame;

ColorRule timerOrange() {
  ColorRule rule;
  rule.id = "timer_orange";
  rule.r_min = 200, rule.r_max = 255, rule.g_min = 100, rule.g_max = 180;
  rule.b_min = 0, rule.b_max = 60;
  return rule;
}

// White cards with a black glyph in their top-left corner.
void drawCards(SyntheticFrame& frame, int x, int y, int count, int step) {
  // Drawing from left to right matters: with a step of 35 each card covers the right 55 pixels of
  // the one before, leaving a strip that still shows its glyph. Four cards span 3 * 35 + 90 = 195
  // pixels.
  for (int i = 0; i < count; ++i) {
    frame.fillRect(x + i * step, y, 90, 125, tallyrig::testing::kCardWhite);
    frame.fillRect(x + i * step + 6, y + 6, 14, 24, tallyrig::testing::kGlyphBlack);
  }
}

// One Table stands for one video stream: state and frame both outlive a run, so calling run()
// again without drawing feeds a static picture.
struct Table {
  SyntheticFrame frame{1920, 1080, tallyrig::testing::kTableGreen};
  RegionAnalysisState state;
  tallyrig::config::PreprocessSettings settings;
  std::vector<ColorRule> evidenceRules = defaultEvidenceRules();
  std::vector<ColorRule> ringRules = {timerOrange()};
  RingFitResult rings;

  // One evidence point is enough, so the small glyphs of drawCards can carry a group whatever the
  // default minimum is.
  Table() { settings.evidenceMinPoints = 1; }

  // Runs one pass; dt is the time since the previous one in seconds. The order matters:
  // classification reads the grid, and both the ring and the region stages read state.current, so
  // suppression has to come before them.
  void run(double dt) {
    state.grid = buildSampleGrid(1920, 1080, settings.sampleLongSidePoints, frame.stride());
    classifySamplePoints(state.grid, frame.pixels(), settings, {}, evidenceRules, true, dt,
                         state.previous, state.current);
    if (state.current.suppressionNeeded) {
      suppressStaticSeeds(state.current, state.grid, settings);
      // The next run gets previous as its history, so it must hold the points as they stand after
      // suppression.
      state.previous = state.current;
    }
    collectRingComponents(state.grid, state.current, settings, ringRules, 1920, 1080,
                          state.ringScratch);
    rings = fitGlobalRings(state.ringFit, state.ringScratch.components,
                           state.ringScratch.componentNames, state.ringScratch.ringMask,
                           state.current, state.grid.columns, state.grid.rows, 1920, 1080);
    // Keeps the notes to this pass; the vector lives in state and would otherwise still hold those
    // of an earlier run.
    state.rawRegionNotes.clear();
    extractRawRegions(state.grid, state.current, settings, true, 1920, 1080, state.rawRegions,
                      &state.rawRegionNotes, &state.regionScratch);
  }
};

TEST(TableFrame, PlayGroupsBecomeRegionsAndTimersBecomeRings) {
  Table t;
  drawCards(t.frame, 500, 300, 4, 35);   // a play group
  drawCards(t.frame, 1200, 300, 3, 35);  // another
  t.frame.drawRing(300, 200, 44, 56, tallyrig::testing::kTimerOrange);
  t.frame.drawRing(1600, 250, 44, 56, tallyrig::testing::kTimerOrange);
  t.run(0.0);

  EXPECT_EQ(t.rings.matches.size(), 2u);
  // ASSERT rather than EXPECT, because the next lines index both regions.
  ASSERT_EQ(t.state.rawRegions.size(), 2u);
  const RawRegion& left = t.state.rawRegions[0];
  const RawRegion& right = t.state.rawRegions[1];
  EXPECT_NEAR(left.x, 500, 6);
  EXPECT_NEAR(left.x + left.w, 500 + 3 * 35 + 90, 6);
  EXPECT_NEAR(left.y, 300, 6);
  EXPECT_NEAR(left.y + left.h, 425, 6);
  EXPECT_NEAR(right.x, 1200, 6);
  EXPECT_GT(left.evidencePointCount, 0);
  EXPECT_GT(left.supportRatio, 0.8);
  // Both groups are 125 pixels high, but the left one is 195 wide and the right one 2 * 35 + 90 =
  // 160.
  EXPECT_GT(left.samplePointCount, right.samplePointCount);
}

TEST(TableFrame, GreyHandCardsAreHandCandidatesButNoRegions) {
  Table t;
  t.frame.fillRect(400, 850, 1100, 200, tallyrig::testing::kHandGrey);
  t.run(0.0);
  EXPECT_TRUE(t.state.rawRegions.empty());
  // The flags are 0 or 1, so their sum counts points. With 378 points along 1920 pixels a cell is
  // about 5.08 pixels, and the 1100 x 200 block holds roughly 8,500 of them.
  int handPoints = 0;
  for (uint8_t flag : t.state.current.handCandidate) handPoints += flag;
  EXPECT_GT(handPoints, 8000);
}

TEST(TableFrame, StaticCardsAreSuppressedAfterHoldSeconds) {
  Table t;
  drawCards(t.frame, 500, 300, 4, 35);
  // 75 runs would add up to only 4.95 s; the 76th passes 5 s.
  for (int frame = 0; frame < 76; ++frame) t.run(0.066);  // 76 x 0.066 = 5.016 s
  EXPECT_TRUE(t.state.rawRegions.empty());
  EXPECT_EQ(t.state.rawRegionNotes.size(), 0u);
  // A card that arrives now is a region of its own, the static ones stay quiet.
  drawCards(t.frame, 1200, 600, 1, 0);
  t.run(0.066);
  ASSERT_EQ(t.state.rawRegions.size(), 1u);
  EXPECT_NEAR(t.state.rawRegions[0].x, 1200, 6);
}

TEST(TableFrame, BlockAreasHideCards) {
  Table t;
  drawCards(t.frame, 500, 300, 4, 35);
  // Covers pixels 450..850 x 250..550, the whole group (500..695 x 300..425) with room to spare.
  t.settings.excludedRects = {{450, 250, 400, 300}};
  t.run(0.0);
  EXPECT_TRUE(t.state.rawRegions.empty());
}

TEST(RegionAnalysisState, ResetEmptiesWhatCarriesOverFrames) {
  Table t;
  drawCards(t.frame, 500, 300, 4, 35);
  t.frame.drawRing(300, 200, 44, 56, tallyrig::testing::kTimerOrange);
  t.run(0.066);
  t.state.lastTimestampMs = 1234;
  // Set by hand, since run() builds the grid directly and never touches the key. Like the values
  // below, it differs from the default so that the checks after reset() can tell a cleared field
  // from an unused one.
  t.state.gridKey = {1920, 1080, 378, 4 * 1920};
  t.state.tracks.push_back({});
  t.state.nextTrackId = 7;
  t.state.regionStats.rawCount = 3;
  t.state.stageTimes[2] = 1.5;
  t.state.splitRegions.push_back({});
  // The drawn ring has moved the counter on from 1; without that, finding 1 after reset() would
  // prove nothing.
  ASSERT_EQ(t.state.ringFit.nextRingNumber, 2);
  ASSERT_FALSE(t.state.rawRegions.empty());

  t.state.reset();
  EXPECT_EQ(t.state.lastTimestampMs, 0);
  EXPECT_TRUE(t.state.previous.seed.empty());
  EXPECT_TRUE(t.state.current.seed.empty());
  EXPECT_TRUE(t.state.tracks.empty());
  EXPECT_EQ(t.state.nextTrackId, 1);
  EXPECT_EQ(t.state.ringFit.nextRingNumber, 1);
  EXPECT_TRUE(t.state.rawRegions.empty());
  EXPECT_TRUE(t.state.rawRegionNotes.empty());
  EXPECT_EQ(t.state.regionStats.rawCount, 0);
  EXPECT_EQ(t.state.grid.pointCount(), 0);
  EXPECT_FALSE(t.state.grid.valid);
  // Key and grid are cleared together, so no key is left describing a grid that is gone.
  EXPECT_EQ(t.state.gridKey, GridKey{});
  // Left for the next pass to overwrite.
  EXPECT_EQ(t.state.stageTimes[2], 1.5);
  EXPECT_EQ(t.state.splitRegions.size(), 1u);
}

}  // namespace
