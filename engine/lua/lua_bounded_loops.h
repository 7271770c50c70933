// Library functions whose loops run as often as a script's numbers say, inside C
// where the count hook never fires: table.insert, table.remove and table.move (a
// length from __len or a range of any size) and string.rep of an empty text (any
// count). The replacements take the same arguments and answer the same values and
// errors; each element moved counts as one step against the budget, and repeating
// an empty text returns at once.
#pragma once

#include "lua/lua_step_meter.h"

struct lua_State;

namespace tallyrig::lua {

// Replaces the functions in the global `table` and `string` tables. A null budget
// leaves the moves unmetered. False when either table is missing.
bool installBoundedLibraryLoops(lua_State* L, const LuaStepBudget* budget);

}  // namespace tallyrig::lua
