// The host functions a script reaches through the global `native` and os.clock.
//
// Lua raises errors with longjmp, which skips C++ destructors: every native does its
// C++ work inside a try block whose objects are gone before any Lua call that may raise.
#include <lua.hpp>

#include <string>
#include <vector>

#include "common/clock.h"
#include "lua/lua_vm_impl.h"

namespace tallyrig::lua {

namespace {

constexpr const char* kNativeFailure = "native_failed";

LuaVm::Impl* vmOfClosure(lua_State* L) {
  return static_cast<LuaVm::Impl*>(lua_touserdata(L, lua_upvalueindex(1)));
}

int64_t millisecondsSinceCreation(const LuaVm::Impl& vm) { return (nowNs() - vm.epochNs) / 1'000'000; }

// A string or a number (in its Lua text form) as bytes; anything else as empty text.
// The conversion of a number may raise, so it happens before any C++ object exists.
const char* argumentBytes(lua_State* L, int index, size_t* length) {
  const int type = lua_type(L, index);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) {
    *length = 0;
    return "";
  }
  return lua_tolstring(L, index, length);
}

// String elements 1..raw length of a table argument, in order; other elements skipped.
std::vector<std::string> keywordArgument(lua_State* L, int index) {
  std::vector<std::string> keywords;
  if (lua_type(L, index) != LUA_TTABLE) return keywords;
  const lua_Unsigned length = lua_rawlen(L, index);
  for (lua_Unsigned i = 1; i <= length; ++i) {
    if (lua_rawgeti(L, index, static_cast<lua_Integer>(i)) == LUA_TSTRING) {
      size_t size = 0;
      const char* text = lua_tolstring(L, -1, &size);
      keywords.emplace_back(text, size);
    }
    lua_pop(L, 1);
  }
  return keywords;
}

int64_t scriptNowMs(LuaVm::Impl& vm) {
  if (!vm.hooks.nowMs) return millisecondsSinceCreation(vm);
  try {
    return vm.hooks.nowMs();
  } catch (...) {
    vm.appendLog("error", "hook_exception:now_ms");
    return 0;
  }
}

bool reportOcrUnavailable(LuaVm::Impl& vm, const std::vector<std::string>& keywords) {
  std::string message = "native.perform_ocr ocr_unavailable on Windows keywords=";
  for (size_t i = 0; i < keywords.size(); ++i) {
    if (i > 0) message.push_back('|');
    message += keywords[i];
  }
  vm.appendLog("warning", std::move(message));
  return false;
}

bool ocrServiceAvailable(LuaVm::Impl& vm) {
  if (!vm.hooks.performOcrAvailable) return true;
  try {
    return vm.hooks.performOcrAvailable();
  } catch (...) {
    vm.appendLog("error", "hook_exception:perform_ocr_available");
    return false;
  }
}

bool scriptPerformOcr(lua_State* L, LuaVm::Impl& vm) {
  const std::vector<std::string> keywords = keywordArgument(L, 1);
  if (!vm.hooks.performOcr || !ocrServiceAvailable(vm) || keywords.empty()) {
    return reportOcrUnavailable(vm, keywords);
  }
  const LuaValue region = LuaValue::fromLuaStack(L, 2);
  try {
    return vm.hooks.performOcr(keywords, region);
  } catch (...) {
    vm.appendLog("error", "hook_exception:perform_ocr");
    return false;
  }
}

int nativeLog(lua_State* L) {
  LuaVm::Impl* vm = vmOfClosure(L);
  size_t levelLength = 0;
  size_t messageLength = 0;
  const char* level = argumentBytes(L, 1, &levelLength);
  const char* message = argumentBytes(L, 2, &messageLength);
  bool failed = false;
  try {
    vm->appendLog(std::string(level, levelLength), std::string(message, messageLength));
  } catch (...) {
    failed = true;
  }
  if (failed) return luaL_error(L, kNativeFailure);
  return 0;
}

int nativeNowMs(lua_State* L) {
  LuaVm::Impl* vm = vmOfClosure(L);
  int64_t now = 0;
  bool failed = false;
  try {
    now = scriptNowMs(*vm);
  } catch (...) {
    failed = true;
  }
  if (failed) return luaL_error(L, kNativeFailure);
  lua_pushinteger(L, now);
  return 1;
}

int nativePerformOcr(lua_State* L) {
  LuaVm::Impl* vm = vmOfClosure(L);
  bool found = false;
  bool failed = false;
  try {
    found = scriptPerformOcr(L, *vm);
  } catch (...) {
    failed = true;
  }
  if (failed) return luaL_error(L, kNativeFailure);
  lua_pushboolean(L, found ? 1 : 0);
  return 1;
}

// Seconds at millisecond resolution since the VM was created (not processor time).
int nativeClock(lua_State* L) {
  const LuaVm::Impl* vm = vmOfClosure(L);
  lua_pushnumber(L, static_cast<double>(millisecondsSinceCreation(*vm)) / 1000.0);
  return 1;
}

void pushNativeClosure(lua_State* L, LuaVm::Impl* vm, lua_CFunction function) {
  lua_pushlightuserdata(L, vm);
  lua_pushcclosure(L, function, 1);
}

}  // namespace

void LuaVm::Impl::appendLog(std::string level, std::string message) {
  if (hooks.log) {
    try {
      hooks.log(level, message);
    } catch (...) {
      // A failing log sink must not change what the script sees.
    }
  }
  logRing.append(std::move(level), std::move(message));
}

void installNatives(lua_State* L, LuaVm::Impl* vm) {
  lua_createtable(L, 0, 3);
  pushNativeClosure(L, vm, nativeLog);
  lua_setfield(L, -2, "log");
  pushNativeClosure(L, vm, nativeNowMs);
  lua_setfield(L, -2, "now_ms");
  pushNativeClosure(L, vm, nativePerformOcr);
  lua_setfield(L, -2, "perform_ocr");
  lua_setglobal(L, "native");
  if (lua_getglobal(L, "os") == LUA_TTABLE) {
    pushNativeClosure(L, vm, nativeClock);
    lua_setfield(L, -2, "clock");
  }
  lua_pop(L, 1);
}

}  // namespace tallyrig::lua
