/*
 * Feeds hand-built special-area probes and regions to mergeShowCardRegions and compares the merged
 * list with the expected one. The builders at the top fix what a case doesn't care about, and
 * ids() reduces a result to its region ids in order, so a reordered list fails too. Surviving
 * regions of the pass come first and the additions of the areas follow. Areas that are not in full
 * mode only take regions away.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regions/show_card_merge.h"

namespace {

using namespace tallyrig::regions;
using tallyrig::ActiveRegion;

// A 1000 x 500 frame; the show-card area covers pixels 375..625 x 0..125, the hand
// area 125..875 x 375..500 (fractions exact in binary, so no edge rounds outwards).
SpecialAreaProbe probe(const char* area, tallyrig::config::NormRect rect, bool full, bool observed = true) {
  SpecialAreaProbe p;
  p.areaName = area;
  // The std::string wrapper makes == compare characters; two const char* would be compared by
  // address.
  p.probeSource = std::string(area) == "dealer_hand" ? kHandProbeSource : kShowCardProbeSource;
  p.rect = rect;
  p.fullScanned = full;
  p.observed = observed;
  return p;
}
SpecialAreaProbe showCard(bool full, bool observed = true) {
  return probe("opposite_show_card", {0.375, 0.0, 0.25, 0.25}, full, observed);
}
SpecialAreaProbe hand(bool full) { return probe("dealer_hand", {0.125, 0.75, 0.75, 0.25}, full); }

ActiveRegion region(const std::string& id, int x, int y, int w, int h, const char* source = kNormalRegionSource) {
  ActiveRegion r;
  r.regionId = id;
  r.x = x, r.y = y, r.w = w, r.h = h;
  // The same count for every hand-built region, so a different one, such as 62 below, comes from
  // the merge itself.
  r.samplePointCount = 20;
  r.sourceProbe = source;
  return r;
}

std::vector<std::string> ids(const std::vector<ActiveRegion>& regions) {
  std::vector<std::string> out;
  for (const ActiveRegion& r : regions) out.push_back(r.regionId);
  return out;
}

TEST(ShowCardMerge, AreaTypePriority) {
  // Lower numbers go first; a name of neither the hand nor a listed show-card area, like
  // bottom_card, gets 10 here.
  EXPECT_EQ(areaTypePriority("dealer_hand"), 0);
  EXPECT_EQ(areaTypePriority("opposite_show_card"), 1);
  EXPECT_EQ(areaTypePriority("left2_show_card"), 2);
  EXPECT_EQ(areaTypePriority("right1_show_card"), 3);
  EXPECT_EQ(areaTypePriority("bottom_card"), 10);
}

TEST(ShowCardMerge, OutsideFullAreaModeRegionsWhollyInsideAnAreaLeave) {
  // The hand area spans x 125..875: "inside" (200..300) lies wholly within it and leaves, "half"
  // (50..150) crosses its left edge and stays. "bootstrap" lies inside as well but stays, as its
  // source is not the normal one.
  const std::vector<ActiveRegion> pass = {region("inside", 200, 420, 100, 60), region("half", 50, 420, 100, 60),
                                          region("elsewhere", 0, 0, 50, 50),
                                          region("bootstrap", 300, 420, 50, 50, "hand_active_region_1fps")};
  // Full mode needs both flags: a probe not fully scanned and one fully scanned but not observed
  // must give the same result.
  for (const SpecialAreaProbe& p : {hand(false), probe("dealer_hand", {0.125, 0.75, 0.75, 0.25}, true, false)}) {
    const ShowCardMergeResult result = mergeShowCardRegions(pass, {p}, 1000, 500, 3, 1000);
    EXPECT_EQ(ids(result.regions), (std::vector<std::string>{"half", "elsewhere", "bootstrap"}));
    EXPECT_EQ(result.removedInsideIds, std::vector<std::string>{"inside"});
    EXPECT_TRUE(result.removedIntersectingIds.empty());
  }
  EXPECT_EQ(ids(mergeShowCardRegions(pass, {}, 1000, 500, 3, 1000).regions), ids(pass));
}

TEST(ShowCardMerge, AFullShowCardAreaReplacesTheRegionsItCuts) {
  // The area spans x 375..625: region-1 (450..500) lies inside it, region-2 (550..650) sticks out
  // on the right, region-3 is far below.
  const std::vector<ActiveRegion> pass = {region("region-1", 450, 20, 50, 50), region("region-2", 550, 50, 100, 40),
                                          region("region-3", 0, 300, 50, 50)};
  const ShowCardMergeResult result = mergeShowCardRegions(pass, {showCard(true)}, 1000, 500, 12, 1000);
  EXPECT_EQ(ids(result.regions),
            (std::vector<std::string>{"region-3", "opposite_show_card-full-12", "opposite_show_card-region-2"}));
  // In full mode region-1 is listed here although it lies wholly inside; the inside list stays
  // empty.
  EXPECT_EQ(result.removedIntersectingIds, (std::vector<std::string>{"region-1", "region-2"}));
  EXPECT_TRUE(result.removedInsideIds.empty());

  const ActiveRegion& full = result.regions[1];
  EXPECT_EQ(full.recordState, "showcard_full_area");
  EXPECT_EQ(full.x, 375);
  EXPECT_EQ(full.y, 0);
  EXPECT_EQ(full.w, 250);
  EXPECT_EQ(full.h, 125);
  EXPECT_DOUBLE_EQ(full.supportRatio, 1.0);
  EXPECT_EQ(full.samplePointCount, 62);  // 1000 grid points x the area's 6.25% of the frame, truncated
  EXPECT_EQ(full.sourceProbe, kShowCardProbeSource);
  EXPECT_EQ(full.areaType, "opposite_show_card");

  // The cut region returns under a new id with its own box: the width stays 100, not the 75 pixels
  // inside the area. It overlaps its area's full record and both are kept.
  const ActiveRegion& cut = result.regions[2];
  EXPECT_EQ(cut.recordState, "showcard_intersecting_active");
  EXPECT_EQ(cut.x, 550);
  EXPECT_EQ(cut.w, 100);
  EXPECT_EQ(cut.areaType, "opposite_show_card");

  // Without grid points the full record's points are its pixel area.
  EXPECT_EQ(mergeShowCardRegions({}, {showCard(true)}, 1000, 500, 12, 0).regions[0].samplePointCount, 31250);
  // A tiny area still carries one point.
  EXPECT_EQ(mergeShowCardRegions({}, {probe("left1_show_card", {0, 0, 0.001, 0.002}, true)}, 1000, 500, 1, 10)
                .regions[0]
                .samplePointCount,
            1);
}

TEST(ShowCardMerge, AFullHandAreaAddsItsObservations) {
  SpecialAreaProbe full = hand(true);
  full.observations = {region("hand-5-1", 150, 410, 600, 80, kHandProbeSource)};
  // region-1 (x 50..150) crosses the hand's left edge at 125. Unlike with a show card, it does not
  // return under a new id, and no full-area record appears; the probe's observation takes its
  // place.
  const std::vector<ActiveRegion> pass = {region("region-1", 50, 420, 100, 60), region("region-2", 0, 0, 50, 50)};
  const ShowCardMergeResult result = mergeShowCardRegions(pass, {full}, 1000, 500, 5, 1000);
  EXPECT_EQ(ids(result.regions), (std::vector<std::string>{"region-2", "hand-5-1"}));
  EXPECT_EQ(result.removedIntersectingIds, std::vector<std::string>{"region-1"});
}

TEST(ShowCardMerge, HigherPriorityAdditionsWin) {
  // Given out of priority order; the hand goes first.
  SpecialAreaProbe full = hand(true);
  // The observation covers pixels 150..750 x 60..140, so it shares rows 60..125 with the opposite
  // area.
  full.observations = {region("hand-5-1", 150, 60, 600, 80, kHandProbeSource)};
  full.rect = {0.1, 0.1, 0.8, 0.3};
  SpecialAreaProbe left = probe("left1_show_card", {0.0, 0.0, 0.45, 0.2}, true);  // overlaps the opposite area
  const ShowCardMergeResult result = mergeShowCardRegions({}, {left, showCard(true), full}, 1000, 500, 9, 1000);
  // The opposite area overlaps the hand observation and is dropped; the left one
  // (pixels 0..450 x 0..100) overlaps the hand observation too.
  EXPECT_EQ(ids(result.regions), std::vector<std::string>{"hand-5-1"});

  // Without the hand, the opposite area beats the left one, which is given first; they share
  // columns 375..450.
  const ShowCardMergeResult apart = mergeShowCardRegions({}, {left, showCard(true)}, 1000, 500, 9, 1000);
  EXPECT_EQ(ids(apart.regions), std::vector<std::string>{"opposite_show_card-full-9"});
}

TEST(ShowCardMerge, AnAreaWithoutPixelsIsSkipped) {
  // The region sits in the very corner where the zero-width area lies, yet it is neither removed
  // nor joined by a full-area record.
  const std::vector<ActiveRegion> pass = {region("region-1", 0, 0, 10, 10)};
  const ShowCardMergeResult result =
      mergeShowCardRegions(pass, {probe("opposite_show_card", {0.0, 0.0, 0.0, 0.5}, true)}, 1000, 500, 1, 100);
  EXPECT_EQ(ids(result.regions), ids(pass));
}

}  // namespace
