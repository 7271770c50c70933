// The game configuration document, handed to tallyrig_set_game whenever counting
// starts. Every member is optional: the parser starts from the defaults and takes
// only what the document gives in the expected JSON type. Only the size limit, text
// that is not a JSON object and a refused "turnPrompt" object fail a document.
//
// A plain value type: copies are deep (set-game keeps one as its snapshot).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/color_rule.h"
#include "config/area_list.h"
#include "config/card_suit_settings.h"
#include "config/color_rule_config.h"
#include "config/inference_settings.h"
#include "config/lua_overrides.h"
#include "config/model_entry.h"
#include "config/norm_rect.h"
#include "config/preprocess_settings.h"
#include "config/route_defaults.h"
#include "config/turn_prompt_config.h"

namespace tallyrig::config {

struct GameConfig {
  int32_t schemaVersion = 1;
  std::string schemaVersionWarning;  // recorded only
  // "game"
  std::string gameName;
  std::string gameMode;
  std::string playMode;
  std::string subMode;
  std::string customModeName;
  int32_t playerCount = 4;
  int32_t deckCount = 1;
  // "areas": the named areas (at most 32, in byte order of their document keys) and
  // the show-card block.
  std::vector<AreaConfig> areas;
  bool showCardPresent = false;     // "showCard" is an object
  bool showCardEnabled = false;     // its "enabled"
  bool showCardEnabledSet = false;  // whether "enabled" was given as a boolean at all
  OptionalNormRect oppositeShowCard;
  OptionalNormRect left1ShowCard;
  OptionalNormRect left2ShowCard;
  OptionalNormRect right1ShowCard;
  OptionalNormRect right2ShowCard;
  TurnPromptConfig turnPrompt;
  std::vector<NormRect> blockAreas;  // painted black in every fed frame, at most 32
  std::vector<NormRect> ocrAreasGong;
  std::vector<NormRect> ocrAreasLiangPai;
  // "colorRules"
  std::vector<ColorRule> active;
  std::vector<ColorRule> keywordDirect;
  std::vector<ColorRule> universalCandidates;
  std::vector<ColorRule> negativeUiRing;
  ColorRuleEvidence evidence;
  PreprocessSettings preprocess;
  // "runtimeConfig"
  int32_t minConfirmVotes = 4;
  std::string confirmationReason = "default_no_complete_window";
  // The card-suit overrides; `valid` says whether the section was given at all.
  CardSuitScriptSettings cardSuit;
  // "runtimeCapabilities", recorded only
  bool capabilityCardSuit = true;
  bool capabilityWildJoker = true;
  InferenceSettings inference;
  // "models", recorded only: a game never changes the loaded models.
  ModelEntry packed320;
  ModelEntry packed640;
  ModelEntry fullFallback;
  std::string modelsWarning;
  LuaOverrides lua;
  std::vector<RouteDefault> routes;  // the three defaults on success
  bool ok = false;
  int32_t code = 0;  // 2 unreadable document, 3 refused turn prompt
  std::string detail;
};

// Reads the game configuration document that tallyrig_set_game receives (not the
// engine configuration document, which parseModelConfig reads). Never throws for bad
// content; ok, code and detail tell what happened.
GameConfig parseEngineConfig(std::string_view text);

}  // namespace tallyrig::config
