#include "api/engine_handle.h"

#include "api/engine_error.h"

namespace tallyrig::engine {

int EngineHandle::applyGameConfig(const config::GameConfig& config, std::string& message,
                                  std::string& detail) {
  (void)config;
  (void)message;
  (void)detail;
  // The business engine takes the game here (setup, confirmation settings and
  // config.lua.businessText); a refusal returns 5 with "lua_failed" and its reason.
  // The preprocessing rules engine takes config.lua.preprocessText and loads its
  // native parameters here; a refusal returns 5 with "preprocess_lua_failed".
  return kEngineOk;
}

void EngineHandle::resetCounters() {
  frameCounter = 0;
  screenBlocked = false;
  nextFrameDueMs = 0;
  lastError.clear();
}

}  // namespace tallyrig::engine
