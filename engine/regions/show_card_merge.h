// Joins the pass's regions with what the special-area probes hold this frame. Out
// of full-area mode a special area's cards are left to its own cadence: pass
// regions wholly inside it are taken out. In full-area mode (the area was fully
// scanned and held something) a show-card area goes to detection as a whole and
// the dealer's hand as its scan's observations, replacing the pass regions they
// overlap.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/active_region.h"
#include "regions/watched_area_probe.h"

namespace tallyrig::regions {

struct ShowCardMergeResult {
  std::vector<ActiveRegion> regions;
  std::vector<std::string> removedInsideIds;        // pass regions wholly inside an area
  std::vector<std::string> removedIntersectingIds;  // pass regions overlapping a full-area show-card area
};

// "dealer_hand" 0, "opposite_show_card" 1, the left ones 2, the right ones 3, any other 10.
int areaTypePriority(std::string_view areaName);

ShowCardMergeResult mergeShowCardRegions(const std::vector<ActiveRegion>& passRegions,
                                         const std::vector<SpecialAreaProbe>& probes, int frameWidth, int frameHeight,
                                         int64_t frameIndex, int gridPointCount);

}  // namespace tallyrig::regions
