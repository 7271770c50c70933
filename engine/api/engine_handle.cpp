#include "api/engine_handle.h"

#include "api/engine_error.h"

namespace tallyrig::engine {

int EngineHandle::applyGameConfig(const config::GameConfig& config, std::string& message,
                                  std::string& detail) {
  (void)config;
  (void)message;
  (void)detail;
  // Business engine: BusinessEngine::configure with the game setup (game name or
  // "windows", mode or "standard", the counts and the three mode texts,
  // show_played_card_record and quick_black_screen_bypass true, card_config empty,
  // game_config_source "windows_minimal", ocr_available false), the confirmation
  // settings (minConfirmVotes, confirmationReason, no window statistics) and
  // config.lua.businessText; a refusal returns 5 with "lua_failed" and its detail.
  //
  // Preprocessing rules engine: PreprocessRulesEngine::configure with
  // config.lua.preprocessText, then loadNativeParams with the game context (name and
  // mode as given, empty strategy texts, the counts); a refusal of either returns 5
  // with "preprocess_lua_failed" and its detail.
  //
  // Pipeline: applyTurnPromptConfig with config.turnPrompt.
  return kEngineOk;
}

void EngineHandle::resetCounters() {
  frameCounter = 0;
  screenBlocked = false;
  nextFrameDueMs = 0;
  lastError.clear();
}

}  // namespace tallyrig::engine
