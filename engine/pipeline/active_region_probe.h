// One special area that region analysis samples on its own cadence: the dealer's
// hand or one of the five show-card areas.
#pragma once

#include <string>

#include "config/norm_rect.h"

namespace tallyrig::pipeline {

inline constexpr const char* kHandProbeName = "hand_active_region_1fps";
inline constexpr const char* kShowCardProbeName = "showcard_active_region_1fps";

struct ActiveRegionProbe {
  std::string id;    // snake_case region id, "dealer_hand" or "<seat>_show_card"
  std::string name;  // kHandProbeName or kShowCardProbeName
  config::NormRect rect;
};

}  // namespace tallyrig::pipeline
