/*
 * Maps plan types to modes by exact, case-sensitive comparison and turns rates into delays.
 */
#include "pipeline/detection_mode.h"

namespace tallyrig::pipeline {

std::optional<std::string> detectionModeForPlanType(std::string_view planType) {
  if (planType == "packed" || planType == "packed_320" || planType == "packed_640") return "packed";
  if (planType == "no_active") return "no_active";
  if (planType == "full_frame" || planType == "full_fallback") return "full_frame";
  return std::nullopt;
}

// Division truncates: 60 gives 16, and rates above 1000 give 0.
int64_t nextFrameDelayForRate(int32_t rate) { return rate < 1 ? 66 : 1000 / rate; }

}  // namespace tallyrig::pipeline
