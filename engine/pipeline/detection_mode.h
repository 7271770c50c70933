// The detection mode of a frame: what the planner's plan type asks for, and the
// frame delay its rate gives the host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallyrig::pipeline {

// "packed", "no_active" or "full_frame"; none for any other plan type.
std::optional<std::string> detectionModeForPlanType(std::string_view planType);

// 1000 / rate in whole milliseconds; 66 for a rate below 1.
int64_t nextFrameDelayForRate(int32_t rate);

}  // namespace tallyrig::pipeline
