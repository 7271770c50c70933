/*
 * Asks the loaded script for a frame's plan and turns its answer into checked values.
 * runPreprocessPlanner combines the engine's game context with the frame and its regions through
 * buildPlannerInput, has the engine run the script, and passes the outcome to readPreprocessPlan.
 * Failures travel as plans with a reason, not as exceptions raised here. The functions keep no
 * state of their own; the context comes from the engine, so it has to be loaded there before the
 * plan can reflect the current game.
 */
#include "prepro/preprocess_planner.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "lua/lua_vm.h"
#include "prepro/preprocess_rules_engine.h"
#include "prepro/preprocess_value_reading.h"

namespace tallyrig::prepro {

using lua::LuaCallResult;
using lua::LuaValue;

namespace {

// These repeat the defaults of PreprocessPlan in the header, so a failed plan and an answer with
// gaps carry the same numbers; change both together.
constexpr int32_t kDefaultFps = 15;
constexpr int32_t kDefaultMinRegionSamplePoints = 304;
constexpr double kDefaultMaxRoiUpscale = 2.0;

int64_t areaOf(const ActiveRegion& region) {
  // Widened before multiplying: 50000 by 50000 is 2500000000, more than int32 holds.
  return static_cast<int64_t>(region.w) * static_cast<int64_t>(region.h);
}

// The table the script sees for one region; area is computed here, the other members are copied
// from the region.
LuaValue regionObject(const ActiveRegion& region) {
  std::vector<LuaValue::Entry> members;
  members.reserve(11);
  members.emplace_back("region_id", LuaValue::fromString(region.regionId));
  members.emplace_back("track_id", LuaValue::fromString(region.trackId));
  members.emplace_back("x", LuaValue::fromInteger(region.x));
  members.emplace_back("y", LuaValue::fromInteger(region.y));
  members.emplace_back("w", LuaValue::fromInteger(region.w));
  members.emplace_back("h", LuaValue::fromInteger(region.h));
  members.emplace_back("area", LuaValue::fromInteger(areaOf(region)));
  members.emplace_back("sample_point_count", LuaValue::fromInteger(region.samplePointCount));
  members.emplace_back("support_ratio", LuaValue::fromNumber(region.supportRatio));
  members.emplace_back("stable_frame_count", LuaValue::fromInteger(region.stableFrameCount));
  members.emplace_back("record_state", LuaValue::fromString(region.recordState));
  return LuaValue::fromEntries(std::move(members));
}

// The plan reads integers as their low 32 bits.
std::optional<int32_t> low32(const LuaValue* member) {
  if (member == nullptr) return std::nullopt;
  const std::optional<int64_t> value = member->toInteger();
  if (!value) return std::nullopt;
  // Wraps instead of rejecting: 4294967936, which is 2^32 + 640, reads as 640.
  return static_cast<int32_t>(*value);
}

// Everything but the reason stays at the record's defaults, which include plan type "dropped" and
// ok false.
PreprocessPlan failurePlan(std::string reason) {
  PreprocessPlan plan;
  plan.reason = std::move(reason);
  return plan;
}

void readAnswer(const LuaValue& answer, PreprocessPlan& plan) {
  const LuaValue* type = answer.find("plan_type");
  // A table without a text plan type is "dropped" too, but with ok true, so callers can tell it
  // from a failed call. The text itself is not compared with known plan names.
  plan.plan_type =
      type != nullptr && type->kind == LuaValue::Kind::String ? type->stringValue : "dropped";

  const auto fps = low32(answer.find("preprocess_fps"));
  // Zero and negative rates fall back to 15 as well, so the stored rate is at least 1.
  plan.preprocess_fps = fps && *fps > 0 ? *fps : kDefaultFps;

  const auto target = low32(answer.find("target_size"));
  // Only 320 and 640 pass; 416 or a missing value gives 0.
  plan.target_size = target && (*target == 320 || *target == 640) ? *target : 0;

  // The default replaces a missing value only; a negative one becomes 0.
  plan.min_region_sample_points =
      std::max(0, low32(answer.find("min_region_sample_points")).value_or(kDefaultMinRegionSamplePoints));

  plan.max_roi_upscale =
      reading::finiteNumber(answer.find("max_roi_upscale")).value_or(kDefaultMaxRoiUpscale);

  const LuaValue* split = answer.find("overlay_split");
  // Splitting stays on unless the script gives an object whose "enabled" is the boolean false.
  plan.overlay_split_enabled =
      reading::isObject(split) ? reading::boolean(split->find("enabled")).value_or(true) : true;
}

}  // namespace

LuaValue buildPlannerInput(const PreprocessGameContext& context, const PlannerFrame& frame,
                           const std::vector<ActiveRegion>& regions) {
  int64_t sumArea = 0;
  int64_t maxArea = 0;
  std::vector<LuaValue> regionObjects;
  regionObjects.reserve(regions.size());
  for (const ActiveRegion& region : regions) {
    const int64_t area = areaOf(region);
    // Each region counts in full, so overlapping regions can sum to more than the area they cover
    // together. Without regions both the sum and the maximum are 0.
    sumArea += area;
    maxArea = std::max(maxArea, area);
    regionObjects.push_back(regionObject(region));
  }

  std::vector<LuaValue::Entry> members;
  members.reserve(15);
  members.emplace_back("game_name", LuaValue::fromString(context.game_name));
  members.emplace_back("game_mode", LuaValue::fromString(context.game_mode));
  members.emplace_back("player_count", LuaValue::fromInteger(context.player_count));
  members.emplace_back("deck_count", LuaValue::fromInteger(context.deck_count));
  members.emplace_back("strategy_id", LuaValue::fromString(context.strategy_id));
  members.emplace_back("strategy_version", LuaValue::fromString(context.strategy_version));
  members.emplace_back("frame_width", LuaValue::fromInteger(frame.width));
  members.emplace_back("frame_height", LuaValue::fromInteger(frame.height));
  members.emplace_back("frame_index", LuaValue::fromInteger(frame.index));
  members.emplace_back("timestamp_ms", LuaValue::fromInteger(frame.timestampMs));
  members.emplace_back("region_count", LuaValue::fromInteger(static_cast<int64_t>(regions.size())));
  members.emplace_back("sum_region_area", LuaValue::fromInteger(sumArea));
  members.emplace_back("max_region_area", LuaValue::fromInteger(maxArea));
  members.emplace_back("inference_busy", LuaValue::fromBool(frame.inferenceBusy));
  members.emplace_back("regions", LuaValue::fromArray(std::move(regionObjects)));
  return LuaValue::fromEntries(std::move(members));
}

PreprocessPlan readPreprocessPlan(const LuaCallResult& result) {
  // A call that succeeded but returned something other than an object is a failure as well; its
  // reason is the VM's error if there is one.
  if (!result.ok || result.value.kind != LuaValue::Kind::Object) {
    return failurePlan(result.error.empty() ? "droppedDecision" : result.error);
  }
  PreprocessPlan plan;
  plan.ok = true;
  readAnswer(result.value, plan);
  return plan;
}

PreprocessPlan runPreprocessPlanner(PreprocessRulesEngine& engine, int32_t frameWidth,
                                    int32_t frameHeight, int64_t frameIndex, int64_t timestampMs,
                                    const std::vector<ActiveRegion>& regions, bool inferenceBusy) {
  // Checked first so that no input table is built for an engine without a script.
  if (!engine.isLoaded()) return failurePlan("lua_unavailable");
  const PlannerFrame frame{frameWidth, frameHeight, frameIndex, timestampMs, inferenceBusy};
  const LuaValue input = buildPlannerInput(engine.gameContext(), frame, regions);
  return readPreprocessPlan(engine.callPlanner(input));
}

}  // namespace tallyrig::prepro
