#include "config/model_entry.h"

#include "config/member_readers.h"

namespace tallyrig::config {

void parseModelEntry(const nlohmann::json& models, std::string_view name, ModelEntry& entry) {
  if (!models.is_object()) return;
  auto it = models.find(name);
  if (it == models.end() || !it->is_object()) return;
  readIntMember(*it, "inputWidth", entry.inputWidth);
  readIntMember(*it, "inputHeight", entry.inputHeight);
  readStringMember(*it, "labelSetId", entry.labelSetId);
  readStringMember(*it, "classOrderDigest", entry.classOrderDigest);
  readStringMember(*it, "path", entry.path);
}

void parseModelsSection(const nlohmann::json& root, ModelEntry& packed320, ModelEntry& packed640,
                        ModelEntry& fullFallback, std::string& warning) {
  if (!root.is_object()) return;
  auto it = root.find("models");
  if (it == root.end() || !it->is_object()) return;
  parseModelEntry(*it, "packed320", packed320);
  parseModelEntry(*it, "packed640", packed640);
  parseModelEntry(*it, "fullFallback", fullFallback);
  warning = packed320WidthWarning(packed320);
}

std::string packed320WidthWarning(const ModelEntry& packed320) {
  if (packed320.inputWidth == 0 || packed320.inputWidth == 320) return {};
  return "models_packed320_inputWidth_mismatch";
}

}  // namespace tallyrig::config
