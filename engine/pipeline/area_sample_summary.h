// One acknowledged special area of one frame: what the cadence tracker learns from a
// scan that reached a successful card-tracking step.
#pragma once

#include <cstdint>
#include <string>

#include "common/pixel_rect.h"

namespace tallyrig::pipeline {

struct AreaSampleSummary {
  std::string regionId;  // "dealer_hand", "opposite_show_card", ...
  int64_t timestampMs = 0;
  int32_t cardCount = 0;  // set only on the dealer hand's copy
  int32_t valid = 1;
  int32_t support = 0;  // sample points of the area's regions
  std::string decisionReason;
  PixelRect box;  // union of the area's region boxes
};

}  // namespace tallyrig::pipeline
