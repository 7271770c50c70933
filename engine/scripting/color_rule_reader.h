// Reading the preprocessing script's colour-rule answer ("active_region_color_rules")
// into colour-rule records. Missing or malformed members fall back to defaults.
#pragma once

#include <vector>

#include "scripting/color_rule.h"
#include "scripting/color_rule_groups.h"
#include "scripting/lua_value.h"

namespace tallyrig::preprocess {

// The rules under the member "rules" of an object; anything but an array gives none.
std::vector<ColorRule> readColorRules(const business::LuaValue& object);

ColorRuleGroup readColorRuleGroup(const business::LuaValue& value);

// The three groups and the evidence block; ok and error are left for the caller.
ActiveRegionColorRules readActiveRegionColorRules(const business::LuaValue& value);

}  // namespace tallyrig::preprocess
