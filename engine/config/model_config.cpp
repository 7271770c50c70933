#include "config/model_config.h"

#include "config/config_document.h"
#include "config/member_readers.h"

namespace tallyrig::config {

ModelConfig parseModelConfig(std::string_view text) {
  ModelConfig config;
  ConfigParseFailure failure;
  std::optional<nlohmann::json> root = parseConfigDocument(text, failure);
  if (!root) {
    config.code = failure.code;
    config.detail = failure.detail;
    return config;
  }
  readSchemaVersion(*root, config.schemaVersion, config.schemaVersionWarning);
  parseModelsSection(*root, config.packed320, config.packed640, config.fullFallback, config.modelsWarning);
  parseInferenceSettings(*root, config.inference);
  config.routes = defaultRoutes();
  config.ok = true;
  config.code = 0;
  return config;
}

}  // namespace tallyrig::config
