// The hand-colour bootstrap on frames whose sample grid has 5 x 5 pixel cells: a
// coloured strip beside a white card column, moved, shortened and cut to show each
// way a candidate is judged.
#include "regions/hand_color_bootstrap.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/log.h"
#include "support/synthetic_frame.h"

namespace {

using tallyrig::ColorRule;
using tallyrig::PixelRect;
using tallyrig::regions::detectHandColorCandidates;
using tallyrig::regions::HandColorBootstrapParams;
using tallyrig::regions::HandColorBootstrapResult;
using tallyrig::testing::kCardWhite;
using tallyrig::testing::kTableGreen;
using tallyrig::testing::Rgb;
using tallyrig::testing::SyntheticFrame;

// The frame is 400 x 200 pixels, so 80 points along the long side are 5 pixels apart.
constexpr int kColumns = 80;
constexpr int kRows = 40;
constexpr Rgb kTeal{100, 180, 170};

// Each bound lies ten away from kTeal, which passes, while felt and card white do not. The limits
// on channel differences stay unset.
ColorRule tealRule(const char* id = "teal") {
  ColorRule rule;
  rule.id = id;
  rule.r_min = 90, rule.r_max = 110, rule.g_min = 170, rule.g_max = 190, rule.b_min = 160, rule.b_max = 180;
  return rule;
}

// Counted in grid cells, not pixels: the first column and row, then the extent.
struct GridBlock {
  int column;
  int row;
  int columns;
  int rows;
};

// Paints exactly the sample points of the block: even rows sample pixel 5k + 2, odd
// rows 5k + 4 or 5k + 5.
void paintPoints(SyntheticFrame& frame, GridBlock block, Rgb colour) {
  // The shift by one pixel fits both kinds of row. Two columns from 18 on paint x 91 to 100, which
  // holds the even-row samples 92 and 97 and the odd-row samples 95 and 100, but neither 90 of
  // column 17 nor 102 of column 20.
  frame.fillRect(5 * block.column + 1, 5 * block.row, 5 * block.columns, 5 * block.rows, colour);
}

HandColorBootstrapParams gridParams(bool guandanLike = false) {
  HandColorBootstrapParams params;
  params.sampleLongSidePoints = kColumns;
  params.guandanLike = guandanLike;
  return params;
}

const PixelRect kWholeFrame{0, 0, 5 * kColumns, 5 * kRows};
// The card face takes columns 20 to 23 and rows 10 to 19. The strips in the tests are placed
// against its left edge, column 20.
constexpr GridBlock kWhiteColumn{20, 10, 4, 10};

HandColorBootstrapResult detectStrip(const std::vector<GridBlock>& strips, bool guandanLike = false) {
  SyntheticFrame frame(5 * kColumns, 5 * kRows, kTableGreen);
  paintPoints(frame, kWhiteColumn, kCardWhite);
  for (const GridBlock& strip : strips) paintPoints(frame, strip, kTeal);
  // The time 40 and the frame number 7 come back in the result as timestampMs and the end of
  // bootstrapId.
  return detectHandColorCandidates(frame.input(40), kWholeFrame, {tealRule()}, {"teal"}, gridParams(guandanLike), 7,
                                   nullptr, nullptr);
}

TEST(HandColorBootstrap, JudgesEachStripBesideTheCardFace) {
  struct Case {
    const char* what;
    GridBlock strip;
    bool guandanLike;
    const char* reason;  // "" when accepted
    int hitPoints;
    int adjacencyGap;
    int adjacencyPoints;
    int topOverflow;
  };
  // The rows sit on both sides of the limits. Two empty columns are accepted and three are not.
  // Five hits are too few, while six get as far as the adjacency check. Rows 7 to 19 start three
  // above the face and are refused unless guandanLike is set; rows 8 to 19 start two above and
  // pass. adjacencyPoints counts the rows shared with the face, so it is 10 for a strip of 20
  // hits.
  const std::vector<Case> cases = {
      {"directly left, all rows shared", {18, 10, 2, 10}, false, "", 20, 0, 10, 0},
      {"two empty columns away", {16, 10, 2, 10}, false, "", 20, 2, 10, 0},
      {"three empty columns away", {15, 10, 2, 10}, false, "no_adjacent_white", 20, 0, 0, 0},
      {"five points", {19, 10, 1, 5}, false, "below_min_hit_points", 5, 0, 5, 0},
      {"three shared rows", {18, 17, 2, 3}, false, "insufficient_adjacency", 6, 0, 3, 0},
      {"three rows above the face", {18, 7, 2, 13}, false, "vertical_overflow", 26, 0, 10, 3},
      {"three rows above, Guandan", {18, 7, 2, 13}, true, "", 26, 0, 10, 3},
      {"two rows above the face", {18, 8, 2, 12}, false, "", 24, 0, 10, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HandColorBootstrapResult result = detectStrip({c.strip}, c.guandanLike);
    // A refused strip is still listed with its reason, so each row expects one candidate.
    ASSERT_EQ(result.candidates.size(), 1u);
    const auto& candidate = result.candidates[0];
    EXPECT_EQ(candidate.rejectReason, c.reason);
    EXPECT_EQ(candidate.accepted, std::string(c.reason).empty());
    EXPECT_EQ(candidate.ruleId, "teal");
    EXPECT_EQ(candidate.hitPoints, c.hitPoints);
    EXPECT_EQ(candidate.adjacencyGap, c.adjacencyGap);
    EXPECT_EQ(candidate.adjacencyPoints, c.adjacencyPoints);
    EXPECT_EQ(candidate.topOverflow, c.topOverflow);
    EXPECT_EQ(candidate.bottomOverflow, 0);
  }
  // The id and the time are filled in even when no strip was painted.
  EXPECT_EQ(detectStrip({}).bootstrapId, "hand-color-7");
  EXPECT_EQ(detectStrip({}).timestampMs, 40);
}

TEST(HandColorBootstrap, BoxesReachHalfACellPastTheOuterPoints) {
  const HandColorBootstrapResult result = detectStrip({{18, 10, 2, 10}});
  ASSERT_EQ(result.candidates.size(), 1u);
  const auto& c = result.candidates[0];
  // Points x 92..100 (odd rows shifted), y 52..97: floor(92 - 2.5), ceil(100 + 2.5 + 1).
  EXPECT_EQ(c.candidateBox.x, 89);
  // Likewise floor(52 - 2.5) = 49 at the top and ceil(97 + 2.5 + 1) = 101 at the bottom, where the
  // end is one past the last pixel.
  EXPECT_EQ(c.candidateBox.y, 49);
  EXPECT_EQ(c.candidateBox.x + c.candidateBox.width, 104);
  EXPECT_EQ(c.candidateBox.y + c.candidateBox.height, 101);
  // The first white point lies at x 102, and floor(102 - 2.5) = 99. The two boxes therefore
  // overlap by a few pixels although their points do not.
  EXPECT_EQ(c.whiteBox.x, 99);
  EXPECT_EQ(c.mergedBox.x, 89);
  EXPECT_EQ(c.mergedBox.x + c.mergedBox.width, c.whiteBox.x + c.whiteBox.width);
}

TEST(HandColorBootstrap, NearFragmentsOfOneRuleAreOnePatch) {
  struct Case {
    GridBlock second;
    size_t candidates;
  };
  // The first fragment sits at columns 10..11, far from the card face.
  const std::vector<Case> cases = {
      {{14, 10, 2, 10}, 1},  // two empty columns, ten shared rows
      {{15, 10, 2, 10}, 2},  // three empty columns
      {{14, 16, 2, 4}, 1},   // four shared rows
      {{14, 17, 2, 3}, 2},   // three shared rows
  };
  // None of these patches comes near enough to the card face to be accepted. Joining is judged
  // before acceptance, so the number of candidates shows it all the same.
  for (const Case& c : cases) {
    // Labels a failure with column and row in one number, such as 1410 for column 14, row 10.
    SCOPED_TRACE(c.second.column * 100 + c.second.row);
    const HandColorBootstrapResult result = detectStrip({{10, 10, 2, 10}, c.second});
    ASSERT_EQ(result.candidates.size(), c.candidates);
    if (c.candidates == 1) {
      // A joined patch adds up the hits of its parts, for example 20 + 2 x 4 = 28 with four shared
      // rows.
      EXPECT_EQ(result.candidates[0].hitPoints, 20 + c.second.columns * c.second.rows);
    }
  }
}

TEST(HandColorBootstrap, RulesAreNamedByPositionWhereNoIdIsGiven) {
  SyntheticFrame frame(5 * kColumns, 5 * kRows, kTableGreen);
  paintPoints(frame, kWhiteColumn, kCardWhite);
  paintPoints(frame, {18, 10, 2, 10}, kTeal);
  // The three rules have the same bounds, so each finds the same strip and gives a candidate of
  // its own. Their own ids a, b and c do not appear in the result: names come from the separate id
  // list, which is shorter than the rule list, and the third rule becomes rule-2 by its position.
  const std::vector<ColorRule> rules = {tealRule("a"), tealRule("b"), tealRule("c")};
  const auto result =
      detectHandColorCandidates(frame.input(), kWholeFrame, rules, {"first", ""}, gridParams(), 1, nullptr, nullptr);
  std::vector<std::string> ids;
  for (const auto& candidate : result.candidates) ids.push_back(candidate.ruleId);
  EXPECT_EQ(ids, (std::vector<std::string>{"first", "rule-1", "rule-2"}));
}

TEST(HandColorBootstrap, CandidatesAreOrderedByRuleThenRowThenColumn) {
  SyntheticFrame frame(5 * kColumns, 5 * kRows, kTableGreen);
  paintPoints(frame, {60, 2, 2, 4}, kTeal);   // upper right
  paintPoints(frame, {5, 20, 2, 4}, kTeal);   // lower left
  paintPoints(frame, {30, 20, 2, 4}, kTeal);  // lower middle
  ColorRule pale = tealRule("pale");
  // The red channel of kTeal is 100, so this range excludes it. The rule still takes position 0,
  // which makes the teal rule rule-1.
  pale.r_min = 240, pale.r_max = 255;  // matches nothing here
  const auto result = detectHandColorCandidates(frame.input(), kWholeFrame, {pale, tealRule("teal")}, {},
                                                gridParams(), 1, nullptr, nullptr);
  ASSERT_EQ(result.candidates.size(), 3u);
  // The patch at column 60 comes first because its row 2 is above row 20; columns decide only
  // between the two patches that start on the same row.
  EXPECT_EQ(result.candidates[0].minRow, 2);
  EXPECT_EQ(result.candidates[1].minCol, 5);
  EXPECT_EQ(result.candidates[2].minCol, 30);
  EXPECT_EQ(result.candidates[0].ruleId, "rule-1");
}

TEST(HandColorBootstrap, ExcludedPointsNeitherHitNorCountAsWhite) {
  SyntheticFrame frame(5 * kColumns, 5 * kRows, kTableGreen);
  paintPoints(frame, kWhiteColumn, kCardWhite);
  paintPoints(frame, {18, 10, 2, 10}, kTeal);
  // Covers x 85 to 101: all strip samples, the last at 100, but not the first white sample at 102.
  const std::vector<PixelRect> overStrip = {{85, 0, 17, 200}};
  EXPECT_TRUE(detectHandColorCandidates(frame.input(), kWholeFrame, {tealRule()}, {}, gridParams(), 1, &overStrip,
                                        nullptr)
                  .candidates.empty());
  // Covers x 101 to 130: all white samples, from 102 to 120, but none of the strip. The strip is
  // still found and then has no card face beside it.
  const std::vector<PixelRect> overWhite = {{101, 0, 30, 200}};
  const auto result =
      detectHandColorCandidates(frame.input(), kWholeFrame, {tealRule()}, {}, gridParams(), 1, &overWhite, nullptr);
  ASSERT_EQ(result.candidates.size(), 1u);
  EXPECT_EQ(result.candidates[0].rejectReason, "no_adjacent_white");
}

TEST(HandColorBootstrap, OnlyPointsInsideTheHandRectangleCount) {
  SyntheticFrame frame(5 * kColumns, 5 * kRows, kTableGreen);
  paintPoints(frame, kWhiteColumn, kCardWhite);
  paintPoints(frame, {18, 10, 2, 10}, kTeal);
  paintPoints(frame, {60, 10, 2, 10}, kTeal);
  // The second strip starts beyond x 300, outside the 200 pixel wide rectangle, and must not
  // appear even as a refused candidate.
  const auto result = detectHandColorCandidates(frame.input(), {0, 0, 200, 200}, {tealRule()}, {}, gridParams(), 1,
                                                nullptr, nullptr);
  ASSERT_EQ(result.candidates.size(), 1u);
  EXPECT_TRUE(result.candidates[0].accepted);
}

TEST(HandColorBootstrap, ANearWhitePointNeverHits) {
  SyntheticFrame frame(5 * kColumns, 5 * kRows, kTableGreen);
  paintPoints(frame, kWhiteColumn, kCardWhite);
  // This rule accepts the full range of each channel, so its colour bounds cannot keep the card
  // points out.
  ColorRule everything;
  everything.id = "everything";
  everything.r_min = 0, everything.r_max = 255, everything.g_min = 0, everything.g_max = 255;
  everything.b_min = 0, everything.b_max = 255;
  const auto result = detectHandColorCandidates(frame.input(), {95, 45, 30, 60}, {everything}, {}, gridParams(), 1,
                                                nullptr, nullptr);
  // The rectangle holds the white column and a rim of felt: the felt is the one patch.
  for (const auto& candidate : result.candidates) {
    EXPECT_LT(candidate.candidateBox.x, 100);
  }
  EXPECT_FALSE(result.candidates.empty());
}

TEST(HandColorBootstrap, StoredPointColoursStandInForTheFrame) {
  SyntheticFrame plain(5 * kColumns, 5 * kRows, kTableGreen);
  SyntheticFrame drawn(5 * kColumns, 5 * kRows, kTableGreen);
  paintPoints(drawn, kWhiteColumn, kCardWhite);
  paintPoints(drawn, {18, 10, 2, 10}, kTeal);
  // Built with the same size, point count and stride as the detector's own grid, so that entry i
  // of the stored colours belongs to point i there.
  const auto grid = tallyrig::regions::buildSampleGrid(drawn.width(), drawn.height(), kColumns, drawn.stride());
  tallyrig::regions::PointClassification classification;
  for (int i = 0; i < grid.pointCount(); ++i) {
    // The offset leads straight to the red byte of the point, with green and blue after it.
    const uint8_t* p = drawn.pixels() + grid.byteOffset[i];
    classification.r.push_back(p[0]);
    classification.g.push_back(p[1]);
    classification.b.push_back(p[2]);
  }
  const auto stored = detectHandColorCandidates(plain.input(), kWholeFrame, {tealRule()}, {}, gridParams(), 1,
                                                nullptr, &classification);
  // The plain frame has neither strip nor card face, so an accepted candidate can come only from
  // the stored colours.
  ASSERT_EQ(stored.candidates.size(), 1u);
  EXPECT_TRUE(stored.candidates[0].accepted);
  classification.b.pop_back();  // another grid's bytes: the frame is read instead
  EXPECT_TRUE(detectHandColorCandidates(plain.input(), kWholeFrame, {tealRule()}, {}, gridParams(), 1, nullptr,
                                        &classification)
                  .candidates.empty());
}

// Turns the bootstrap trace on and collects the log in out for as long as it lives. The
// environment variable and the shared logger belong to the whole process, so the destructor resets
// both; otherwise later tests would go on tracing.
struct TraceCapture {
  TraceCapture() {
    setenv("TALLYRIG_BOOTSTRAP_TRACE", "1", 1);
    auto logger = std::make_shared<spdlog::logger>("trace", std::make_shared<spdlog::sinks::ostream_sink_mt>(out));
    logger->set_level(spdlog::level::trace);
    tallyrig::log::setSharedLogger(logger, tallyrig::log::Severity::Debug);
  }
  ~TraceCapture() {
    // The sink writes into out by reference. The shared logger is taken away here, in the
    // destructor body, which runs before out is destroyed.
    tallyrig::log::setSharedLogger(nullptr);
    unsetenv("TALLYRIG_BOOTSTRAP_TRACE");
  }
  std::ostringstream out;
};

TEST(HandColorBootstrap, TraceListsTheRulesAndEveryCandidate) {
  SyntheticFrame frame(5 * kColumns, 5 * kRows, kTableGreen);
  paintPoints(frame, kWhiteColumn, kCardWhite);
  paintPoints(frame, {18, 10, 2, 10}, kTeal);
  // Three points, below the minimum, give a second candidate that is refused before any white is
  // looked for.
  paintPoints(frame, {40, 30, 1, 3}, kTeal);
  ColorRule rule = tealRule("own-id");
  // Both extra limits leave kTeal matching: its channels differ by at most 180 - 100 = 80, and
  // green minus blue is 180 - 170 = 10. They are set so that the trace shows values beside the
  // unset limits, which print as null.
  rule.max_channel_delta = 90;
  rule.g_minus_b_min = -5;
  std::string text;
  {
    TraceCapture capture;
    detectHandColorCandidates(frame.input(), kWholeFrame, {rule}, {}, gridParams(), 12, nullptr, nullptr);
    // Copied out before the capture ends, as the stream goes with it.
    text = capture.out.str();
  }
  EXPECT_NE(text.find("[tallyrig::regions::detectHandColorCandidates] [rules-trace] count=1 guandanLike=0\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[rules-trace] id=own-id r=90..110 g=170..190 b=160..180 maxDelta=90 dom=null minDom=null "
                      "rg=null..null rb=null..null gb=-5..null\n"),
            std::string::npos)
      << text;
  // The grid is written as rows x columns, and 40 x 80 is 3200 points.
  EXPECT_NE(text.find("[bootstrap-trace] frame=12 grid=40x80 points=3200 candidates=2\n"), std::string::npos) << text;
  // The trace writes boxes as first and last pixel, both included, so the box that ends at x 104
  // prints 103. The name is rule-0 because no id list was passed, while the rules trace above
  // prints the rule's own id.
  EXPECT_NE(text.find("[bootstrap-trace]   rule=rule-0 hit=20 accepted=1 reject=- cand=(89,49,103,100) "
                      "white=(99,49,123,100) merged=(89,49,123,100) adjGap=0 adjPts=10 topOv=0 botOv=0\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("rule=rule-0 hit=3 accepted=0 reject=below_min_hit_points cand="), std::string::npos) << text;
  // A candidate without a white box keeps a zero rectangle, whose last pixel works out as 0 + 0 -
  // 1 = -1.
  EXPECT_NE(text.find("white=(0,0,-1,-1)"), std::string::npos) << text;
}

// The rule trace is written before the rectangle is clamped to the frame, so a hand
// rectangle outside the frame still shows which rules were asked for.
TEST(HandColorBootstrap, NothingToTestGivesNoCandidatesAndOnlyTheTraceBeforeTheClamp) {
  SyntheticFrame frame(5 * kColumns, 5 * kRows, kTableGreen);
  struct Case {
    const char* what;
    PixelRect rect;
    std::vector<ColorRule> rules;
    bool rulesTraced;
  };
  // The first rectangle has a size and a rule, so it gets past the early return and is traced
  // before the clamp leaves nothing of it. The other two return before any trace is written.
  const std::vector<Case> cases = {
      {"outside the frame", {500, 300, 50, 50}, {tealRule()}, true},
      {"empty rectangle", {10, 10, 0, 50}, {tealRule()}, false},
      {"no rules", kWholeFrame, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    HandColorBootstrapResult result;
    {
      // A new capture for each case keeps the trace of one case out of the next one's text.
      TraceCapture capture;
      result = detectHandColorCandidates(frame.input(), c.rect, c.rules, {}, gridParams(), 3, nullptr, nullptr);
      text = capture.out.str();
    }
    EXPECT_TRUE(result.candidates.empty());
    EXPECT_EQ(result.bootstrapId, "hand-color-3");
    EXPECT_EQ(text.find("[rules-trace]") != std::string::npos, c.rulesTraced) << text;
    EXPECT_EQ(text.find("[bootstrap-trace]"), std::string::npos) << text;
  }
  // A frame the grid cannot be built on.
  tallyrig::FrameInput broken = frame.input();
  // One byte less than the 4 x 400 = 1600 that a row of pixels needs.
  broken.rowStride = 4 * broken.width - 1;
  EXPECT_TRUE(detectHandColorCandidates(broken, kWholeFrame, {tealRule()}, {}, gridParams(), 1, nullptr, nullptr)
                  .candidates.empty());
}

}  // namespace
