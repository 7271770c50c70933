// The game configuration document, handed to tallyrig_set_game whenever counting
// starts. Every member is optional: the parser starts from the defaults and takes
// only what the document gives in the expected JSON type.
//
// The record holds the sections the engine reads so far; the game identity, areas,
// turn prompt, colour rules, region-analysis settings, confirmation and card-suit
// sections join it as one reader each in parseEngineConfig.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/inference_settings.h"
#include "config/lua_overrides.h"
#include "config/norm_rect.h"
#include "config/route_defaults.h"

namespace tallyrig::config {

struct GameConfig {
  // Painted black in every fed frame; filled by the "areas" reader.
  std::vector<NormRect> blockAreas;
  InferenceSettings inference;
  LuaOverrides lua;
  std::vector<RouteDefault> routes;  // the three defaults on success
  bool ok = false;
  int32_t code = 0;
  std::string detail;
};

// Never throws for bad content; ok, code and detail tell what happened.
GameConfig parseEngineConfig(std::string_view text);

}  // namespace tallyrig::config
