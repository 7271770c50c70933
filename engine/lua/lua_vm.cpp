/*
 * Runs named script functions on one Lua state and decides when that state is thrown away. A call
 * builds the state if needed, pushes function and input, runs them protected and converts the
 * result back. Counted failures add up until the limit closes the state and disables the script; a
 * success, a reset or a newly loaded source clears the count. The reason for the latest reset
 * waits in pendingResetReason until a call hands it to the script. The public operations lock the
 * mutex of the shared Impl, and the helpers below rely on that lock being held.
 */
#include "lua/lua_vm.h"

#include <lua.hpp>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "common/clock.h"
#include "common/log.h"
#include "lua/lua_vm_impl.h"

namespace tallyrig::lua {

namespace {

constexpr const char* kResetReasonKey = "runtime_reset_reason";

// Globals are read raw: a script that gives _G an __index metamethod must not be able
// to raise an error here, outside any protected call.
void pushRawGlobal(lua_State* L, const std::string& name) {
  // The stack goes from globals, name to globals, value; removing the globals table leaves one
  // slot, which is nil when the name is not defined.
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_pushlstring(L, name.data(), name.size());
  lua_rawget(L, -2);
  lua_remove(L, -2);
}

std::string missingFunctionWord(const std::string& name) {
  return name == "main" ? "main_missing" : "function_missing:" + name;
}

std::string failedFunctionWord(const std::string& name) {
  return name == "main" ? "main_failed" : "function_failed:" + name;
}

std::string scriptErrorMessage(lua_State* L, std::string fallback) {
  // A script can raise any value. For error({}) or error(42) the fallback word is used, since only
  // real strings are taken as messages.
  if (lua_type(L, -1) != LUA_TSTRING) return fallback;
  size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  return std::string(text, length);
}

// Serves one call: run moves result_ out, and name_ is a reference that must outlive the runner.
class CallRunner {
 public:
  CallRunner(LuaVm::Impl& vm, const std::string& name) : vm_(vm), name_(name) {}

  LuaCallResult run(const LuaValue& input) {
    // A refused call is not counted as a further failure and does not touch the state.
    if (vm_.disabled || vm_.consecutiveFailures >= LuaVm::kFailureLimit) {
      result_.error = "disabled_by_failure";
      return std::move(result_);
    }
    if (!vm_.ensureVm()) {
      return counted(vm_.lastFailure.empty() ? "ensure_vm_failed" : vm_.lastFailure);
    }
    // A limit of 0 means no budget is armed; otherwise each call arms it anew before the script
    // runs.
    if (vm_.instructionLimit != 0) vm_.armInstructionBudget();
    lua_State* L = vm_.state;
    lua_settop(L, 0);

    if (!pushFunction(L)) return functionMissing();
    if (!pushInput(L, inputWithResetReason(input))) {
      lua_settop(L, 0);
      vm_.lastError = "input_too_deep";
      return counted("input_too_deep");
    }
    // On success one result replaces function and argument, on failure the error value does.
    // Either is read before the stack is cleared.
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
      vm_.lastError = scriptErrorMessage(L, failedFunctionWord(name_));
      lua_settop(L, 0);
      return counted(failedFunctionWord(name_));
    }
    result_.value = LuaValue::fromLuaStack(L, -1);
    lua_settop(L, 0);
    // {1, 2} is read as an Array and refused here, while {} is read as an Object and accepted. The
    // failure count is neither raised nor cleared.
    if (!result_.value.isObject()) {
      result_.error = "output_not_table";
      return std::move(result_);
    }
    vm_.consecutiveFailures = 0;
    vm_.disabled = false;
    result_.ok = true;
    return std::move(result_);
  }

 private:
  bool pushFunction(lua_State* L) {
    // The scope ends when this helper returns, so it covers the host's own pushes but not the
    // script's run.
    const HostAllocationScope hostAllocation(vm_);
    pushRawGlobal(L, name_);
    return lua_isfunction(L, -1);
  }

  bool pushInput(lua_State* L, const LuaValue& input) {
    const HostAllocationScope hostAllocation(vm_);
    return pushLuaValueTop(L, input);
  }

  LuaCallResult counted(const std::string& word) {
    vm_.recordFailure(word);
    result_.error = word;
    result_.failureCounted = true;
    return std::move(result_);
  }

  LuaCallResult functionMissing() {
    const std::string word = missingFunctionWord(name_);
    // Set before counted, because recordFailure logs lastError. The reset reason is set
    // afterwards, so it replaces the "failure_threshold" that recordFailure stores when this
    // failure reaches the limit.
    vm_.lastError = word;
    LuaCallResult result = counted(word);
    vm_.pendingResetReason = "function_missing";
    vm_.closeState();
    return result;
  }

  // A pending reason is handed over once, and only an object input can carry it.
  LuaValue inputWithResetReason(const LuaValue& input) {
    LuaValue copy = input;
    if (!vm_.pendingResetReason.empty() && copy.isObject()) {
      copy.setField(kResetReasonKey, LuaValue::fromString(vm_.pendingResetReason));
      vm_.lastCallResetReason = vm_.pendingResetReason;
    }
    // Cleared even when the input is not an object; the reason is then dropped and
    // lastCallResetReason stays empty.
    vm_.pendingResetReason.clear();
    return copy;
  }

  LuaVm::Impl& vm_;
  const std::string& name_;
  LuaCallResult result_;
};

}  // namespace

void LuaVm::Impl::recordFailure(const std::string& word) {
  lastFailure = word;
  ++consecutiveFailures;
  TR_LOG_WARNING("LuaVm::call", "脚本调用失败 {}，连续失败 {} 次：{}", word, consecutiveFailures, lastError);
  // Equality makes the shutdown happen once, at the moment the limit is reached; run refuses the
  // calls after it.
  if (consecutiveFailures == kFailureLimit) {
    disabled = true;
    pendingResetReason = "failure_threshold";
    closeState();
    TR_LOG_ERROR("LuaVm::call", "连续失败 {} 次，脚本已停用", consecutiveFailures);
  }
}

std::unique_ptr<LuaVm> LuaVm::create(LuaHooks hooks, int64_t instructionLimit, std::string_view chunkName,
                                     bool nativesEnabled) {
  return std::make_unique<LuaVm>(CreateKey{}, std::move(hooks), instructionLimit, chunkName,
                                 nativesEnabled);
}

void LuaVm::destroy(std::unique_ptr<LuaVm>& vm) { vm.reset(); }

LuaVm::LuaVm(CreateKey, LuaHooks hooks, int64_t instructionLimit, std::string_view chunkName,
             bool nativesEnabled)
    : impl_(std::make_unique<Impl>()) {
  impl_->epochNs = nowNs();
  impl_->hooks = std::move(hooks);
  // A negative limit becomes 0, which run treats as having no budget.
  impl_->instructionLimit = std::max<int64_t>(instructionLimit, 0);
  impl_->nativesEnabled = nativesEnabled;
  if (!chunkName.empty()) impl_->chunkName = std::string(chunkName);
}

LuaVm::~LuaVm() = default;

bool LuaVm::setSource(const char* text, size_t length, std::string* errorOut) {
  std::lock_guard lock(impl_->mutex);
  Impl& vm = *impl_;
  vm.lastError.clear();
  // Empty input is refused before anything is replaced, so the earlier source and state stay in
  // use.
  if (text == nullptr || length == 0) {
    vm.lastError = "source_empty";
    if (errorOut != nullptr) *errorOut = vm.lastError;
    return false;
  }
  const std::string_view newText(text, length);
  const bool changed = !vm.loaded || newText != vm.source;
  vm.source.assign(newText);
  // The same text with a live state keeps the script's globals, and also leaves the failure count
  // as it is.
  if (!changed && vm.state != nullptr) {
    if (errorOut != nullptr) errorOut->clear();
    return true;
  }
  // A reason already waiting, such as "failure_threshold", outranks the general "reload_vm"; when
  // the text changed, "script_recompiled" replaces either after a successful load.
  if (vm.pendingResetReason.empty()) vm.pendingResetReason = "reload_vm";
  vm.closeState();
  if (!vm.ensureVm()) {
    // Logged first, because the next line overwrites the detailed message with the short failure
    // word.
    TR_LOG_WARNING("LuaVm::setSource", "脚本加载失败 {}：{}", vm.lastFailure, vm.lastError);
    vm.lastError = vm.lastFailure;
    if (errorOut != nullptr) *errorOut = vm.lastFailure;
    return false;
  }
  vm.loaded = true;
  vm.consecutiveFailures = 0;
  vm.disabled = false;
  if (changed) vm.pendingResetReason = "script_recompiled";
  if (errorOut != nullptr) errorOut->clear();
  return true;
}

bool LuaVm::hasFunction(const std::string& name) const {
  std::lock_guard lock(impl_->mutex);
  lua_State* L = impl_->state;
  // Asking never builds a state, so the answer is false after a reset until a call or setSource
  // has created one.
  if (L == nullptr) return false;
  const HostAllocationScope hostAllocation(*impl_);
  pushRawGlobal(L, name);
  const bool isFunction = lua_isfunction(L, -1);
  lua_pop(L, 1);
  return isFunction;
}

LuaCallResult LuaVm::call(const std::string& name, const LuaValue& input) {
  std::lock_guard lock(impl_->mutex);
  Impl& vm = *impl_;
  vm.lastCallResetReason.clear();
  try {
    return CallRunner(vm, name).run(input);
  } catch (const std::exception& error) {
    vm.lastError = std::string("exception:") + error.what();
  } catch (...) {
    vm.lastError = "exception";
  }
  // An exception may have left the Lua stack half built, so the state is closed rather than
  // reused. As with a missing function, the reason is set after recordFailure in order to replace
  // its own.
  vm.recordFailure("exception");
  vm.pendingResetReason = "exception";
  vm.closeState();
  LuaCallResult result;
  result.error = "exception";
  result.failureCounted = true;
  return result;
}

void LuaVm::resetWithReason(std::string reason) {
  std::lock_guard lock(impl_->mutex);
  impl_->pendingResetReason = std::move(reason);
  // The source is kept, so the next call can build a new state from it; clearing the count and the
  // flag below brings a disabled script back.
  impl_->closeState();
  impl_->consecutiveFailures = 0;
  impl_->disabled = false;
}

bool LuaVm::isDisabled() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->disabled || impl_->consecutiveFailures >= kFailureLimit;
}

std::string LuaVm::lastResetReason() const {
  std::lock_guard lock(impl_->mutex);
  // The reason the most recent call put into its input, even if the script then failed; empty when
  // that call carried none.
  return impl_->lastCallResetReason;
}

}  // namespace tallyrig::lua
