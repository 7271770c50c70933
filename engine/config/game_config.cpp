/*
 * Builds the game configuration by running the section readers one after another over a single
 * parsed document, each writing its part of one record. Only parsing and the turn prompt can end
 * the run early; the other readers return nothing to check here. The areas must be read before the
 * turn prompt, which uses them as fallbacks.
 */
#include "config/game_config.h"

#include "config/config_document.h"
#include "config/game_sections.h"
#include "config/member_readers.h"
#include "config/preprocess_settings_reader.h"
#include "config/runtime_sections.h"

namespace tallyrig::config {
namespace {

constexpr int32_t kTurnPromptRefusedCode = 3;

// Without a "turnPrompt" object the defaults stay and neither fallback region applies.
bool parseTurnPromptSection(const nlohmann::json& root, const OptionalNormRect& areasTurnPrompt,
                            GameConfig& config) {
  const nlohmann::json* turnPrompt = findObjectMember(root, "turnPrompt");
  if (turnPrompt == nullptr) return true;
  std::string errorText;
  // The "dealer" lookup searches config.areas, so it finds nothing unless parseAreasSection has
  // already filled that list.
  if (!parseTurnPromptConfig(*turnPrompt, areasTurnPrompt, findArea(config.areas, "dealer"), config.turnPrompt,
                             errorText)) {
    config.detail = errorText;
    return false;
  }
  // A disabled prompt may be unusable without failing the document; only an enabled one has to
  // pass.
  if (config.turnPrompt.enabled && !config.turnPrompt.isUsable()) {
    config.detail = "turnPrompt_config_invalid";
    return false;
  }
  return true;
}

}  // namespace

GameConfig parseEngineConfig(std::string_view text) {
  GameConfig config;
  ConfigParseFailure failure;
  std::optional<nlohmann::json> root = parseConfigDocument(text, failure);
  if (!root) {
    config.code = failure.code;
    config.detail = failure.detail;
    return config;
  }
  readSchemaVersion(*root, config.schemaVersion, config.schemaVersionWarning);
  parseGameSection(*root, config);
  // Kept outside the record, since only the turn-prompt step needs this rectangle.
  OptionalNormRect areasTurnPrompt;
  parseAreasSection(*root, config, areasTurnPrompt);
  if (!parseTurnPromptSection(*root, areasTurnPrompt, config)) {
    config.code = kTurnPromptRefusedCode;
    // Game and area members are already filled at this point, while the later sections still hold
    // their defaults, so callers must look at ok first.
    return config;
  }
  parseColorRulesSection(
      *root, {config.active, config.keywordDirect, config.universalCandidates, config.negativeUiRing},
      config.evidence);
  parsePreprocessSettings(*root, config.preprocess);
  parseInferenceSettings(*root, config.inference);
  parseRuntimeConfig(*root, {config.minConfirmVotes, config.confirmationReason}, config.cardSuit);
  parseRuntimeCapabilities(*root, config.capabilityCardSuit, config.capabilityWildJoker);
  parseModelsSection(*root, config.packed320, config.packed640, config.fullFallback, config.modelsWarning);
  parseLuaOverrides(*root, config.lua);
  config.routes = defaultRoutes();
  // Set only after all sections have run, so each early return leaves ok false.
  config.ok = true;
  config.code = 0;
  return config;
}

}  // namespace tallyrig::config
