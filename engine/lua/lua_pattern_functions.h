// string.find, string.match, string.gmatch and string.gsub on the budgeted pattern
// matcher, in place of the string library's own. They take the same arguments and
// answer the same values and errors; only their work counts against the budget.
#pragma once

#include "lua/lua_step_meter.h"

struct lua_State;

namespace tallyrig::lua {

// Replaces the four functions in the global `string` table (which is also the index of
// the string metatable, so method calls reach them too). A null budget leaves them
// unmetered. False when there is no string table.
bool installBudgetedPatternFunctions(lua_State* L, const LuaStepBudget* budget);

}  // namespace tallyrig::lua
