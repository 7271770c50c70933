// The script environment: what is taken away and what guards the instruction budget.
//
// Lua runs some script code with its hooks switched off, where the count hook cannot
// stop an endless loop: finalizers (__gc), the message handler of xpcall when the
// error came from a hook, and __close handlers that coroutine.close or coroutine.wrap
// run on a coroutine that a hook error killed. The guards below keep scripts out of
// all three, so the instruction budget is a real bound on every call.
#include <lua.hpp>

#include "lua/lua_vm_impl.h"

namespace tallyrig::lua {

namespace {

// Registry key of the weak set of coroutines that the count hook stopped.
const char kStoppedCoroutinesKey = 0;

constexpr const char kBudgetGuards[] = R"lua(
local stopped = ...
local type, rawget, error, pcall = type, rawget, error, pcall
local pack, unpack = table.pack, table.unpack
local create, resume, close = coroutine.create, coroutine.resume, coroutine.close
local setmetatable_ = setmetatable

-- Finalizers run with hooks off; a table only becomes finalizable through a __gc
-- field present when its metatable is set.
setmetatable = function(t, mt)
  if type(mt) == "table" and rawget(mt, "__gc") ~= nil then
    error("__gc metamethods are not available", 2)
  end
  return setmetatable_(t, mt)
end

-- The handler runs after the failed call has unwound, never inside the raising hook.
xpcall = function(f, handler, ...)
  local results = pack(pcall(f, ...))
  if results[1] then return unpack(results, 1, results.n) end
  local _, handled = pcall(handler, results[2])
  return false, handled
end

-- A coroutine killed by the hook keeps its hooks off: its __close handlers never run.
local function guardedClose(co)
  if type(co) == "thread" and stopped[co] then
    return false, "instruction limit exceeded"
  end
  return close(co)
end
coroutine.close = guardedClose

coroutine.wrap = function(f)
  local co = create(f)
  return function(...)
    local results = pack(resume(co, ...))
    if results[1] then return unpack(results, 2, results.n) end
    local closed, closeError = guardedClose(co)
    local err = results[2]
    if not closed and closeError ~= nil then err = closeError end
    error(err, 2)
  end
end
)lua";

}  // namespace

void removeUnsafeGlobals(lua_State* L) {
  static constexpr const char* kGlobals[] = {"dofile",  "loadfile", "load",    "collectgarbage",
                                             "require", "io",       "package", "debug"};
  for (const char* name : kGlobals) {
    lua_pushnil(L);
    lua_setglobal(L, name);
  }
  // setlocale would change number formatting and parsing for every thread of the
  // process, the other script VM included.
  static constexpr const char* kOsFields[] = {"execute", "exit", "remove", "rename", "tmpname",
                                              "getenv",  "time", "date",   "setlocale"};
  if (lua_getglobal(L, "os") == LUA_TTABLE) {
    for (const char* name : kOsFields) {
      lua_pushnil(L);
      lua_setfield(L, -2, name);
    }
  }
  lua_pop(L, 1);
}

bool installBudgetGuards(lua_State* L) {
  lua_createtable(L, 0, 0);
  lua_createtable(L, 0, 1);
  lua_pushstring(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kStoppedCoroutinesKey);

  if (luaL_loadbufferx(L, kBudgetGuards, sizeof(kBudgetGuards) - 1, "=sandbox", "t") != LUA_OK) {
    return false;
  }
  lua_insert(L, -2);  // the chunk below its argument, the stopped set
  if (lua_pcall(L, 1, 0, 0) != LUA_OK) return false;
  return true;
}

void markCoroutineStoppedByBudget(lua_State* L) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kStoppedCoroutinesKey) != LUA_TTABLE) {
    lua_pop(L, 1);
    return;
  }
  lua_pushthread(L);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

}  // namespace tallyrig::lua
