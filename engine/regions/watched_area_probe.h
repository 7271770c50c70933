// One special area as region analysis sees it: the dealer's hand or a show-card
// area, what the frame pipeline's cadence made of it this frame and what its scan
// observed.
#pragma once

#include <string>
#include <vector>

#include "common/active_region.h"
#include "config/norm_rect.h"

namespace tallyrig::regions {

inline constexpr const char* kDealerHandArea = "dealer_hand";
inline constexpr const char* kHandProbeSource = "hand_active_region_1fps";
inline constexpr const char* kShowCardProbeSource = "showcard_active_region_1fps";
inline constexpr const char* kNormalRegionSource = "normal_active_region";

struct SpecialAreaProbe {
  std::string areaName;     // "dealer_hand" or "<seat>_show_card"
  std::string probeSource;  // kHandProbeSource or kShowCardProbeSource
  config::NormRect rect;    // fractions of the frame
  // The two flags of the show-card merge: the area was scanned this frame as a full
  // scan, and that scan observed at least one region. Only with both does the merge
  // hand the whole area to detection.
  bool fullScanned = false;
  bool observed = false;
  std::vector<ActiveRegion> observations;  // of this frame's scan; empty when not scanned
};

}  // namespace tallyrig::regions
