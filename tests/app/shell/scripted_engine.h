// An engine behind the C entry points whose answers a test scripts: init and set-game
// codes, the last-error text, the frame result text, and a hook that runs inside feed.
// It counts its strings and handles so a test can see that the session releases them.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine_api.h"

struct ScriptedEngine {
  bool createFails = false;
  int initCode = 0;
  int setGameCode = 0;
  std::optional<std::string> lastError;   // nullopt: tallyrig_last_error returns null
  std::optional<std::string> feedResult;  // nullopt: tallyrig_feed returns null
  std::function<void(const tallyrig_frame&)> duringFeed;

  std::string lastInitText;
  std::string lastSetGameText;
  int feedCalls = 0;
  int liveStrings = 0;
  int liveHandles = 0;
};

// Reset before every test.
ScriptedEngine& scriptedEngine();
void resetScriptedEngine();
const EngineApi& scriptedEngineApi();
