// Library functions of our own that loop inside C, where the count hook never fires,
// count their steps against the running call's instruction budget through a meter.
//
// Lua raises errors with longjmp, which skips C++ destructors: a meter is trivially
// destructible and may be jumped over, and spending may raise the budget's error.
#pragma once

#include <cstdint>
#include <limits>

struct lua_State;

namespace tallyrig::lua {

// How one step of library work compares with one Lua instruction: a step is a
// pattern item tried at one subject position, an element moved, or this many bytes
// compared or scanned.
inline constexpr int64_t kBytesPerStep = 64;

// The running call's budget as the library functions see it.
struct LuaStepBudget {
  // Steps the running call may still take; the largest int64 without a budget.
  int64_t (*remaining)(lua_State* L);
  // Takes `steps` from the running call's budget; when that spends it, stops the
  // call with the budget's error and does not return.
  void (*spend)(lua_State* L, int64_t steps);
};

// Counts one C call's steps and settles them with the budget whenever the allowance
// it had is used up, and at the end of the call.
struct LuaStepMeter {
  lua_State* L = nullptr;
  const LuaStepBudget* budget = nullptr;  // null: unmetered
  int64_t pending = 0;
  int64_t allowance = std::numeric_limits<int64_t>::max();
};

void startStepMeter(LuaStepMeter& meter, lua_State* L, const LuaStepBudget* budget);
// Spends the pending steps (which may stop the call) and takes a fresh allowance.
void settleStepMeter(LuaStepMeter& meter);

inline void countSteps(LuaStepMeter& meter, int64_t steps) {
  meter.pending += steps;
  if (meter.pending >= meter.allowance) settleStepMeter(meter);
}

inline int64_t stepsForBytes(int64_t bytes) { return 1 + bytes / kBytesPerStep; }

}  // namespace tallyrig::lua
