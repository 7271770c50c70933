#include "api/engine_handle.h"

#include "api/engine_error.h"

namespace tallyrig::engine {
namespace {

// The names and mode reach the preprocessing script as the document gave them,
// empty texts included.
preprocess::PreprocessGameContext preprocessGameContextOf(const config::GameConfig& config) {
  preprocess::PreprocessGameContext context;
  context.game_name = config.gameName;
  context.game_mode = config.gameMode;
  context.player_count = config.playerCount;
  context.deck_count = config.deckCount;
  return context;
}

}  // namespace

EngineHandle::~EngineHandle() {
  // The pipeline only points at the engines, so they may go before it.
  preprocess::destroyPreprocessRulesEngine(preprocessEngine);
}

int EngineHandle::applyGameConfig(const config::GameConfig& config, std::string& message, std::string& detail) {
  // Business engine: BusinessEngine::configure with the game setup (game name or
  // "windows", mode or "standard", the counts and the three mode texts,
  // show_played_card_record and quick_black_screen_bypass true, card_config empty,
  // game_config_source "windows_minimal", ocr_available false), the confirmation
  // settings (minConfirmVotes, confirmationReason, no window statistics) and
  // config.lua.businessText; a refusal returns 5 with "lua_failed" and its detail.

  message = "preprocess_lua_failed";
  if (!preprocessEngine->configure(config.lua.preprocessText, &detail)) return kEngineScriptFailed;
  if (!preprocessEngine->loadNativeParams(preprocessGameContextOf(config), &detail)) return kEngineScriptFailed;

  // Pipeline: applyTurnPromptConfig with config.turnPrompt, once the pipeline has a
  // turn-prompt detector.
  return kEngineOk;
}

void EngineHandle::resetCounters() {
  frameCounter = 0;
  screenBlocked = false;
  nextFrameDueMs = 0;
  lastError.clear();
}

}  // namespace tallyrig::engine
