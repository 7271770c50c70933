// The "preprocess" section of the game configuration: twelve of the native
// region-analysis settings, and the point gate of a region kept within 1..64.
#pragma once

#include <nlohmann/json.hpp>

#include "config/preprocess_settings.h"

namespace tallyrig::config {

// Reads root."preprocess" into settings; without that object nothing changes.
void parsePreprocessSettings(const nlohmann::json& root, PreprocessSettings& settings);

// 65 and more looks like the preprocessing script's own threshold and falls back to
// 35 (with a warning line); 0 and less become 1.
int32_t gateRegionSamplePoints(int32_t value);

}  // namespace tallyrig::config
