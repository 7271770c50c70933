/*
 * Packs the game's names, counts and strategy into a script table with fixed key names.
 */
#include "prepro/preprocess_game_context.h"

#include <utility>
#include <vector>

namespace tallyrig::prepro {

using lua::LuaValue;

LuaValue PreprocessGameContext::toLuaValue() const {
  std::vector<LuaValue::Entry> members;
  // Matches the number of members added below. The keys are what scripts look up, so renaming one
  // here breaks scripts that read it.
  members.reserve(6);
  members.emplace_back("game_name", LuaValue::fromString(game_name));
  members.emplace_back("game_mode", LuaValue::fromString(game_mode));
  members.emplace_back("player_count", LuaValue::fromInteger(player_count));
  members.emplace_back("deck_count", LuaValue::fromInteger(deck_count));
  members.emplace_back("strategy_id", LuaValue::fromString(strategy_id));
  members.emplace_back("strategy_version", LuaValue::fromString(strategy_version));
  return LuaValue::fromEntries(std::move(members));
}

}  // namespace tallyrig::prepro
