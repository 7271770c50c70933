#include "config/game_config.h"

#include "config/config_document.h"

namespace tallyrig::config {

GameConfig parseEngineConfig(std::string_view text) {
  GameConfig config;
  ConfigParseFailure failure;
  std::optional<nlohmann::json> root = parseConfigDocument(text, failure);
  if (!root) {
    config.code = failure.code;
    config.detail = failure.detail;
    return config;
  }
  parseInferenceSettings(*root, config.inference);
  parseLuaOverrides(*root, config.lua);
  config.routes = defaultRoutes();
  config.ok = true;
  config.code = 0;
  return config;
}

}  // namespace tallyrig::config
