// Reading the table the card-tracking script returns. The reader never rejects a
// value: what it cannot use is dropped, and card texts come out in one vocabulary.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lua/lua_value.h"
#include "tracking/display_model.h"

namespace tallyrig::tracking {

struct ScriptOutput {
  DisplayModel display;
  bool hasDisplay = false;  // "display" was an object, even an empty one
  std::vector<lua::LuaValue> events;
  std::vector<lua::LuaValue> sessionLogs;
  bool needsBlackScreenCheck = false;
  lua::LuaValue state;
  bool hasState = false;  // "state" was an object
};

// Throws only when memory runs out.
ScriptOutput readScriptOutput(const lua::LuaValue& output);

// An array gives its strings in order (other elements skipped), an empty object an
// empty list; anything else, or null, gives nothing.
std::optional<std::vector<std::string>> readStringList(const lua::LuaValue* value);

// A card-count object ({"A": 2, "two": 1}) as a list: canonical card texts in byte
// order of the keys, each repeated by its count; keys that are no card text and counts
// outside 1..512 are dropped.
std::vector<std::string> readCardCounts(const lua::LuaValue* value);

// The stage named by the output's "lua_perf"."failureStage": the script reports there
// that one of its modules failed and its display is empty. Nothing when no module failed.
std::optional<std::string> scriptModuleFailure(const lua::LuaValue& output);

}  // namespace tallyrig::tracking
