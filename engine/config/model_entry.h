// One described detector model of a "models" section. The entries are recorded and
// one width is compared with the route defaults; models always come from the
// program's embedded data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tallyrig::config {

struct ModelEntry {
  int32_t inputWidth = 0;
  int32_t inputHeight = 0;
  std::string labelSetId;
  std::string classOrderDigest;
  std::string path;
};

// Reads models.<name> into entry, each key independently and only in its own type.
void parseModelEntry(const nlohmann::json& models, std::string_view name, ModelEntry& entry);

// Reads root."models" ("packed320", "packed640", "fullFallback") and sets the
// warning from the packed-320 width; without that object nothing changes.
void parseModelsSection(const nlohmann::json& root, ModelEntry& packed320, ModelEntry& packed640,
                        ModelEntry& fullFallback, std::string& warning);

// The warning word when the packed-320 entry names an input width other than 320
// (0 means not given), else empty.
std::string packed320WidthWarning(const ModelEntry& packed320);

}  // namespace tallyrig::config
