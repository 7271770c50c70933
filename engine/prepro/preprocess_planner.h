// Once per accepted frame: asks the preprocessing script for the frame's detection
// plan ("no_active", "full_frame" or "packed") from the game context, the frame's
// size, index and timestamp and its active regions. Never fails the frame: every
// failure is a "dropped" plan with ok false and a reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/active_region.h"
#include "lua/lua_value.h"
#include "prepro/preprocess_game_context.h"

namespace tallyrig::lua {
struct LuaCallResult;
}  // namespace tallyrig::lua

namespace tallyrig::prepro {

class PreprocessRulesEngine;

struct PreprocessPlan {
  std::string plan_type = "dropped";
  int32_t preprocess_fps = 15;
  int32_t target_size = 0;
  int32_t min_region_sample_points = 304;
  double max_roi_upscale = 2.0;
  bool overlay_split_enabled = true;
  bool ok = false;
  std::string reason;
};

struct PlannerFrame {
  int32_t width = 0;
  int32_t height = 0;
  int64_t index = 0;
  int64_t timestampMs = 0;
  bool inferenceBusy = false;
};

// The script's input, every member present, in a fixed order.
lua::LuaValue buildPlannerInput(const PreprocessGameContext& context, const PlannerFrame& frame,
                                     const std::vector<ActiveRegion>& regions);

// The plan of the script's answer, every value checked; a failed call gives the
// failure plan with the VM's word (or "droppedDecision") as its reason.
PreprocessPlan readPreprocessPlan(const lua::LuaCallResult& result);

PreprocessPlan runPreprocessPlanner(PreprocessRulesEngine& engine, int32_t frameWidth,
                                    int32_t frameHeight, int64_t frameIndex, int64_t timestampMs,
                                    const std::vector<ActiveRegion>& regions, bool inferenceBusy);

}  // namespace tallyrig::prepro
