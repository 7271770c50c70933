/*
 * Checks how raw regions that are large but thinly filled are cut into denser pieces.
 * splitOverlayRegions first decides from a region's stored counts whether to try; a region not
 * tried is copied. Otherwise dense points are grouped into components, each is checked as a whole,
 * and a refused one is cut into bands of rows that are checked in turn. A region that yields no
 * piece is kept unchanged. Splitter holds the inputs and output lists of one such call, so the
 * field, settings and raw regions must be set before split runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regions/overlay_split.h"
#include "support/grid_field.h"

namespace {

using tallyrig::PixelRect;
using tallyrig::testing::GridField;
using namespace tallyrig;
using namespace tallyrig::regions;

// Sample count and support are stated by the caller, not counted from the grid. The split decision
// reads these stored values, so a test can claim 1200 samples on a field of 30 x 20 = 600 cells
// and still get an attempt.
RawRegion rawRegion(const std::string& id, PixelRect box, int samplePoints, double support) {
  RawRegion r;
  r.id = id;
  r.x = box.x, r.y = box.y, r.w = box.width, r.h = box.height;
  r.samplePointCount = samplePoints;
  r.componentPointCount = samplePoints;
  r.supportRatio = support;
  return r;
}

// A field of 5 x 5 pixel cells and one split call's outputs.
struct Splitter {
  GridField field;
  bool evidenceEnabled = false;
  std::vector<RawRegion> raw;
  std::vector<RawRegion> out;
  SplitCounters counters;
  std::vector<SplitPieceCheck> checks;
  std::vector<SplitDecision> decisions;
  std::vector<SplitRegionSummary> summaries;
  RegionScratch scratch;

  Splitter(int columns, int rows) : field(columns, rows) {}
  // Every active point sits in a dense window, so components follow the seeds.
  void everyActivePointDense() {
    field.settings.splitMinDensePoints = 1;
    field.settings.splitMinDensity = 0.0;
  }
  const std::vector<RawRegion>& split() {
    splitOverlayRegions(raw, out, field.grid, field.classification, field.settings,
                        evidenceEnabled, field.width, field.height, &counters, &checks,
                        &decisions, &summaries, &scratch);
    return out;
  }
  PixelRect whole() const { return {0, 0, field.width, field.height}; }
};

TEST(OverlaySplit, DecisionBoundaries) {
  struct Case {
    int samplePoints;
    double support;
    SplitDecisionCode code;
  };
  // An attempt needs at least 1200 sample points, a support below 0.38 and an estimate of at least
  // 32 active points. The estimate is samples times support, rounded to nearest: 31.4 becomes 31
  // and is too few, 31.6 becomes 32 and is tried.
  const Case cases[] = {
      {1200, 0.2, SplitDecisionCode::SplitAttempted},       // 240 active estimated
      {1199, 0.2, SplitDecisionCode::TooFewSamplePoints},
      {1200, 0.38, SplitDecisionCode::SupportHighEnough},
      {1200, 0.3799, SplitDecisionCode::SplitAttempted},
      {1200, 31.0 / 1200, SplitDecisionCode::TooFewActivePoints},  // estimate 31
      {1200, 32.0 / 1200, SplitDecisionCode::SplitAttempted},      // estimate 32
      {1200, 31.4 / 1200, SplitDecisionCode::TooFewActivePoints},  // rounds to 31
      {1200, 31.6 / 1200, SplitDecisionCode::SplitAttempted},      // rounds to 32
  };
  for (const Case& c : cases) {
    Splitter s(60, 40);
    s.raw = {rawRegion("raw-1", s.whole(), c.samplePoints, c.support)};
    s.split();
    ASSERT_EQ(s.decisions.size(), 1u);
    EXPECT_EQ(s.decisions[0].code, c.code) << c.samplePoints << " " << c.support;
    // Nothing dense to cut: every region stands unchanged, once.
    ASSERT_EQ(s.out.size(), 1u);
    EXPECT_EQ(s.out[0].samplePointCount, c.samplePoints);
    const bool attempted = c.code == SplitDecisionCode::SplitAttempted;
    EXPECT_EQ(s.counters.attempts, attempted ? 1 : 0);
    EXPECT_EQ(s.counters.passedThrough, attempted ? 0 : 1);
    EXPECT_EQ(s.counters.regionsWithoutPiece, attempted ? 1 : 0);
  }
}

TEST(OverlaySplit, DisabledSplitCopiesWithoutCountingAPassThrough) {
  Splitter s(60, 40);
  s.field.settings.overlaySplitEnabled = false;
  // 2000 samples at 0.1 meet the limits for an attempt (200 estimated active), so the switch alone
  // keeps the region whole.
  s.raw = {rawRegion("raw-1", s.whole(), 2000, 0.1)};
  s.split();
  EXPECT_EQ(s.decisions[0].code, SplitDecisionCode::SplitDisabled);
  EXPECT_EQ(s.out.size(), 1u);
  EXPECT_EQ(s.counters.passedThrough, 0);
}

TEST(OverlaySplit, GridWithoutMatchingSeedFlagsCopiesItsInput) {
  Splitter s(60, 40);
  s.raw = {rawRegion("raw-1", s.whole(), 2000, 0.1), rawRegion("raw-2", s.whole(), 10, 1.0)};
  // With one flag fewer than grid points the call copies both regions before any decision is
  // recorded.
  s.field.classification.seed.pop_back();
  s.split();
  EXPECT_FALSE(s.counters.seedFlagsMatchGrid);
  EXPECT_TRUE(s.decisions.empty());
  ASSERT_EQ(s.out.size(), 2u);
  EXPECT_EQ(s.out[1].id, "raw-2");
}

// Two blocks of cards joined by a line of lingering (inactive) seeds make one
// raw region of low support; the split cuts out the two blocks.
TEST(OverlaySplit, DenseBlocksJoinedBySparseActivityBecomePieces) {
  Splitter s(90, 30);
  s.field.seedBlock(0, 0, 12, 25);
  s.field.seedBlock(60, 0, 12, 25);
  // The joining seeds link the blocks into one raw region but do not count as active. The blocks
  // span 72 x 25 = 1800 cells with 600 active, about 0.33, which is under the 0.38 limit.
  s.field.seedBlock(12, 12, 48, 1, false);
  extractRawRegions(s.field.grid, s.field.classification, s.field.settings, false, s.field.width,
                    s.field.height, s.raw, nullptr, nullptr);
  ASSERT_EQ(s.raw.size(), 1u);
  EXPECT_LT(s.raw[0].supportRatio, 0.38);
  EXPECT_GE(s.raw[0].samplePointCount, 1200);
  s.split();
  ASSERT_EQ(s.decisions[0].code, SplitDecisionCode::SplitAttempted);
  ASSERT_EQ(s.out.size(), 2u);
  // Pieces keep the id of the region they came from, so ids are not unique in the output.
  EXPECT_EQ(s.out[0].id, "raw-1");
  EXPECT_EQ(s.out[1].id, "raw-1");
  EXPECT_LE(s.out[0].x, 0);
  EXPECT_NEAR(s.out[0].x + s.out[0].w, 12 * 5, 6);
  EXPECT_NEAR(s.out[1].x, 60 * 5, 3);
  EXPECT_NEAR(s.out[1].x + s.out[1].w, 72 * 5, 6);
  EXPECT_NEAR(s.out[0].h, 25 * 5, 3);
  for (const RawRegion& piece : s.out) {
    EXPECT_GE(piece.supportRatio, 0.9);
    EXPECT_EQ(piece.componentPointCount, piece.samplePointCount);
    EXPECT_DOUBLE_EQ(piece.pointDensity,
                     static_cast<double>(piece.samplePointCount) / (piece.w * piece.h));
  }
  EXPECT_EQ(s.counters.piecesAccepted, 2);
  ASSERT_EQ(s.summaries.size(), 1u);
  EXPECT_EQ(s.summaries[0].denseComponentCount, 2);
  EXPECT_EQ(s.summaries[0].densePointTotal, 2 * 12 * 25);
}

TEST(OverlaySplit, DenseWindowNeedsItsCountAndItsFraction) {
  // 9 x 5 window of 45 points: 8 active fall below 0.18, 9 reach it.
  for (const auto& [active, dense] : {std::pair{8, false}, {9, true}}) {
    GridField f(30, 20);
    // The window is centred on row 10, column 15, with 2 rows and 4 columns to each side: rows 8
    // to 12, columns 11 to 19. The seeds lie in its top row; 8 of 45 is 0.178 and 9 of 45 is 0.2.
    for (int i = 0; i < active; ++i) f.seed(11 + i % 9, 8 + i / 9);
    EXPECT_EQ(isDenseWindow(f.grid, f.classification, f.settings, 10, 15, 2, 4), dense) << active;
  }
  // At the corner the window is cut to 5 x 3 points, so 8 active are dense.
  GridField f(30, 20);
  f.seedBlock(0, 0, 4, 2);
  EXPECT_TRUE(isDenseWindow(f.grid, f.classification, f.settings, 0, 0, 2, 4));
  // Excluded points count neither way: with five of the active ones excluded,
  // three are left.
  f.settings.excludedRects = {{0, 0, 13, 10}};
  EXPECT_FALSE(isDenseWindow(f.grid, f.classification, f.settings, 0, 0, 2, 4));
  // Row -1 and column 30 lie outside the 20 rows and 30 columns; a centre off the grid gives
  // false.
  EXPECT_FALSE(isDenseWindow(f.grid, f.classification, f.settings, -1, 0, 2, 4));
  EXPECT_FALSE(isDenseWindow(f.grid, f.classification, f.settings, 0, 30, 2, 4));
}

// Row counts 9, 9, 2, 9, 1, 1, 9: threshold max(ceil(3.15), 3) = 4; rows 0 to 3
// make one band (row 2 is passed over), rows 4 and 5 close it, row 6 is a band.
TEST(OverlaySplit, RefusedComponentIsCutIntoRowBands) {
  Splitter s(30, 20);
  s.everyActivePointDense();
  const int counts[] = {9, 9, 2, 9, 1, 1, 9};
  for (int row = 0; row < 7; ++row) s.field.seedBlock(0, row, counts[row], 1);
  // The component has 40 active of 7 x 9 = 63 cells, about 0.63, and misses 0.7. Rows 0 to 3 hold
  // 29 of 36, about 0.81, and row 6 holds 9 of 9, which also clears the gate of 5 points.
  s.field.settings.extraSupportRatio = 0.7;
  s.field.settings.extraPointGate = 5;
  s.raw = {rawRegion("raw-1", s.whole(), 1200, 0.2)};
  s.split();
  ASSERT_EQ(s.checks.size(), 3u);
  EXPECT_FALSE(s.checks[0].accepted);  // the whole component, support about 0.6
  EXPECT_EQ(s.checks[0].box.y, 0);
  EXPECT_EQ(s.checks[0].box.height, 36);
  EXPECT_TRUE(s.checks[1].accepted);
  EXPECT_EQ(s.checks[1].box.y, 0);
  EXPECT_EQ(s.checks[1].box.height, 21);  // rows 0 to 3 (y 2 to 17)
  EXPECT_TRUE(s.checks[2].accepted);
  // A box reaches 3 px past its outermost sample points: 32 - 3 = 29, and 3 + 1 + 3 = 7 high. At
  // the top 2 - 3 is cut to 0, so the first band is 21 high and not 22.
  EXPECT_EQ(s.checks[2].box.y, 29);  // row 6 (y 32) alone
  EXPECT_EQ(s.checks[2].box.height, 7);
  ASSERT_EQ(s.out.size(), 2u);
  EXPECT_EQ(s.out[1].samplePointCount, 9);
}

TEST(OverlaySplit, RegionWhosePiecesAreAllRefusedStandsOnceUnchanged) {
  Splitter s(30, 20);
  s.everyActivePointDense();
  s.field.seedBlock(2, 2, 9, 6);
  // No support ratio can reach 1.1, so the component and its row bands are all refused.
  s.field.settings.extraSupportRatio = 1.1;
  s.raw = {rawRegion("raw-1", s.whole(), 1200, 0.2)};
  s.split();
  ASSERT_EQ(s.out.size(), 1u);
  EXPECT_EQ(s.out[0].w, s.field.width);
  EXPECT_FALSE(s.checks.empty());
  EXPECT_EQ(s.counters.regionsWithoutPiece, 1);
  ASSERT_EQ(s.summaries.size(), 1u);
  EXPECT_TRUE(s.summaries[0].noPieceAccepted);
}

TEST(OverlaySplit, PiecesWithTooFewEvidencePointsAreRefused) {
  Splitter s(30, 20);
  s.everyActivePointDense();
  s.field.seedBlock(2, 2, 6, 6);
  s.field.seedBlock(20, 2, 6, 6);
  // Both evidence points lie in the left block, which just meets the minimum of 2; the right block
  // has none and is refused.
  s.field.evidence(3, 3);
  s.field.evidence(4, 4);
  s.field.settings.evidenceMinPoints = 2;
  s.evidenceEnabled = true;
  s.raw = {rawRegion("raw-1", s.whole(), 1200, 0.2)};
  s.split();
  ASSERT_EQ(s.out.size(), 1u);
  EXPECT_LT(s.out[0].x, 20);
  EXPECT_EQ(s.out[0].evidencePointCount, 2);
}

// Thirteen separate blocks inside the third raw region: the pieces carry its id
// and stop at the cap.
TEST(OverlaySplit, PiecesStopAtTheCap) {
  // All 13 blocks become pieces only under the cap of 20, and a cap of 0 still yields one. The two
  // regions copied ahead do not count towards the cap.
  for (const auto& [cap, pieces] : {std::pair{12, 12}, {3, 3}, {0, 1}, {20, 13}}) {
    Splitter s(80, 20);
    s.everyActivePointDense();
    for (int i = 0; i < 13; ++i) s.field.seedBlock(1 + 6 * i, 5, 3, 3);
    s.field.settings.extraPointGate = 5;
    s.field.settings.splitAuxCount = cap;
    s.raw = {rawRegion("raw-1", {0, 0, 10, 10}, 40, 0.9),
             rawRegion("raw-2", {0, 0, 10, 10}, 40, 0.9),
             rawRegion("raw-3", s.whole(), 1600, 0.1)};
    s.split();
    ASSERT_EQ(s.out.size(), 2u + pieces) << cap;
    EXPECT_EQ(s.out[0].id, "raw-1");
    EXPECT_EQ(s.out[1].id, "raw-2");
    for (size_t i = 2; i < s.out.size(); ++i) EXPECT_EQ(s.out[i].id, "raw-3");
    // Components are counted only until the cap is reached, so a cap of 3 reports 3 and not 13.
    // The summary for raw-3 is the first because copied regions get none.
    EXPECT_EQ(s.summaries[0].denseComponentCount, pieces) << cap;
    EXPECT_EQ(s.counters.passedThrough, 2);
  }
}

TEST(OverlaySplit, CapReachedInsideTheBandWalkStopsAtOnce) {
  Splitter s(30, 30);
  s.everyActivePointDense();
  // One component refused whole whose three bands would each be accepted.
  for (int band = 0; band < 3; ++band) {
    // Full bands of 4 rows are linked by single points in column 0: 116 active of 180 cells, about
    // 0.64, so the whole misses 0.7 while each band alone has 1.0. The link rows hold 1 point,
    // below the row threshold of 4, and so separate the bands.
    s.field.seedBlock(0, 8 * band, 9, 4);
    if (band < 2) {
      for (int r = 4; r < 8; ++r) s.field.seed(0, 8 * band + r);
    }
  }
  s.field.settings.extraSupportRatio = 0.7;
  s.field.settings.extraPointGate = 5;
  s.field.settings.splitAuxCount = 2;
  s.raw = {rawRegion("raw-1", s.whole(), 1200, 0.2)};
  s.split();
  EXPECT_EQ(s.out.size(), 2u);
  EXPECT_EQ(s.checks.size(), 3u);  // the whole component and two bands
}

}  // namespace
