// Inside of LuaVm, shared by the files that build the state, run calls and serve the
// script's native functions. Everything here runs under `mutex`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "lua/lua_log_ring.h"
#include "lua/lua_vm.h"

struct lua_State;

namespace tallyrig::lua {

inline constexpr size_t kMemoryLimitBytes = size_t{256} << 20;

struct LuaVm::Impl {
  lua_State* state = nullptr;
  LuaHooks hooks;
  LuaLogRing logRing;
  int64_t epochNs = 0;
  std::string chunkName = "=lua_scripts";
  int64_t instructionLimit = kDefaultInstructionLimit;
  bool nativesEnabled = true;
  std::string source;
  bool loaded = false;
  int32_t consecutiveFailures = 0;
  bool disabled = false;
  std::string pendingResetReason;
  std::string lastCallResetReason;
  std::string lastFailure;
  std::string lastError;
  // Instructions spent in the current call (or top-level chunk) across all coroutines.
  int64_t instructionsUsed = 0;
  // Bytes the Lua state holds; a script that would go past kMemoryLimitBytes gets the
  // Lua error "not enough memory" instead of exhausting the process.
  size_t memoryInUse = 0;
  // Set while the host itself pushes onto the stack outside a protected call, where a
  // refused allocation would abort the process; see HostAllocationScope.
  bool memoryLimitLifted = false;
  mutable std::mutex mutex;

  ~Impl() { closeState(); }

  // Builds the sandboxed state from `source` unless one exists; a failure leaves its
  // word in lastFailure and no state.
  bool ensureVm();
  void closeState();
  // Gives the running call a fresh budget of instructionLimit instructions.
  void armInstructionBudget();
  void recordFailure(const std::string& word);
  void appendLog(std::string level, std::string message);
};

// Lifts the memory limit for host-side stack work (function lookup, pushing the input),
// which is bounded by what the engine passes in, not by what a script allocates.
class HostAllocationScope {
 public:
  explicit HostAllocationScope(LuaVm::Impl& vm) : vm_(vm) { vm_.memoryLimitLifted = true; }
  ~HostAllocationScope() { vm_.memoryLimitLifted = false; }
  HostAllocationScope(const HostAllocationScope&) = delete;
  HostAllocationScope& operator=(const HostAllocationScope&) = delete;

 private:
  LuaVm::Impl& vm_;
};

// Sets the script's `native` table and replaces os.clock (natives on only).
void installNatives(lua_State* L, LuaVm::Impl* vm);

// Takes away every global that reaches files, processes, the environment, the
// process-wide locale, the collector or other code.
void removeUnsafeGlobals(lua_State* L);

// Closes the ways in which script code could run with the count hook switched off
// (see lua_sandbox.cpp). False when the guards could not be installed.
bool installBudgetGuards(lua_State* L);

// Called by the count hook before it stops the running coroutine `L`.
void markCoroutineStoppedByBudget(lua_State* L);

}  // namespace tallyrig::lua
