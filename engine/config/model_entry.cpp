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

std::string packed320WidthWarning(const ModelEntry& packed320) {
  if (packed320.inputWidth == 0 || packed320.inputWidth == 320) return {};
  return "models_packed320_inputWidth_mismatch";
}

}  // namespace tallyrig::config
