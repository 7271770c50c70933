// Optional replacement texts for the two embedded scripts, from the game
// configuration's "lua" section. Status and reason words are recorded only.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace tallyrig::config {

constexpr size_t kMaxLuaOverrideBytes = 4194304;  // 4 MiB

struct LuaOverrides {
  std::string businessText;    // replaces the card-tracking bundle; empty means none
  std::string preprocessText;  // replaces the preprocessing script; empty means none
  std::string businessStatus = "builtin";  // "accepted", or "compile_failed" when too large
  std::string businessReason;              // "lua_business_too_large"
  std::string preprocessStatus = "builtin";
  std::string preprocessReason;  // "lua_preprocess_too_large"
};

// Reads root."lua" ("business", "preprocess": strings) into overrides.
void parseLuaOverrides(const nlohmann::json& root, LuaOverrides& overrides);

}  // namespace tallyrig::config
