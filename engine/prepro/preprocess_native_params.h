// The native preprocessing parameters the preprocessing script answers with:
// the set-game record read from "main", and the per-frame answer of
// "preprocess_native_params".
#pragma once

#include <cstdint>
#include <string>

#include "config/card_suit_settings.h"
#include "lua/lua_value.h"

namespace tallyrig::prepro {

struct PreprocessNativeParams {
  int32_t min_region_sample_points = 304;
  int32_t min_region_area_px = 400;
  int32_t horizontal_merge_gap_sample_points = 8;
  double stable_min_support_ratio = 0.4;
  bool overlay_split_enabled = true;
  double aspect_ratio_threshold = 4.0;
  double min_width_ratio = 0.45;
  int32_t overlap_px = 48;
  bool valid = false;
  std::string error;
};

struct NativeParamsResult {
  double stable_min_support_ratio = 0.4;
  config::CardSuitScriptSettings card_suit;
  bool ok = false;
  std::string error;
};

// "stable_min_support_ratio" of an answer: a finite number clamped to 0..1, else 0.4.
double readStableMinSupportRatio(const lua::LuaValue& answer);

// The parameters of the answer of "main" at set-game, every missing or unusable
// value at its default; the result is marked valid.
PreprocessNativeParams readPreprocessNativeParams(const lua::LuaValue& answer);

}  // namespace tallyrig::prepro
