// The budgeted pattern functions against the string library's own on the shipped
// scripts' patterns, and how soon a runaway match is stopped by the budget.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <memory>
#include <string>

#include "lua/lua_pattern_functions.h"
#include "lua/lua_value.h"
#include "lua/lua_vm.h"

namespace {

using tallyrig::lua::LuaValue;
using tallyrig::lua::LuaVm;

// One pass over the shipped scripts' uses: trimming keywords, splitting a keyword
// list, folding a game name and plain finds.
constexpr const char* kShippedUses = R"lua(
local keywords = "斗地主, 经典 ,掼蛋,  干瞪眼 ,打大A"
return function()
  for fragment in string.gmatch(keywords, "[^,]+") do
    local word = string.match(fragment, "^%s*(.-)%s*$")
    string.find("经典斗地主掼蛋", word, 1, true)
  end
  local folded = string.gsub(" da da a  Mode ", "%s", "")
  string.gsub(folded, "[a-z]", string.upper)
end
)lua";

struct StateCloser {
  void operator()(lua_State* L) const { lua_close(L); }
};

void runShippedUses(benchmark::State& state, bool budgeted) {
  const std::unique_ptr<lua_State, StateCloser> owner(luaL_newstate());
  lua_State* L = owner.get();
  luaL_openlibs(L);
  if (budgeted) tallyrig::lua::installBudgetedPatternFunctions(L, nullptr);
  luaL_dostring(L, kShippedUses);
  const int function = lua_gettop(L);
  for (auto _ : state) {
    lua_pushvalue(L, function);
    lua_call(L, 0, 0);
  }
}

void BM_ShippedPatternUsesLibrary(benchmark::State& state) { runShippedUses(state, false); }
void BM_ShippedPatternUsesBudgeted(benchmark::State& state) { runShippedUses(state, true); }
BENCHMARK(BM_ShippedPatternUsesLibrary);
BENCHMARK(BM_ShippedPatternUsesBudgeted);

// The runaway search of 30,000 bytes with 12 lazy items, under the default budget.
void BM_RunawayFindStopsAtTheBudget(benchmark::State& state) {
  auto vm = LuaVm::create({}, LuaVm::kDefaultInstructionLimit, "=bench", false);
  const std::string script =
      "function main() string.find(string.rep('a', 30000), string.rep('a-', 12) .. 'b') return {} end";
  vm->setSource(script.data(), script.size());
  for (auto _ : state) {
    vm->resetWithReason("bench");
    benchmark::DoNotOptimize(vm->callMain(LuaValue::fromEntries({})).error);
  }
}
BENCHMARK(BM_RunawayFindStopsAtTheBudget)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
