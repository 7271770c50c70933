// Building the sandboxed Lua state and guarding it with the instruction budget, which
// the library functions that loop inside C spend too.
#include <lua.hpp>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

#include "common/log.h"
#include "lua/lua_bounded_loops.h"
#include "lua/lua_pattern_functions.h"
#include "lua/lua_vm_impl.h"

namespace tallyrig::lua {

namespace {

// The budget is checked every slice of instructions rather than once per limit, so
// that instructions spent in coroutines count against the same budget.
constexpr int64_t kBudgetSlice = 1000;

LuaVm::Impl* vmOfState(lua_State* L) { return *static_cast<LuaVm::Impl**>(lua_getextraspace(L)); }

void instructionLimitHook(lua_State* L, lua_Debug* event);

// Raises the budget's error in the running thread; does not return.
void stopForSpentBudget(lua_State* L, LuaVm::Impl* vm) {
  // Once spent, the budget fails every further instruction of this thread, so a
  // script that catches the error (pcall, coroutine.resume) cannot run on.
  lua_sethook(L, instructionLimitHook, LUA_MASKCOUNT, 1);
  if (L != vm->state) {
    // The thread that resumed this coroutine must not finish the call either.
    lua_sethook(vm->state, instructionLimitHook, LUA_MASKCOUNT, 1);
    const HostAllocationScope hostAllocation(*vm);  // the mark must not fail for memory
    markCoroutineStoppedByBudget(L);
  }
  luaL_error(L, "instruction limit exceeded");
}

void instructionLimitHook(lua_State* L, lua_Debug* /*event*/) {
  LuaVm::Impl* vm = vmOfState(L);
  vm->instructionsUsed += lua_gethookcount(L);
  const int64_t remaining = vm->instructionLimit - vm->instructionsUsed;
  if (remaining <= 0) {
    stopForSpentBudget(L, vm);
    return;
  }
  lua_sethook(L, instructionLimitHook, LUA_MASKCOUNT,
              static_cast<int>(std::min(remaining, kBudgetSlice)));
}

// Library work of our own (pattern matching, element moves) spends the same budget
// as the instructions around it.
int64_t remainingInstructions(lua_State* L) {
  const LuaVm::Impl* vm = vmOfState(L);
  if (vm->instructionLimit == 0) return std::numeric_limits<int64_t>::max();
  return vm->instructionLimit - vm->instructionsUsed;
}

void spendInstructions(lua_State* L, int64_t steps) {
  LuaVm::Impl* vm = vmOfState(L);
  if (vm->instructionLimit == 0) return;
  vm->instructionsUsed += steps;
  if (vm->instructionsUsed >= vm->instructionLimit) stopForSpentBudget(L, vm);
}

constexpr LuaStepBudget kInstructionBudget{remainingInstructions, spendInstructions};

void* boundedAllocate(void* owner, void* block, size_t oldSize, size_t newSize) {
  auto* vm = static_cast<LuaVm::Impl*>(owner);
  const size_t heldSize = block == nullptr ? 0 : oldSize;  // without a block oldSize is a type tag
  if (newSize == 0) {
    std::free(block);
    vm->memoryInUse -= heldSize;
    return nullptr;
  }
  if (newSize > heldSize && !vm->memoryLimitLifted) {
    const size_t growth = newSize - heldSize;
    if (vm->memoryInUse > kMemoryLimitBytes || growth > kMemoryLimitBytes - vm->memoryInUse) return nullptr;
  }
  void* resized = std::realloc(block, newSize);
  if (resized != nullptr) vm->memoryInUse = vm->memoryInUse - heldSize + newSize;
  return resized;
}

int reportPanic(lua_State* L) {
  const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "?";
  TR_LOG_ERROR("LuaVm::Impl::ensureVm", "脚本虚拟机在保护调用之外出错：{}", message);
  return 0;  // Lua aborts after the panic function returns
}

// Script warnings are diagnostics of the script alone; they never reach the console.
void ignoreWarning(void* /*owner*/, const char* /*message*/, int /*continued*/) {}

std::string errorMessageOr(lua_State* L, const char* fallback) {
  if (lua_type(L, -1) != LUA_TSTRING) return fallback;
  size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  return std::string(text, length);
}

}  // namespace

void LuaVm::Impl::closeState() {
  if (state == nullptr) return;
  lua_close(state);
  state = nullptr;
}

void LuaVm::Impl::armInstructionBudget() {
  instructionsUsed = 0;
  lua_sethook(state, instructionLimitHook, LUA_MASKCOUNT,
              static_cast<int>(std::min(instructionLimit, kBudgetSlice)));
}

bool LuaVm::Impl::ensureVm() {
  if (state != nullptr) return true;
  if (source.empty()) {
    lastFailure = "missing_bytecode";
    return false;
  }
  state = lua_newstate(boundedAllocate, this);
  if (state == nullptr) {
    lastFailure = "create_state_failed";
    return false;
  }
  lua_atpanic(state, reportPanic);
  lua_setwarnf(state, ignoreWarning, nullptr);
  // Coroutines copy this slot from the main thread, so the hook finds the VM anywhere.
  *static_cast<LuaVm::Impl**>(lua_getextraspace(state)) = this;
  luaL_openlibs(state);
  removeUnsafeGlobals(state);
  if (!installBudgetedPatternFunctions(state, &kInstructionBudget) ||
      !installBoundedLibraryLoops(state, &kInstructionBudget)) {
    closeState();
    lastFailure = "create_state_failed";
    return false;
  }
  if (nativesEnabled) installNatives(state, this);
  if (!installBudgetGuards(state)) {
    lastError = errorMessageOr(state, "create_state_failed");
    closeState();
    lastFailure = "create_state_failed";
    return false;
  }
  // Armed before compiling, so the top-level chunk runs under the same budget.
  if (instructionLimit != 0) armInstructionBudget();

  if (luaL_loadbufferx(state, source.data(), source.size(), chunkName.c_str(), "t") != LUA_OK) {
    lastError = errorMessageOr(state, "load_bytecode_failed");
    closeState();
    lastFailure = "load_bytecode_failed";
    return false;
  }
  if (lua_pcall(state, 0, 0, 0) != LUA_OK) {
    lastError = errorMessageOr(state, "init_failed");
    closeState();
    lastFailure = "init_failed";
    return false;
  }
  lua_settop(state, 0);
  return true;
}

}  // namespace tallyrig::lua
