// LuaValue: the one value type that crosses the boundary between native code and
// the rule scripts. It owns everything it holds and never refers to a Lua state.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct lua_State;

namespace tallyrig::lua {

struct LuaValue {
  enum class Kind : int32_t {
    Nil = 0,
    Bool = 1,
    Integer = 2,
    Number = 3,
    String = 4,
    Array = 5,
    Object = 6,
  };
  struct Entry;

  Kind kind = Kind::Nil;
  bool boolValue = false;
  int64_t intValue = 0;
  double numberValue = 0.0;
  std::string stringValue;             // any bytes, NUL included
  std::vector<LuaValue> arrayValue;    // script sequence 1..n in order
  std::vector<Entry> objectValue;      // insertion order, duplicate keys allowed
  // Bookkeeping only: tables read as nil (cycle, depth, exhausted stack) plus values
  // toJson wrote as null for depth. Never influences conversions or lookups.
  mutable uint64_t skippedCount = 0;
  // Bookkeeping only: NaN and infinities that toJson wrote as null.
  mutable uint64_t nonFiniteCount = 0;

  LuaValue() = default;
  LuaValue(const LuaValue&) = default;
  LuaValue& operator=(const LuaValue&) = default;
  LuaValue(LuaValue&& other) noexcept;
  LuaValue& operator=(LuaValue&& other) noexcept;
  ~LuaValue() = default;

  static LuaValue fromBool(bool value);
  static LuaValue fromInteger(int64_t value);
  static LuaValue fromNumber(double value);
  static LuaValue fromString(std::string value);
  static LuaValue fromArray(std::vector<LuaValue> elements);
  static LuaValue fromEntries(std::vector<Entry> entries);
  static LuaValue fromEntriesCopy(std::initializer_list<Entry> entries);

  bool isObject() const { return kind == Kind::Object; }

  // The value of the first member with exactly these key bytes; null when this is
  // not an object or no member matches.
  const LuaValue* find(std::string_view key) const;
  LuaValue* find(std::string_view key);

  // Turns this value into an object (dropping any other content) and replaces the
  // first member with this key in place, or appends a new member.
  void setField(std::string key, LuaValue value);

  // Integers as stored; finite numbers inside the int64 range truncated toward zero.
  std::optional<int64_t> toInteger() const;

  // Compact JSON with object keys in ascending byte order; adds to the two counters.
  std::string toJson() const;

  // Reads the Lua value at `index` (relative or absolute) and leaves the stack as it was.
  static LuaValue fromLuaStack(lua_State* L, int index);
};

struct LuaValue::Entry {
  std::string key;
  LuaValue value;

  Entry(std::string_view entryKey, LuaValue entryValue)
      : key(entryKey), value(std::move(entryValue)) {}
};

// Pushes `value` as one new stack slot; on failure (nesting of 64 containers or more
// below `depth`, a stack that cannot grow, an unknown kind) returns false and leaves
// the stack exactly as it was.
bool pushLuaValue(lua_State* L, const LuaValue& value, int depth);
inline bool pushLuaValueTop(lua_State* L, const LuaValue& value) {
  return pushLuaValue(L, value, 0);
}

// Shortest text that reads back as the same double: plain form for magnitudes from
// 0.001 below 10^7 ("100.0", "0.001"), else scientific ("1.0E7", "1.0E-4").
std::string formatNumber(double value);

// What the JSON writer replaced by null, for the caller's counters.
struct JsonWriteCounts {
  uint64_t depthOverflows = 0;
  uint64_t nonFiniteNumbers = 0;
};

void writeJsonValue(std::string& out, const LuaValue& value, int depth, JsonWriteCounts& counts);
void writeJsonString(std::string& out, std::string_view bytes);

}  // namespace tallyrig::lua
