// Conversion of LuaValue to and from a Lua stack. Only raw table access is used, so
// no script metamethod can run (or raise an error) while the host converts values.
#include <lua.hpp>

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lua/lua_value.h"

namespace tallyrig::lua {

namespace {

constexpr int kMaxNestingDepth = 64;

// Shared by one whole read. tablesOnPath holds just the tables being read at the moment, from the
// root to the current one, which is enough to detect a cycle.
struct ReadContext {
  std::vector<const void*> tablesOnPath;
  uint64_t skippedTables = 0;
};

LuaValue readLuaValue(lua_State* L, int index, int depth, ReadContext& context);

std::string integerKeyText(lua_Integer key) {
  char buffer[24];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), key);
  (void)ec;
  return std::string(buffer, end);
}

// Key text of the pair whose key sits at `keyIndex`; nullopt drops the pair. The key
// slot is never converted in place, which would break the running traversal.
std::optional<std::string> keyText(lua_State* L, int keyIndex) {
  switch (lua_type(L, keyIndex)) {
    case LUA_TSTRING: {
      size_t length = 0;
      const char* bytes = lua_tolstring(L, keyIndex, &length);
      return std::string(bytes, length);
    }
    case LUA_TNUMBER:
      // Lua itself stores a float key with an integral value in integer range as an integer, so
      // t[2.0] arrives here as 2 and becomes "2". A key such as 1.5 goes through formatNumber.
      if (lua_isinteger(L, keyIndex)) return integerKeyText(lua_tointeger(L, keyIndex));
      return formatNumber(lua_tonumber(L, keyIndex));
    default:
      // Boolean, table and other keys have no text form; their pairs vanish without being counted
      // as skipped.
      return std::nullopt;
  }
}

// The array rule: raw length n > 0 and exactly n pairs in the table.
bool isSequence(lua_State* L, int tableIndex, lua_Unsigned length) {
  // An empty table has length 0 and is therefore read as an object. {1, 2, x=3} has length 2 but
  // three pairs, so it is an object too.
  if (length == 0) return false;
  lua_Unsigned pairs = 0;
  lua_pushnil(L);
  while (lua_next(L, tableIndex) != 0) {
    lua_pop(L, 1);
    if (++pairs > length) {
      // Leaving early has to drop the key that lua_next would use for its next step; when the loop
      // ends by itself, lua_next has already popped it.
      lua_pop(L, 1);
      return false;
    }
  }
  return pairs == length;
}

LuaValue readArray(lua_State* L, int tableIndex, lua_Unsigned length, int depth, ReadContext& context) {
  std::vector<LuaValue> elements;
  elements.reserve(static_cast<size_t>(length));
  for (lua_Unsigned i = 1; i <= length; ++i) {
    lua_rawgeti(L, tableIndex, static_cast<lua_Integer>(i));
    elements.push_back(readLuaValue(L, -1, depth + 1, context));
    lua_pop(L, 1);
  }
  return LuaValue::fromArray(std::move(elements));
}

LuaValue readObject(lua_State* L, int tableIndex, int depth, ReadContext& context) {
  LuaValue object = LuaValue::fromEntries({});
  // Lua keys are unique, so two members can only share a text when a number key is
  // involved (the integer 1 and the string "1"); pure string tables skip the search.
  bool sawNumberKey = false;
  lua_pushnil(L);
  while (lua_next(L, tableIndex) != 0) {
    const bool numberKey = lua_type(L, -2) == LUA_TNUMBER;
    // Once a number key has been seen, the flag stays set and later pairs go through setField,
    // which also searches the members appended before. The integer 1 and the string "1" thus
    // collide in either order, and the one read later replaces the value in place.
    if (std::optional<std::string> key = keyText(L, -2)) {
      LuaValue value = readLuaValue(L, -1, depth + 1, context);
      sawNumberKey = sawNumberKey || numberKey;
      if (sawNumberKey) {
        object.setField(std::move(*key), std::move(value));
      } else {
        object.objectValue.emplace_back(std::move(*key), std::move(value));
      }
    }
    lua_pop(L, 1);
  }
  return object;
}

LuaValue readTable(lua_State* L, int index, int depth, ReadContext& context) {
  if (depth >= kMaxNestingDepth) {
    ++context.skippedTables;
    return LuaValue();
  }
  // Reading the table pushes more slots, which would make a relative index such as -1 point at
  // something else.
  const int tableIndex = lua_absindex(L, index);
  const void* identity = lua_topointer(L, tableIndex);
  // With t.self = t the inner reference reads as Nil and is counted once. A table reached through
  // two separate branches is not a cycle and is read in full each time.
  for (const void* onPath : context.tablesOnPath) {
    if (onPath == identity) {
      ++context.skippedTables;
      return LuaValue();
    }
  }
  // Room for the key and value of the traversal, and one slot more. The stack grows with each
  // nested table, so each level asks again.
  if (!lua_checkstack(L, 3)) {
    ++context.skippedTables;
    return LuaValue();
  }
  // Must be matched by the pop after the read; otherwise a sibling that refers to the same table
  // would be taken for a cycle.
  context.tablesOnPath.push_back(identity);
  const lua_Unsigned length = lua_rawlen(L, tableIndex);
  LuaValue result = isSequence(L, tableIndex, length) ? readArray(L, tableIndex, length, depth, context)
                                                      : readObject(L, tableIndex, depth, context);
  context.tablesOnPath.pop_back();
  return result;
}

LuaValue readLuaValue(lua_State* L, int index, int depth, ReadContext& context) {
  switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
      return LuaValue::fromBool(lua_toboolean(L, index) != 0);
    case LUA_TNUMBER:
      if (lua_isinteger(L, index)) return LuaValue::fromInteger(lua_tointeger(L, index));
      return LuaValue::fromNumber(lua_tonumber(L, index));
    case LUA_TSTRING: {
      size_t length = 0;
      const char* bytes = lua_tolstring(L, index, &length);
      return LuaValue::fromString(std::string(bytes, length));
    }
    case LUA_TTABLE:
      return readTable(L, index, depth, context);
    // Nil, functions, userdata and threads all read as Nil; skippedCount covers tables alone.
    default:
      return LuaValue();
  }
}

// The target table lies on top of the stack, fresh from pushContainer and without a metatable, so
// lua_setfield cannot reach a metamethod.
bool pushKeyedValue(lua_State* L, const std::string& key, const LuaValue& value, int depth) {
  if (key.find('\0') == std::string::npos) {
    if (!pushLuaValue(L, value, depth)) return false;
    lua_setfield(L, -2, key.c_str());
    return true;
  }
  // A key with a NUL byte must travel as a counted string to keep all its bytes.
  if (!lua_checkstack(L, 3)) return false;
  lua_pushlstring(L, key.data(), key.size());
  // A failure here leaves the key on the stack; pushContainer removes it when it restores the
  // height.
  if (!pushLuaValue(L, value, depth)) return false;
  lua_rawset(L, -3);
  return true;
}

bool pushContainer(lua_State* L, const LuaValue& value, int depth) {
  const int base = lua_gettop(L);
  lua_createtable(L, 0, 0);
  bool ok = true;
  // A Nil element still advances the index, so [1, nil, 3] becomes a table with a hole at 2. For
  // objects with duplicate keys the last entry wins in the script, whereas find answers the first.
  if (value.kind == LuaValue::Kind::Array) {
    lua_Integer index = 1;
    for (const LuaValue& element : value.arrayValue) {
      if (!pushLuaValue(L, element, depth + 1)) {
        ok = false;
        break;
      }
      lua_rawseti(L, -2, index++);
    }
  } else {
    for (const LuaValue::Entry& entry : value.objectValue) {
      if (!pushKeyedValue(L, entry.key, entry.value, depth + 1)) {
        ok = false;
        break;
      }
    }
  }
  // Removes the unfinished table and anything above it, so each nesting level hands back the
  // height it was given.
  if (!ok) lua_settop(L, base);
  return ok;
}

}  // namespace

LuaValue LuaValue::fromLuaStack(lua_State* L, int index) {
  ReadContext context;
  LuaValue result = readLuaValue(L, index, 0, context);
  // The total goes on the root value; the counters of nested values stay 0.
  result.skippedCount = context.skippedTables;
  return result;
}

bool pushLuaValue(lua_State* L, const LuaValue& value, int depth) {
  const bool isContainer = value.kind == LuaValue::Kind::Array || value.kind == LuaValue::Kind::Object;
  // Scalars are still accepted at depth 64, so the innermost container allowed, at depth 63, can
  // hold them.
  if (isContainer && depth >= kMaxNestingDepth) return false;
  if (!lua_checkstack(L, 2)) return false;
  switch (value.kind) {
    case LuaValue::Kind::Nil: lua_pushnil(L); return true;
    case LuaValue::Kind::Bool: lua_pushboolean(L, value.boolValue ? 1 : 0); return true;
    case LuaValue::Kind::Integer: lua_pushinteger(L, value.intValue); return true;
    case LuaValue::Kind::Number: lua_pushnumber(L, value.numberValue); return true;
    case LuaValue::Kind::String:
      lua_pushlstring(L, value.stringValue.data(), value.stringValue.size());
      return true;
    case LuaValue::Kind::Array:
    case LuaValue::Kind::Object:
      return pushContainer(L, value, depth);
  }
  return false;
}

}  // namespace tallyrig::lua
