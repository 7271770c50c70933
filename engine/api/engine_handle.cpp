#include "api/engine_handle.h"

#include "api/engine_error.h"

namespace tallyrig::engine {

int EngineHandle::applyGameConfig(const config::GameConfig& config, std::string& message,
                                  std::string& detail) {
  // The minimal application the frame pipeline needs; the full one (rollback of the
  // business engine's kept state) belongs with the game configuration.
  business::BusinessGameSetup setup;
  setup.game_name = config.gameName.empty() ? "windows" : config.gameName;
  setup.game_mode = config.gameMode.empty() ? "standard" : config.gameMode;
  setup.player_count = config.playerCount;
  setup.deck_count = config.deckCount;
  setup.play_mode = config.playMode;
  setup.sub_mode = config.subMode;
  setup.custom_mode_name = config.customModeName;
  business::ConfirmationSettings confirmation;
  confirmation.minConfirmVotes = config.minConfirmVotes;
  confirmation.reason = config.confirmationReason;
  std::string error;
  if (!businessEngine->configure(setup, confirmation, config.lua.businessText, &error)) {
    message = "lua_failed";
    detail = error;
    return kEngineScriptFailed;
  }
  if (!preprocessEngine->configure(config.lua.preprocessText, &error)) {
    message = "preprocess_lua_failed";
    detail = error;
    return kEngineScriptFailed;
  }
  preprocess::PreprocessGameContext context;
  context.game_name = config.gameName;
  context.game_mode = config.gameMode;
  context.player_count = config.playerCount;
  context.deck_count = config.deckCount;
  if (!preprocessEngine->loadNativeParams(context, &error)) {
    message = "preprocess_lua_failed";
    detail = error;
    return kEngineScriptFailed;
  }
  (void)pipeline.applyTurnPromptConfig(config.turnPrompt);
  return kEngineOk;
}

void EngineHandle::resetCounters() {
  frameCounter = 0;
  screenBlocked = false;
  nextFrameDueMs = 0;
  lastError.clear();
}

}  // namespace tallyrig::engine
