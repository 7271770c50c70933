#include "api/engine_handle.h"

#include "api/engine_error.h"

namespace tallyrig::api {
namespace {

// The business engine sees stand-ins for an empty game name and mode, and a setup
// of its own whatever the document says.
tracking::BusinessGameSetup businessGameSetupOf(const config::GameConfig& config) {
  tracking::BusinessGameSetup setup;
  setup.game_name = config.gameName.empty() ? "windows" : config.gameName;
  setup.game_mode = config.gameMode.empty() ? "standard" : config.gameMode;
  setup.player_count = config.playerCount;
  setup.deck_count = config.deckCount;
  setup.play_mode = config.playMode;
  setup.sub_mode = config.subMode;
  setup.custom_mode_name = config.customModeName;
  setup.show_played_card_record = true;
  setup.quick_black_screen_bypass = true;
  setup.card_config.clear();
  setup.game_config_source = "windows_minimal";
  setup.ocr_available = false;
  return setup;
}

// The names and mode reach the preprocessing script as the document gave them,
// empty texts included.
prepro::PreprocessGameContext preprocessGameContextOf(const config::GameConfig& config) {
  prepro::PreprocessGameContext context;
  context.game_name = config.gameName;
  context.game_mode = config.gameMode;
  context.player_count = config.playerCount;
  context.deck_count = config.deckCount;
  return context;
}

}  // namespace

EngineHandle::ScriptEngineRelease::~ScriptEngineRelease() {
  prepro::destroyPreprocessRulesEngine(handle.preprocessEngine);
  // Drops the text hooks' shares of the reader, whose last share is the handle's.
  tracking::destroyBusinessEngine(handle.businessEngine);
}

tracking::ConfirmationSettings confirmationSettingsOf(const config::GameConfig& config) {
  tracking::ConfirmationSettings settings;
  settings.minConfirmVotes = config.minConfirmVotes;
  settings.reason = config.confirmationReason;
  settings.hasWindowStats = false;
  return settings;
}

int EngineHandle::applyGameConfig(const config::GameConfig& config, std::string& message, std::string& detail) {
  message = "lua_failed";
  if (!businessEngine->configure(businessGameSetupOf(config), confirmationSettingsOf(config), config.lua.businessText,
                                 &detail)) {
    return TALLYRIG_SCRIPT_FAILED;
  }
  // A refusal from here on leaves the business engine configured for this game.
  message = "preprocess_lua_failed";
  if (!preprocessEngine->configure(config.lua.preprocessText, &detail)) return TALLYRIG_SCRIPT_FAILED;
  if (!preprocessEngine->loadNativeParams(preprocessGameContextOf(config), &detail)) return TALLYRIG_SCRIPT_FAILED;

  // An unusable turn prompt only leaves the detector disabled; the game still applies.
  (void)pipeline.applyTurnPromptConfig(config.turnPrompt);
  return TALLYRIG_OK;
}

void EngineHandle::resetCounters() {
  frameCounter = 0;
  screenBlocked = false;
  nextFrameDueMs = 0;
  lastError.clear();
}

}  // namespace tallyrig::api
