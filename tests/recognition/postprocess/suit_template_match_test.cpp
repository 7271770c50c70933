// The suit matcher's decisions on given segmentations: growing the search box, the red
// shape test, the distance limit and margins, placement and failures.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "recognition/postprocess/suit_matching.h"
#include "recognition/postprocess/suit_template_match.h"
#include "recognition/postprocess/suit_templates.h"
#include "support/synthetic_frame.h"

namespace {

using namespace tallyrig::postprocess;
using tallyrig::config::CardSuitSettings;
using tallyrig::FrameInput;
using tallyrig::testing::kCardWhite;
using tallyrig::testing::SyntheticFrame;

// Copies one template out of the flat table, widening its cells to the int32_t of a segmentation
// grid. The index is not checked, so it must be from 0 to kSuitTemplateCount - 1.
std::vector<int32_t> templateGrid(int index) {
  const int8_t* t = kSuitTemplates.data() + static_cast<size_t>(index) * kSuitTemplateCells;
  return std::vector<int32_t>(t, t + kSuitTemplateCells);
}

// Builds what a segmenter would return for a mark with this grid, without any pixels. Sides are
// named in lower case, and a name that is none of the four sets no flag.
SuitMarkerSegmentation markerOf(std::vector<int32_t> grid, std::vector<std::string> touched = {}) {
  SuitMarkerSegmentation seg;
  seg.grid = std::move(grid);
  for (const std::string& side : touched) {
    // The earlier value is kept in each step, so {"left", "bottom"} ends with both flags set
    // instead of only the last one.
    seg.touchesLeft = seg.touchesLeft || side == "left";
    seg.touchesTop = seg.touchesTop || side == "top";
    seg.touchesRight = seg.touchesRight || side == "right";
    seg.touchesBottom = seg.touchesBottom || side == "bottom";
  }
  // Moved only after the loop has read the names. From here on touched must not be relied on,
  // which is why the next line asks seg.touchedSides.
  seg.touchedSides = std::move(touched);
  if (!seg.touchedSides.empty()) seg.reason = "component_touches_roi_boundary";
  return seg;
}

// One white frame, built on first use, serves all tests with a fake segmenter, since those never
// look at its pixels.
const SyntheticFrame& blankFrame() {
  static const SyntheticFrame frame(64, 64, kCardWhite);
  return frame;
}
// Fake segmenters ignore this box too. For the real one it is a usable glyph of about 6 by 10
// pixels on a 64 pixel frame, so a refusal there comes from the frame.
const NormBox kGlyph{0.2f, 0.2f, 0.1f, 0.15f};

TEST(SuitTemplates, AreGridsOfSixteenLevelsInsideTheirMargins) {
  for (int index = 0; index < kSuitTemplateCount; ++index) {
    const std::vector<int32_t> grid = templateGrid(index);
    int ink = 0;
    for (int row = 0; row < 32; ++row) {
      for (int col = 0; col < 32; ++col) {
        const int32_t value = grid[row * 32 + col];
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 15);
        // Ink may lie in rows and columns 2 to 28 only. spadeWithExtraDistance builds on this: it
        // writes into rows 0, 1, 30 and 31 and counts on every template being zero there.
        if (row < 2 || row > 28 || col < 2 || col > 28) EXPECT_EQ(value, 0) << index << " " << row << "," << col;
        ink += value;
      }
    }
    // Asks for more ink than 150 cells at the full level of 15, that is more than 2250 in sum over
    // the 1024 cells.
    EXPECT_GT(ink, 15 * 150) << "template " << index << " is nearly empty";
  }
}

TEST(SuitTemplates, RedTemplatesPassTheirOwnShapeTest) {
  // The first template of each red suit must give a definite answer; the loops below also accept
  // no answer from the others.
  EXPECT_EQ(checkRedShape(templateGrid(kHeartTemplates.first)), kHearts);
  EXPECT_EQ(checkRedShape(templateGrid(kDiamondTemplates.first)), kDiamonds);
  // A narrow diamond's top edge may say nothing, but no red template contradicts itself.
  for (int index = kHeartTemplates.first; index <= kHeartTemplates.last; ++index) {
    EXPECT_NE(checkRedShape(templateGrid(index)), kDiamonds) << index;
  }
  for (int index = kDiamondTemplates.first; index <= kDiamondTemplates.last; ++index) {
    EXPECT_NE(checkRedShape(templateGrid(index)), kHearts) << index;
  }
  // A grid one cell short is refused with no answer, even when full of ink, and so is a grid of
  // the right size without ink.
  EXPECT_EQ(checkRedShape(std::vector<int32_t>(1023, 15)), std::nullopt);
  EXPECT_EQ(checkRedShape(std::vector<int32_t>(1024, 0)), std::nullopt);
}

// The margin is passed in ready made and fits the distances: (5.2 - 5.0) / 5.2 is about 0.04, (30
// - 5) / 30 about 0.83. When changing a distance, change the margin with it.
struct RedCase {
  const char* name;
  double heart;
  double diamond;
  double margin;
  int gridTemplate;  // -1: a blank grid, whose top edge says nothing
  std::optional<std::string> suit;
};

class RedDecision : public ::testing::TestWithParam<RedCase> {};

TEST_P(RedDecision, TakesTemplatesAndTheShapeTogether) {
  const RedCase& c = GetParam();
  // The -1 has to be caught here, because templateGrid would turn it into an address before the
  // table.
  const std::vector<int32_t> grid = c.gridTemplate < 0 ? std::vector<int32_t>(1024, 0) : templateGrid(c.gridTemplate);
  EXPECT_EQ(decideRedSuit(c.heart, c.diamond, c.margin, grid, CardSuitSettings{}), c.suit) << c.name;
}

// In a close call the shape decides, and without a shape there is no suit. A clear lead needs no
// shape, but a shape that contradicts it gives no suit at all rather than the other one. At a
// distance of exactly 20.0 even a fitting shape does not help, as the limit is strict.
INSTANTIATE_TEST_SUITE_P(
    Cases, RedDecision,
    ::testing::Values(RedCase{"close_call_heart_shape", 5.0, 5.2, 0.04, 1, "♥"},
                      RedCase{"close_call_diamond_shape", 5.0, 5.2, 0.04, 4, "♦"},
                      RedCase{"close_call_no_shape", 5.0, 5.2, 0.04, -1, std::nullopt},
                      RedCase{"heart_contradicted_by_a_point", 5.0, 30.0, 0.83, 4, std::nullopt},
                      RedCase{"heart_confirmed", 5.0, 30.0, 0.83, 1, "♥"},
                      RedCase{"diamond_without_shape", 30.0, 5.0, 0.83, -1, "♦"},
                      RedCase{"at_the_limit", 20.0, 30.0, 0.33, 1, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Spade template 13 with `extra` squared difference added on cells every template
// leaves empty, so that its distance to spades is exactly extra / 1024.
std::vector<int32_t> spadeWithExtraDistance(int extra) {
  // A level of 15 on an empty cell adds 225 and a level of 1 adds 1. For 20480 that makes 91 cells
  // of 15 (20475) and 5 cells of 1, 96 in all.
  std::vector<int32_t> grid = templateGrid(kSpadeTemplates.first);
  int cell = 0;
  // Hands out the cells of the four empty rows in turn: the 34th is 1 * 32 + 1 = 33, the 65th
  // jumps to 30 * 32 = 960. There are 128 of them, so extra must not need more.
  const auto nextBorderCell = [&cell]() {
    const int index = cell++;
    constexpr int kEmptyRows[] = {0, 1, 30, 31};
    return kEmptyRows[index / 32] * 32 + index % 32;
  };
  while (extra >= 225) grid[nextBorderCell()] = 15, extra -= 225;
  while (extra > 0) grid[nextBorderCell()] = 1, extra -= 1;
  return grid;
}

// The marker is captured by value, so the segmenter owns it and returns a fresh copy on each call,
// whatever box or colour is asked for.
SuitSegmenter fixedSegmenter(SuitMarkerSegmentation seg) {
  return [seg](const FrameInput&, const NormBox&, bool, SuitFactorPair, SuitColourMode, const CardSuitSettings&) {
    return seg;
  };
}

TEST(SuitTemplateMatch, TheDistanceLimitIsStrict) {
  const CardSuitSettings settings;
  // 20480 / 1024 is exactly 20.0 and is refused; one unit less, about 19.999, is accepted.
  for (const auto& [extra, suit] : {std::pair<int, std::optional<std::string>>{20480, std::nullopt},
                                    {20479, kSpades}}) {
    const SuitSegmenter segmenter = fixedSegmenter(markerOf(spadeWithExtraDistance(extra)));
    std::vector<SuitCandidate> candidates;
    const SuitTemplateResult result = matchSuitTemplate(blankFrame().input(), kGlyph, SuitColourMode::Black, false,
                                                        kSuitKey, &candidates, {1.2f, 1.2f}, settings, &segmenter);
    EXPECT_EQ(result.suit, suit) << extra;
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_DOUBLE_EQ(*candidates[0].bestDistance, extra / 1024.0);
    // The margin is wide enough in both cases, so the refusal can only come from the distance.
    EXPECT_GE(*candidates[0].margin, 0.1);
    EXPECT_EQ(candidates[0].reason, suit ? std::nullopt : std::optional<std::string>("template_distance"));
    EXPECT_EQ(candidates[0].marginThreshold, 0.1);
  }
}

TEST(SuitTemplateMatch, ABlackMarkNeedsItsMargin) {
  // 2048 / 1024 gives a distance of 2.0, far below the limit of 20, which leaves the margin as the
  // only ground for refusal.
  const SuitSegmenter segmenter = fixedSegmenter(markerOf(spadeWithExtraDistance(2048)));
  CardSuitSettings settings;
  std::vector<SuitCandidate> candidates;
  settings.black_min_margin = 1.0;  // only an exact template reaches it
  EXPECT_FALSE(matchSuitTemplate(blankFrame().input(), kGlyph, SuitColourMode::Black, false, kSuitKey, &candidates,
                                 {1.2f, 1.2f}, settings, &segmenter)
                   .suit);
  EXPECT_EQ(candidates.at(0).reason, "class_margin");
  // An exact copy has distance 0, so its lead over the other suits is the full 1.0. Being accepted
  // shows that reaching the margin is enough, unlike the distance, which must stay below its
  // limit.
  const SuitSegmenter exact = fixedSegmenter(markerOf(templateGrid(kClubTemplates.first)));
  // The candidate list is optional: with nullptr the suit is still returned and nothing is
  // recorded.
  EXPECT_EQ(matchSuitTemplate(blankFrame().input(), kGlyph, SuitColourMode::Black, false, kSuitKey, nullptr,
                              {1.2f, 1.2f}, settings, &exact)
                .suit,
            kClubs);
}

// The expand fields are the directions the matcher must ask to grow in; it does not grow the box
// itself, that is left to findSuitWithExpansion.
struct TouchCase {
  const char* name;
  bool dealerHand;
  std::vector<std::string> touched;
  bool expandWidth;
  bool expandHeight;
};

class BoundaryTouch : public ::testing::TestWithParam<TouchCase> {};

// A mark below the glyph may grow the box to the left, right or bottom, one beside it to the
// right, top or bottom. The side facing the glyph is left out, because a longer box does not move
// it.
TEST_P(BoundaryTouch, GrowsTheBoxOnlyAwayFromTheGlyph) {
  const TouchCase& c = GetParam();
  const SuitSegmenter segmenter = fixedSegmenter(markerOf(templateGrid(kSpadeTemplates.first), c.touched));
  std::vector<SuitCandidate> candidates;
  const SuitTemplateResult result = matchSuitTemplate(blankFrame().input(), kGlyph, SuitColourMode::Black,
                                                      c.dealerHand, kSuitKey, &candidates, {0.88f, 1.2f},
                                                      CardSuitSettings{}, &segmenter);
  EXPECT_EQ(result.expandWidth, c.expandWidth) << c.name;
  EXPECT_EQ(result.expandHeight, c.expandHeight) << c.name;
  // Touching an edge does not cost the mark its suit: the answer found so far is returned along
  // with the wish to grow.
  EXPECT_EQ(result.suit, kSpades);
  const bool grows = c.expandWidth || c.expandHeight;
  // markerOf sets this reason for each touched side, yet the candidate keeps it only when the box
  // is to grow. Touching the glyph's side alone leaves no reason.
  EXPECT_EQ(candidates.at(0).reason, grows ? std::optional<std::string>("component_touches_roi_boundary")
                                           : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, BoundaryTouch,
    ::testing::Values(TouchCase{"below_left", false, {"left"}, true, false},
                      TouchCase{"below_right", false, {"right"}, true, false},
                      TouchCase{"below_top", false, {"top"}, false, false},
                      TouchCase{"below_bottom", false, {"bottom"}, false, true},
                      TouchCase{"dealer_left", true, {"left"}, false, false},
                      TouchCase{"dealer_right", true, {"right"}, true, false},
                      TouchCase{"dealer_top", true, {"top"}, false, true},
                      TouchCase{"dealer_bottom", true, {"left", "bottom"}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SuitExpansion, ATouchingMarkIsTriedAgainWithTheLongerBoxAndTheLastSuitWins) {
  std::vector<SuitFactorPair> tried;
  const SuitSegmenter segmenter = [&tried](const FrameInput&, const NormBox&, bool, SuitFactorPair factors,
                                           SuitColourMode, const CardSuitSettings&) {
    // Recorded before the grid is chosen, so the size is 1 during the first call and the club is
    // given only then.
    tried.push_back(factors);
    // Cut off at first (it looks like a club), whole in the longer box, touching both times.
    return markerOf(templateGrid(tried.size() == 1 ? kClubTemplates.first : kSpadeTemplates.first), {"bottom"});
  };
  const auto suit = findSuitWithExpansion(blankFrame().input(), kGlyph, SuitColourMode::Black, false, kSuitKey,
                                          nullptr, CardSuitSettings{}, &segmenter);
  EXPECT_EQ(suit, kSpades);
  // The second box touches the bottom as well but is not tried again: once the height is at 1.8 it
  // grows no further.
  ASSERT_EQ(tried.size(), 2u);
  EXPECT_EQ(tried[0], (SuitFactorPair{1.2f, 1.2f}));
  EXPECT_EQ(tried[1], (SuitFactorPair{1.2f, 1.8f}));
}

TEST(SuitExpansion, BothDirectionsQueueEachNewBoxOnce) {
  std::vector<SuitFactorPair> tried;
  const SuitSegmenter segmenter = [&tried](const FrameInput&, const NormBox&, bool, SuitFactorPair factors,
                                           SuitColourMode, const CardSuitSettings&) {
    tried.push_back(factors);
    // Both sides touch in every box, so each try asks for more width and more height again.
    return markerOf(templateGrid(kClubTemplates.first), {"left", "bottom"});
  };
  EXPECT_EQ(findSuitWithExpansion(blankFrame().input(), kGlyph, SuitColourMode::Black, false, kSuitKey, nullptr,
                                  CardSuitSettings{}, &segmenter),
            kClubs);
  // The first box queues the wider one and then the taller one. Each of these leads to {1.8, 1.8},
  // which must be tried once only, and after which nothing is left to grow.
  const std::vector<SuitFactorPair> expected{{1.2f, 1.2f}, {1.8f, 1.2f}, {1.2f, 1.8f}, {1.8f, 1.8f}};
  EXPECT_EQ(tried, expected);

  // The segmenter holds a reference to this list, so the four earlier boxes have to go before the
  // next count.
  tried.clear();
  CardSuitSettings fixedBox;
  // The mark still touches two sides, but with growing switched off the first box is also the
  // last.
  fixedBox.boundary_expansion_enabled = false;
  findSuitWithExpansion(blankFrame().input(), kGlyph, SuitColourMode::Black, false, kSuitKey, nullptr, fixedBox,
                        &segmenter);
  EXPECT_EQ(tried.size(), 1u);
}

TEST(SuitTemplateMatch, AFailingSegmentationIsNamedAndGivesNoSuit) {
  const SuitSegmenter throwing = [](const FrameInput&, const NormBox&, bool, SuitFactorPair, SuitColourMode,
                                    const CardSuitSettings&) -> SuitMarkerSegmentation {
    throw std::out_of_range("no");
  };
  // The return type must be written out: a lambda that only throws would otherwise be deduced to
  // return void and would not fit SuitSegmenter.
  const SuitSegmenter throwingOther = [](const FrameInput&, const NormBox&, bool, SuitFactorPair, SuitColourMode,
                                         const CardSuitSettings&) -> SuitMarkerSegmentation { throw 7; };
  // A standard exception is named by its type, not by its message "no"; a thrown int has no such
  // name to give and becomes unknown. In neither case may the exception leave matchSuitTemplate.
  for (const auto& [segmenter, reason] : {std::pair{throwing, "exception_std::out_of_range"},
                                          std::pair{throwingOther, "exception_unknown"}}) {
    std::vector<SuitCandidate> candidates;
    EXPECT_FALSE(matchSuitTemplate(blankFrame().input(), kGlyph, SuitColourMode::Red, false, kSuitKey, &candidates,
                                   {1.2f, 1.2f}, CardSuitSettings{}, &segmenter)
                     .suit);
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].reason, reason);
    // The candidate is recorded even though there was no grid to compare, so its distance stays
    // empty instead of holding a number that looks measured.
    EXPECT_FALSE(candidates[0].bestDistance.has_value());
  }
}

TEST(SuitTemplateMatch, TheEmblemMustBeatTheRedSuits) {
  // An exact heart, at distance 0 from a red template, so the emblem cannot be the closer one.
  const SuitSegmenter heart = fixedSegmenter(markerOf(templateGrid(kHeartTemplates.first)));
  std::vector<SuitCandidate> candidates;
  EXPECT_FALSE(matchSuitTemplate(blankFrame().input(), kGlyph, SuitColourMode::Emblem, false, kWildJokerKey,
                                 &candidates, {1.2f, 1.2f}, CardSuitSettings{}, &heart)
                   .suit);
  EXPECT_EQ(candidates.at(0).reason, "closer_to_red_suit_template");
  // In emblem mode the comparison with the red suits takes the place of a margin, so no threshold
  // is reported.
  EXPECT_FALSE(candidates.at(0).marginThreshold.has_value());
  const SuitSegmenter emblem = fixedSegmenter(markerOf(templateGrid(kWildJokerTemplates.first)));
  EXPECT_EQ(matchSuitTemplate(blankFrame().input(), kGlyph, SuitColourMode::Emblem, false, kWildJokerKey, nullptr,
                              {1.2f, 1.2f}, CardSuitSettings{}, &emblem)
                .suit,
            "wild_joker");
}

// The card's area type or its region id can mark it as the dealer's hand, and scanRight must be on
// as well.
struct PlacementCase {
  const char* name;
  bool scanRight;
  std::optional<std::string> areaType;
  std::optional<std::string> regionId;
  bool dealerHand;
};

class DealerHandPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(DealerHandPlacement, LooksRightOfTheGlyphOnlyForTheDealersHand) {
  const PlacementCase& c = GetParam();
  // A list rather than a single flag, because matchSuits may ask the segmenter more than once for
  // a card; the first request is the one checked.
  std::vector<bool> seen;
  const SuitSegmenter segmenter = [&seen](const FrameInput&, const NormBox&, bool dealerHand, SuitFactorPair,
                                          SuitColourMode, const CardSuitSettings&) {
    seen.push_back(dealerHand);
    return markerOf(templateGrid(kSpadeTemplates.first));
  };
  std::vector<CardDetection> cards(1);
  cards[0].label = "BA";
  cards[0].source_area_type = c.areaType;
  cards[0].source_region_id = c.regionId;
  CardSuitSettings settings;
  settings.dealer_hand_scan_right = c.scanRight;
  matchSuits(blankFrame().input(), cards, settings, false, &segmenter);
  // Without this stop, reading seen[0] from an empty list would be undefined if the matcher never
  // called the segmenter.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0], c.dealerHand) << c.name;
}

// A region id counts when it begins with dealer_hand, with or without something after it. The id
// dealer_han is one letter short and hand_1 begins differently, so both are searched below the
// glyph.
INSTANTIATE_TEST_SUITE_P(
    Cards, DealerHandPlacement,
    ::testing::Values(PlacementCase{"area_type", true, "dealer_hand", std::nullopt, true},
                      PlacementCase{"region_id", true, std::nullopt, "dealer_hand_2", true},
                      PlacementCase{"region_id_exact", true, std::nullopt, "dealer_hand", true},
                      PlacementCase{"region_id_short", true, std::nullopt, "dealer_han", false},
                      PlacementCase{"other_area", true, "hand", "hand_1", false},
                      PlacementCase{"not_guandan", false, "dealer_hand", std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MatchSuits, StatusWordsSayWhatHappenedToEachCard) {
  // The segmenter answers with a perfect spade for whatever card it is asked about, so a card that
  // ends up with something else was not decided by it.
  const SuitSegmenter segmenter = fixedSegmenter(markerOf(templateGrid(kSpadeTemplates.first)));
  std::vector<CardDetection> cards(4);
  cards[0].label = "BA";
  // This club must survive although the segmenter would say spade: a suit already on the card is
  // kept and reported as preclassified.
  cards[1].label = "B7", cards[1].suit = "♣";
  cards[2].label = "X";
  cards[3].label = "?";
  CardSuitSettings settings;
  settings.source = "preprocess_lua";
  matchSuits(blankFrame().input(), cards, settings, true, &segmenter);
  EXPECT_EQ(cards[0].suitMatch->status, "suit_matched");
  EXPECT_EQ(cards[0].suit, kSpades);
  EXPECT_EQ(cards[0].suitMatch->suit, kSpades);
  EXPECT_EQ(cards[0].suitMatch->settingsSource, "preprocess_lua");
  // The label starts with B, so black is tried first and matches at once; a second candidate would
  // mean that red was tried for nothing.
  ASSERT_EQ(cards[0].suitMatch->candidates.size(), 1u);
  EXPECT_EQ(cards[0].suitMatch->candidates[0].placement, "below");
  EXPECT_EQ(cards[0].suitMatch->candidates[0].settingsSource, "preprocess_lua");
  EXPECT_EQ(cards[1].suitMatch->status, "preclassified");
  EXPECT_EQ(cards[1].suit, kClubs);
  EXPECT_EQ(cards[2].suitMatch->status, "not_applicable_joker");
  EXPECT_EQ(cards[3].suitMatch->status, "unknown");
  // Zero is allowed, as a match this short may take less than a millisecond.
  EXPECT_GE(cards[0].suitMatch->elapsedMs, 0);

  settings.enabled = false;
  // A fresh card, since those above already carry suits and records. Switched off, matching still
  // leaves a status on it but no suit and no candidates.
  std::vector<CardDetection> off(1);
  off[0].label = "BA";
  matchSuits(blankFrame().input(), off, settings, true, &segmenter);
  EXPECT_EQ(off[0].suitMatch->status, "disabled_by_preprocess_lua");
  EXPECT_FALSE(off[0].suit.has_value());
  EXPECT_TRUE(off[0].suitMatch->candidates.empty());
}

TEST(SegmentSuitMarker, RefusesUnusableFramesAndBoxes) {
  const CardSuitSettings settings;
  SyntheticFrame frame(64, 64, kCardWhite);
  // A changed copy of the input; the frame's own stays usable for the checks further down.
  FrameInput narrowStride = frame.input();
  // A row of 64 pixels takes 4 bytes each, 256 in all, so this stride is one byte too short to
  // hold it.
  narrowStride.rowStride = 4 * 64 - 1;
  FrameInput noPixels = frame.input();
  noPixels.pixels = nullptr;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(segmentSuitMarker(noPixels, kGlyph, false, {1.2f, 1.2f}, SuitColourMode::Red, settings).reason,
            "invalid_image_size");
  EXPECT_EQ(segmentSuitMarker(narrowStride, kGlyph, false, {1.2f, 1.2f}, SuitColourMode::Red, settings).reason,
            "invalid_image_size");
  // A box that is not a number is refused under the same reason as a bad frame, before any pixel
  // position is worked out from it.
  EXPECT_EQ(segmentSuitMarker(frame.input(), {nan, 0.2f, 0.1f, 0.1f}, false, {1.2f, 1.2f}, SuitColourMode::Red,
                              settings)
                .reason,
            "invalid_image_size");
  // A glyph three pixels wide gives a search box under four pixels.
  EXPECT_EQ(segmentSuitMarker(frame.input(), {0.2f, 0.2f, 3.0f / 64, 0.2f}, false, {1.2f, 1.2f},
                              SuitColourMode::Red, settings)
                .reason,
            "roi_too_small");
  // At the frame's bottom edge the box is clamped away.
  EXPECT_EQ(segmentSuitMarker(frame.input(), {0.2f, 0.9f, 0.2f, 0.1f}, false, {1.2f, 1.2f}, SuitColourMode::Red,
                              settings)
                .reason,
            "roi_too_small");
}

TEST(SegmentSuitMarker, PlacesTheBoxBelowOrBesideTheGlyph) {
  const CardSuitSettings settings;
  const SyntheticFrame frame(100, 100, kCardWhite);
  const NormBox glyph{0.20f, 0.10f, 0.10f, 0.20f};  // 10 x 20 pixels at (20, 10)
  const SuitMarkerSegmentation below =
      segmentSuitMarker(frame.input(), glyph, false, {1.2f, 1.2f}, SuitColourMode::Black, settings);
  // Centred on x 25, 12 wide: 19..31; from 30.4 to 54 below the top.
  EXPECT_FLOAT_EQ(below.roi.x, 0.19f);
  // The box is rounded outwards to whole pixels: 30.4 goes down to 30, and up to 54 that makes 24
  // rows, or 0.24 of the frame.
  EXPECT_FLOAT_EQ(below.roi.w, 0.12f);
  EXPECT_FLOAT_EQ(below.roi.y, 0.30f);
  EXPECT_FLOAT_EQ(below.roi.h, 0.24f);
  // On a white frame there is no mark to find, but the box is filled in all the same, which is
  // what lets this test read it.
  EXPECT_EQ(below.reason, "no_eligible_component");
  const SuitMarkerSegmentation right =
      segmentSuitMarker(frame.input(), glyph, true, {0.88f, 1.2f}, SuitColourMode::Black, settings);
  // From 30.2 to 38.8 across; 24 high around y 20.
  EXPECT_FLOAT_EQ(right.roi.x, 0.30f);
  // 30.2 goes down to 30 and 38.8 up to 39, so 9 pixels, although 0.88 of the 10 pixel glyph is
  // only 8.8.
  EXPECT_FLOAT_EQ(right.roi.w, 0.09f);
  EXPECT_FLOAT_EQ(right.roi.y, 0.08f);
  EXPECT_FLOAT_EQ(right.roi.h, 0.24f);
}

}  // namespace
