// The game the preprocessing script answers for, as handed to its functions.
#pragma once

#include <cstdint>
#include <string>

#include "lua/lua_value.h"

namespace tallyrig::prepro {

struct PreprocessGameContext {
  std::string game_name;
  std::string game_mode;
  std::string strategy_id;
  std::string strategy_version;
  int32_t player_count = 4;
  int32_t deck_count = 1;

  // Always all six members, empty texts included, so a script can rely on every key.
  lua::LuaValue toLuaValue() const;
};

}  // namespace tallyrig::prepro
