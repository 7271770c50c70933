#include "lua/lua_step_meter.h"

namespace tallyrig::lua {

namespace {

void refreshAllowance(LuaStepMeter& meter) {
  meter.pending = 0;
  if (meter.budget == nullptr) {
    meter.allowance = std::numeric_limits<int64_t>::max();
    return;
  }
  // At least one step, so that a spent budget stops the call at its next step.
  const int64_t remaining = meter.budget->remaining(meter.L);
  meter.allowance = remaining > 0 ? remaining : 1;
}

}  // namespace

void startStepMeter(LuaStepMeter& meter, lua_State* L, const LuaStepBudget* budget) {
  meter.L = L;
  meter.budget = budget;
  refreshAllowance(meter);
}

void settleStepMeter(LuaStepMeter& meter) {
  if (meter.budget != nullptr && meter.pending > 0) meter.budget->spend(meter.L, meter.pending);
  refreshAllowance(meter);
}

}  // namespace tallyrig::lua
