// The native per-frame region analysis: ten timed stages from the sample grid to
// the frame's active regions.
#pragma once

#include <vector>

#include "common/color_rule.h"
#include "common/frame_input.h"
#include "config/preprocess_settings.h"
#include "regions/preprocess_pass_result.h"
#include "regions/region_analysis_state.h"

namespace tallyrig::regions {

// Fills result (reset first) and updates state; never fails. A bad frame (no
// pixels, a non-positive size, a row stride below 4 x width) gives an empty
// result and leaves the state as it was but for the zeroed stage times. The frame
// pipeline calls it once for every frame that passes its cadence gate.
void runPreprocessPass(RegionAnalysisState& state, PreprocessPassResult& result,
                       const FrameInput& frame, const config::PreprocessSettings& settings,
                       const std::vector<ColorRule>& activeRules,
                       const std::vector<ColorRule>& evidenceRules, bool evidenceEnabled,
                       const std::vector<ColorRule>& ringRules);

}  // namespace tallyrig::regions
