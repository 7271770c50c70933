// Reading the preprocessing script's colour-rule answer ("active_region_color_rules")
// into colour-rule records. Missing or malformed members fall back to defaults.
#pragma once

#include <vector>

#include "common/color_rule.h"
#include "config/color_rule_groups.h"
#include "lua/lua_value.h"

namespace tallyrig::prepro {

// The rules under the member "rules" of an object; anything but an array gives none.
std::vector<ColorRule> readColorRules(const lua::LuaValue& object);

config::ColorRuleGroup readColorRuleGroup(const lua::LuaValue& value);

// The three groups and the evidence block; ok and error are left for the caller.
config::ActiveRegionColorRules readActiveRegionColorRules(const lua::LuaValue& value);

}  // namespace tallyrig::prepro
