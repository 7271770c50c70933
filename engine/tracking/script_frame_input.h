// The per-frame record the card-tracking host fills for buildScriptInput.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/norm_rect.h"
#include "lua/lua_value.h"
#include "recognition/postprocess/card_detection.h"

namespace tallyrig::tracking {

struct ScriptFrameInput {
  std::vector<postprocess::CardDetection> detections;
  std::map<std::string, config::NormRect> areas;  // configured (camelCase) name -> rectangle
  std::vector<config::NormRect> ocrAreasGong;
  std::vector<config::NormRect> ocrAreasLiangPai;
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  int64_t frameCounter = 0;  // the step number since the game was configured, from 1
  std::optional<int64_t> monotonicNowMs;
  std::optional<bool> ocrAvailable;  // absent: the game setup's flag
  std::optional<lua::LuaValue> state;     // the checkpoint kept from the previous frame
  std::vector<std::string> observedAreaTypes;
  bool observedAllAreas = false;
  std::string observationSource;
};

}  // namespace tallyrig::tracking
