// Which frames may look for the hand's colour, the candidate regions of one
// bootstrap, and the end-of-frame check of their rectangles.
#include "regions/hand_observation_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tallyrig::PixelRect;
using tallyrig::regions::HandColorBootstrapResult;
using tallyrig::regions::HandColorCandidate;
using tallyrig::regions::HandObservationTracker;

// Frame 167 has no hand region, yet it uses up one of the three observations that
// resetInitialObservations arms, so 301 is idle. After that it takes two or more regions to
// observe. The throttle runs from the last observed frame: 1400 is 400 ms after 1000 and is
// refused, while 1500 passes because the refused frame did not restart the clock.
TEST(HandObservationTracker, ObservesThreeFramesAfterAGameIsSetUpThenThrottlesMultipleHands) {
  // The arguments are the number of initial observations, the throttle in milliseconds and the
  // margin in pixels around a candidate rectangle.
  HandObservationTracker tracker(3, 500, 4);
  EXPECT_EQ(tracker.observeHandRegionCount(0, 1).reason, "idle");  // no game set up yet
  tracker.resetInitialObservations();
  struct Step {
    int64_t timestampMs;
    int32_t handRegions;
    bool observe;
    const char* reason;
  };
  const std::vector<Step> steps = {
      {100, 1, true, "game_detected_initial_observation"},
      {167, 0, true, "game_detected_initial_observation"},
      {234, 1, true, "game_detected_initial_observation"},
      {301, 1, false, "idle"},
      {1000, 2, true, "multiple_hand_regions"},
      {1400, 3, false, "multiple_hand_regions_throttled"},
      {1450, 1, false, "idle"},
      {1500, 2, true, "multiple_hand_regions"},  // exactly 500 ms later
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.timestampMs);
    const auto outcome = tracker.observeHandRegionCount(step.timestampMs, step.handRegions);
    EXPECT_EQ(outcome.observe, step.observe);
    EXPECT_EQ(outcome.reason, step.reason);
  }
  // Unlike resetInitialObservations, clear arms no initial observations, so a single hand region
  // afterwards is idle.
  tracker.clear();
  EXPECT_EQ(tracker.observeHandRegionCount(5000, 1).reason, "idle");
  EXPECT_EQ(tracker.observeHandRegionCount(5000, 2).reason, "multiple_hand_regions");  // the throttle is forgotten
}

// mergedBox is 40 px wider than candidateBox so that a test can tell which was used: region widths
// come from the merged box, the end-of-frame check uses the narrow one.
HandColorCandidate candidate(const char* ruleId, bool accepted, PixelRect box, int hitPoints = 12) {
  HandColorCandidate c;
  c.ruleId = ruleId;
  c.accepted = accepted;
  c.rejectReason = accepted ? "" : "no_adjacent_white";
  c.candidateBox = box;
  c.mergedBox = {box.x, box.y, box.width + 40, box.height};
  c.hitPoints = hitPoints;
  return c;
}

// The bootstrap id is the prefix of both the region ids and the rectangle keys, hence hand-color-8
// in the expectations for the default frame.
HandColorBootstrapResult bootstrapOf(std::vector<HandColorCandidate> candidates, int64_t frameIndex = 8) {
  HandColorBootstrapResult result;
  result.frameIndex = frameIndex;
  result.bootstrapId = "hand-color-" + std::to_string(frameIndex);
  result.candidates = std::move(candidates);
  return result;
}

// The rejected rose candidate takes no number: the accepted one after it, third in the input,
// becomes 1 and not 2.
TEST(HandObservationTracker, OnlyAcceptedCandidatesBecomeRegionsNumberedInOrder) {
  HandObservationTracker tracker(3, 500, 4);
  const auto regions = tracker.addHandColorCandidates(bootstrapOf({candidate("teal", true, {100, 400, 10, 60}, 30),
                                                                   candidate("rose", false, {300, 400, 10, 60}),
                                                                   candidate("rose", true, {500, 400, 10, 60})}));
  ASSERT_EQ(regions.regions.size(), 2u);
  EXPECT_EQ(regions.ruleIds, (std::vector<std::string>{"teal", "rose"}));
  const auto& first = regions.regions[0];
  EXPECT_EQ(first.regionId, "hand-color-8-0");
  EXPECT_EQ(regions.regions[1].regionId, "hand-color-8-1");
  EXPECT_TRUE(first.trackId.empty());
  EXPECT_EQ(first.x, 100);
  EXPECT_EQ(first.w, 50);  // the merged box, card face included
  EXPECT_EQ(first.supportRatio, 1.0);
  EXPECT_EQ(first.stableFrameCount, 1);
  EXPECT_EQ(first.recordState, "hand_color_bootstrap");
  EXPECT_EQ(first.samplePointCount, 30);
  EXPECT_EQ(first.evidencePointCount, 0);
  EXPECT_EQ(first.sourceProbe, "hand_active_region_1fps");
  EXPECT_EQ(first.areaType, "dealer_hand");
  std::vector<std::string> keys;
  for (const auto& [key, rect] : tracker.candidateRects()) keys.push_back(key);
  // Keys come out in text order, not in order of insertion, so rose:1 stands before teal:0.
  EXPECT_EQ(keys, (std::vector<std::string>{"hand-color-8:rose:1", "hand-color-8:teal:0"}));
}

TEST(HandObservationTracker, ACardWithinTheMarginOfACandidateRectangleCounts) {
  const PixelRect patch{100, 400, 10, 60};  // right edge 110, bottom 460
  struct Case {
    const char* what;
    std::vector<PixelRect> cards;
    int itemCount;
  };
  // With the margin the patch spans x 96 to 114 and y 396 to 464, far edges excluded. A card at x
  // 113 overlaps it by one pixel and counts; one at x 114 only touches it and does not. A card of
  // zero size has no area to overlap with, yet counts when its centre lies inside.
  const std::vector<Case> cases = {
      {"overlapping", {{105, 410, 80, 100}}, 1},
      {"wholly in the 4 px band to the right", {{110, 400, 4, 60}}, 1},
      {"wholly in the 4 px band above", {{100, 396, 10, 4}}, 1},
      {"3 px gap to the right", {{113, 400, 80, 60}}, 1},
      {"4 px gap to the right", {{114, 400, 80, 60}}, 0},
      {"5 px below", {{100, 465, 10, 80}}, 0},
      {"centred inside, zero width", {{105, 430, 0, 0}}, 1},
      {"two cards", {{105, 410, 80, 100}, {112, 410, 80, 100}, {400, 0, 5, 5}}, 2},
      {"no card", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandObservationTracker tracker(3, 500, 4);
    tracker.addHandColorCandidates(bootstrapOf({candidate("teal", true, patch)}));
    const auto items = tracker.pruneCandidateRects(c.cards);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].key, "hand-color-8:teal:0");
    EXPECT_EQ(items[0].ruleId, "teal");
    EXPECT_EQ(items[0].itemCount, c.itemCount);
    EXPECT_EQ(items[0].found, c.itemCount > 0);
    EXPECT_EQ(items[0].reason, c.itemCount > 0 ? "" : "no_item_in_candidate_rect");
    // Every rectangle is tested on exactly one frame.
    EXPECT_TRUE(tracker.candidateRects().empty());
    // A second check returns no items at all, rather than items with a count of 0.
    EXPECT_TRUE(tracker.pruneCandidateRects(c.cards).empty());
  }
}

TEST(HandObservationTracker, ResetsForgetTheRectangles) {
  HandObservationTracker tracker(3, 500, 4);
  tracker.addHandColorCandidates(bootstrapOf({candidate("teal", true, {0, 0, 5, 5})}));
  tracker.resetInitialObservations();
  EXPECT_TRUE(tracker.candidateRects().empty());
  // Added again because the reset has just removed the rectangle; otherwise clear would have
  // nothing to forget.
  tracker.addHandColorCandidates(bootstrapOf({candidate("teal", true, {0, 0, 5, 5})}));
  tracker.clear();
  EXPECT_TRUE(tracker.candidateRects().empty());
}

}  // namespace
