// What one card-tracking step answers: always a display, plus the script's events,
// session logs and checkpoint when the script ran and its output was read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rules/display_model.h"
#include "scripting/lua_value.h"

namespace tallyrig::business {

struct BusinessStepResult {
  bool ok = false;    // the script ran and its output was read
  std::string error;  // failure word
  DisplayModel display;
  bool usedFallbackDisplay = false;    // display is this frame's fallback display
  bool reusedLastGoodDisplay = false;  // display is the kept last good display
  std::vector<LuaValue> events;
  std::vector<LuaValue> sessionLogs;
  bool needsBlackScreenCheck = false;
  LuaValue state;  // the script's checkpoint of this frame
  bool hasState = false;
  int64_t stepNumber = 0;  // 1 for the first step after a configure
  bool hasResetReason = false;
  std::string resetReason;  // the reset reason the VM handed to this call's input
  std::string errorCode;    // travels into the frame result
};

}  // namespace tallyrig::business
