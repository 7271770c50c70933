/*
 * Reads the script's native parameters from its answer, replacing each missing or unusable value
 * by a default, so reading itself has no failure result.
 */
#include "prepro/preprocess_native_params.h"

#include <algorithm>

#include "prepro/preprocess_value_reading.h"

namespace tallyrig::prepro {

using lua::LuaValue;

namespace {

constexpr double kDefaultSupportRatio = 0.4;

// Thresholds and counts cannot be negative: whatever the script says below 0 means "none".
int32_t readCount(const LuaValue& answer, const char* key, int32_t fallback) {
  // The fallback is applied before the floor: a missing value gives the fallback, while -5 gives
  // 0.
  return std::max(0, reading::fittingInt32(answer.find(key)).value_or(fallback));
}

// Called only for an object. Otherwise the defaults in PreprocessNativeParams stand, which equal
// the fallbacks here; the two sets must be changed together.
void readOverlaySplit(const LuaValue& split, PreprocessNativeParams& params) {
  params.overlay_split_enabled = reading::boolean(split.find("enabled")).value_or(true);
  params.aspect_ratio_threshold =
      reading::finiteNumber(split.find("aspect_ratio_threshold")).value_or(4.0);
  params.min_width_ratio = reading::finiteNumber(split.find("min_width_ratio")).value_or(0.45);
  params.overlap_px = reading::fittingInt32(split.find("overlap_px")).value_or(48);
}

}  // namespace

double readStableMinSupportRatio(const LuaValue& answer) {
  const auto ratio = reading::finiteNumber(answer.find("stable_min_support_ratio"));
  // Out-of-range ratios are clamped, not refused: 1.7 gives 1.0 and -0.2 gives 0.0, while a
  // missing one gives 0.4.
  return ratio ? std::clamp(*ratio, 0.0, 1.0) : kDefaultSupportRatio;
}

PreprocessNativeParams readPreprocessNativeParams(const LuaValue& answer) {
  PreprocessNativeParams params;
  params.min_region_sample_points = readCount(answer, "min_region_sample_points", 304);
  params.min_region_area_px = readCount(answer, "min_region_area_px", 400);
  params.horizontal_merge_gap_sample_points =
      readCount(answer, "horizontal_merge_gap_sample_points", 8);
  params.stable_min_support_ratio = readStableMinSupportRatio(answer);
  const LuaValue* split = answer.find("overlay_split");
  if (reading::isObject(split)) readOverlaySplit(*split, params);
  params.valid = true;
  return params;
}

}  // namespace tallyrig::prepro
