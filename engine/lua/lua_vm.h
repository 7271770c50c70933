// LuaVm: the sandboxed, instruction-limited Lua host both script engines run on.
// It holds one script text, builds its Lua state lazily, calls global functions of
// the script with one LuaValue argument, and disables itself after ten consecutive
// failures. Every operation is serialised by the VM's own (non-recursive) mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lua/lua_value.h"

namespace tallyrig::lua {

// Host services behind the script's `native` table; each may be empty. They run under
// the VM's lock and must not call back into the same VM.
struct LuaHooks {
  std::function<int64_t()> nowMs;
  std::function<void(const std::string& level, const std::string& message)> log;
  std::function<bool(const std::vector<std::string>& keywords, const LuaValue& region)> performOcr;
  std::function<bool()> performOcrAvailable;
};

struct LuaCallResult {
  bool ok = false;
  LuaValue value;               // the script's result
  std::string error;            // failure word, empty on success
  bool failureCounted = false;  // counted as a consecutive failure
};

class LuaVm {
  struct CreateKey {
    explicit CreateKey() = default;
  };

 public:
  struct Impl;

  static constexpr int64_t kDefaultInstructionLimit = 1'000'000;
  static constexpr int32_t kFailureLimit = 10;

  // instructionLimit 0 (or below) means no instruction budget; an empty chunkName keeps
  // "=lua_scripts". No Lua state is built yet.
  static std::unique_ptr<LuaVm> create(LuaHooks hooks, int64_t instructionLimit = kDefaultInstructionLimit,
                                       std::string_view chunkName = {}, bool nativesEnabled = true);
  // Closes the Lua state; the owner guarantees that no call is running.
  static void destroy(std::unique_ptr<LuaVm>& vm);

  LuaVm(CreateKey, LuaHooks hooks, int64_t instructionLimit, std::string_view chunkName,
        bool nativesEnabled);
  ~LuaVm();
  LuaVm(const LuaVm&) = delete;
  LuaVm& operator=(const LuaVm&) = delete;

  // Stores the script text and builds the state when the text changed or no state
  // exists. On failure errorOut (when given) receives the failure word.
  bool setSource(const char* text, size_t length, std::string* errorOut = nullptr);
  // True only when a state exists and the global is a function; never builds.
  bool hasFunction(const std::string& name) const;
  LuaCallResult call(const std::string& name, const LuaValue& input);
  LuaCallResult callMain(const LuaValue& input) { return call("main", input); }
  // Closes the state, re-enables the VM and hands `reason` to the next call's input.
  void resetWithReason(std::string reason);
  bool isDisabled() const;
  // The reset reason handed to the script by the most recent call, or empty.
  std::string lastResetReason() const;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tallyrig::lua
