// What one card-tracking step answers: always a display, plus the script's events,
// session logs and checkpoint when the script ran and its output was read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lua/lua_value.h"
#include "tracking/display_model.h"

namespace tallyrig::tracking {

struct BusinessStepResult {
  bool ok = false;    // the script ran and its output was read
  std::string error;  // failure word
  DisplayModel display;
  bool usedFallbackDisplay = false;    // display is this frame's fallback display
  bool reusedLastGoodDisplay = false;  // display is the kept last good display
  std::vector<lua::LuaValue> events;
  std::vector<lua::LuaValue> sessionLogs;
  bool needsBlackScreenCheck = false;
  lua::LuaValue state;  // the script's checkpoint of this frame
  bool hasState = false;
  int64_t stepNumber = 0;  // 1 for the first step after a configure
  bool hasResetReason = false;
  std::string resetReason;  // the reset reason the VM handed to this call's input
  std::string errorCode;    // travels into the frame result
};

}  // namespace tallyrig::tracking
