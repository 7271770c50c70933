/*
 * Swaps four entries of a Lua state's standard tables for C functions whose loops are metered or
 * cut short. The installer puts each table on the stack, stores closures in it and pops it again.
 * The three table closures carry the budget pointer as their upvalue, while the rep closure
 * carries the function it replaces. Where elements have to shift, the table functions check their
 * arguments first, then start a meter, send each element through moveElement and settle the meter
 * before returning.
 */
#include "lua/lua_bounded_loops.h"

#include <lua.hpp>

namespace tallyrig::lua {

namespace {

// Every function below keeps only trivially destructible objects: Lua's errors
// (the budget's among them) leave by longjmp.

constexpr int kRead = 1;
constexpr int kWrite = 2;
constexpr int kLength = 4;

const LuaStepBudget* budgetOf(lua_State* L) {
  return static_cast<const LuaStepBudget*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// The key is pushed first, so depth counts it too: 2 when the metatable lies just under the key, 3
// after one earlier lookup. Each call leaves its result on the stack, which is why the caller
// counts what was pushed.
bool hasMetaField(lua_State* L, const char* key, int depth) {
  lua_pushstring(L, key);
  return lua_rawget(L, -depth) != LUA_TNIL;
}

// A table, or a value whose metatable gives what the operation needs.
void checkTableLike(lua_State* L, int arg, int needs) {
  if (lua_type(L, arg) == LUA_TTABLE) return;
  int pushed = 1;
  if (lua_getmetatable(L, arg) && (!(needs & kRead) || hasMetaField(L, "__index", ++pushed)) &&
      (!(needs & kWrite) || hasMetaField(L, "__newindex", ++pushed)) &&
      (!(needs & kLength) || hasMetaField(L, "__len", ++pushed))) {
    lua_pop(L, pushed);
    return;
  }
  luaL_checktype(L, arg, LUA_TTABLE);  // raises the usual error
}

lua_Integer checkedLength(lua_State* L, int arg, int needs) {
  checkTableLike(L, arg, needs | kLength);
  return luaL_len(L, arg);
}

// t[to] = t[from], one step.
void moveElement(LuaStepMeter& meter, lua_State* L, int source, lua_Integer from, int target, lua_Integer to) {
  countSteps(meter, 1);
  lua_geti(L, source, from);
  lua_seti(L, target, to);
}

int tableInsert(lua_State* L) {
  const lua_Integer firstEmpty =
      static_cast<lua_Integer>(static_cast<lua_Unsigned>(checkedLength(L, 1, kRead | kWrite)) + 1u);
  lua_Integer position = firstEmpty;
  switch (lua_gettop(L)) {
    case 2:
      break;
    case 3: {
      position = luaL_checkinteger(L, 2);
      // Subtracting 1 as unsigned turns 0 and negative positions into huge values, so a single
      // comparison covers both ends of 1..firstEmpty.
      luaL_argcheck(L, static_cast<lua_Unsigned>(position) - 1u < static_cast<lua_Unsigned>(firstEmpty), 2,
                    "position out of bounds");
      LuaStepMeter meter;
      startStepMeter(meter, L, budgetOf(L));
      // Runs downwards so that no element is overwritten before it has moved: inserting at 2 in a
      // table of 3 does t[4] = t[3], then t[3] = t[2].
      for (lua_Integer i = firstEmpty; i > position; i--) moveElement(meter, L, 1, i - 1, 1, i);
      settleStepMeter(meter);
      break;
    }
    default:
      return luaL_error(L, "wrong number of arguments to 'insert'");
  }
  lua_seti(L, 1, position);
  return 0;
}

int tableRemove(lua_State* L) {
  const lua_Integer size = checkedLength(L, 1, kRead | kWrite);
  lua_Integer position = luaL_optinteger(L, 2, size);
  if (position != size) {
    luaL_argcheck(L, static_cast<lua_Unsigned>(position) - 1u <= static_cast<lua_Unsigned>(size), 1,
                  "position out of bounds");
  }
  // The removed value is read before the loop overwrites its slot, and it stays on the stack as
  // the result. Removing 1 of 3 copies t[2] and t[3] down, ends with position at 3 and clears
  // t[3].
  lua_geti(L, 1, position);
  LuaStepMeter meter;
  startStepMeter(meter, L, budgetOf(L));
  for (; position < size; position++) moveElement(meter, L, 1, position + 1, 1, position);
  settleStepMeter(meter);
  lua_pushnil(L);
  lua_seti(L, 1, position);
  return 1;
}

int tableMove(lua_State* L) {
  const lua_Integer first = luaL_checkinteger(L, 2);
  const lua_Integer last = luaL_checkinteger(L, 3);
  const lua_Integer to = luaL_checkinteger(L, 4);
  const int target = !lua_isnoneornil(L, 5) ? 5 : 1;
  checkTableLike(L, 1, kRead);
  checkTableLike(L, target, kWrite);
  if (last >= first) {
    // Keeps last - first + 1 from overflowing when first is zero or negative.
    luaL_argcheck(L, first > 0 || last < LUA_MAXINTEGER + first, 3, "too many elements to move");
    const lua_Integer count = last - first + 1;
    luaL_argcheck(L, to <= LUA_MAXINTEGER - count + 1, 4, "destination wrap around");
    LuaStepMeter meter;
    startStepMeter(meter, L, budgetOf(L));
    // Overlapping ranges in one table are copied from the end that is not overwritten.
    if (to > last || to <= first || (target != 1 && !lua_compare(L, 1, target, LUA_OPEQ))) {
      for (lua_Integer i = 0; i < count; i++) moveElement(meter, L, 1, first + i, target, to + i);
    } else {
      // Moving 1..3 to 2 within one table comes here: t[4] = t[3], t[3] = t[2], t[2] = t[1]. Going
      // forward would spread t[1] over all three slots.
      for (lua_Integer i = count - 1; i >= 0; i--) moveElement(meter, L, 1, first + i, target, to + i);
    }
    settleStepMeter(meter);
  }
  lua_pushvalue(L, target);
  return 1;
}

// Upvalue: the string library's own rep, which does the work once the arguments are
// known to be good.
int stringRep(lua_State* L) {
  size_t length = 0;
  size_t separatorLength = 0;
  luaL_checklstring(L, 1, &length);
  const lua_Integer count = luaL_checkinteger(L, 2);
  luaL_optlstring(L, 3, "", &separatorLength);
  if (count > 0 && length == 0 && separatorLength == 0) {
    // The library would copy nothing `count` times.
    lua_pushliteral(L, "");
    return 1;
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  return 1;
}

void setFunction(lua_State* L, const char* name, lua_CFunction function, const LuaStepBudget* budget) {
  lua_pushlightuserdata(L, const_cast<LuaStepBudget*>(budget));
  lua_pushcclosure(L, function, 1);
  lua_setfield(L, -2, name);
}

}  // namespace

bool installBoundedLibraryLoops(lua_State* L, const LuaStepBudget* budget) {
  if (lua_getglobal(L, "table") != LUA_TTABLE) {
    lua_pop(L, 1);
    return false;
  }
  setFunction(L, "insert", tableInsert, budget);
  setFunction(L, "remove", tableRemove, budget);
  setFunction(L, "move", tableMove, budget);
  lua_pop(L, 1);

  if (lua_getglobal(L, "string") != LUA_TTABLE) {
    lua_pop(L, 1);
    return false;
  }
  // The existing rep must be fetched before its entry is overwritten, because the new closure
  // takes it as its upvalue. A false result from here on leaves the table replacements in place.
  lua_getfield(L, -1, "rep");
  if (!lua_iscfunction(L, -1)) {
    lua_pop(L, 2);
    return false;
  }
  lua_pushcclosure(L, stringRep, 1);
  lua_setfield(L, -2, "rep");
  lua_pop(L, 1);
  return true;
}

}  // namespace tallyrig::lua
