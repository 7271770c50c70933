#include "config/model_config.h"

#include "config/config_document.h"
#include "config/member_readers.h"

namespace tallyrig::config {
namespace {

void readModelsSection(const nlohmann::json& root, ModelConfig& config) {
  auto it = root.find("models");
  if (it == root.end() || !it->is_object()) return;
  parseModelEntry(*it, "packed320", config.packed320);
  parseModelEntry(*it, "packed640", config.packed640);
  parseModelEntry(*it, "fullFallback", config.fullFallback);
  config.modelsWarning = packed320WidthWarning(config.packed320);
}

}  // namespace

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
  readModelsSection(*root, config);
  parseInferenceSettings(*root, config.inference);
  config.routes = defaultRoutes();
  config.ok = true;
  config.code = 0;
  return config;
}

}  // namespace tallyrig::config
