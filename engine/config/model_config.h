// The engine configuration document, handed to tallyrig_init once: schema version,
// optional model descriptions and the inference settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/inference_settings.h"
#include "config/model_entry.h"
#include "config/route_defaults.h"

namespace tallyrig::config {

struct ModelConfig {
  int32_t schemaVersion = 1;
  std::string schemaVersionWarning;
  ModelEntry packed320;
  ModelEntry packed640;
  ModelEntry fullFallback;
  std::string modelsWarning;
  std::vector<RouteDefault> routes;  // the three defaults on success, else empty
  bool ok = false;
  int32_t code = 0;    // 2 on failure
  std::string detail;  // "json_too_large" or "json_parse_failed" on failure
  InferenceSettings inference;
};

// Reads the engine configuration document that tallyrig_init receives. Never throws
// for bad content; ok, code and detail tell what happened.
ModelConfig parseModelConfig(std::string_view text);

}  // namespace tallyrig::config
