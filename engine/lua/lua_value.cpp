/*
 * Builds, moves, searches and edits the value that crosses between host and scripts. Each factory
 * starts from a default Nil value and sets the kind plus the one field that kind uses. An object
 * is a plain vector of entries scanned from the front, so the first of several equal keys wins and
 * a lookup takes time linear in the member count.
 */
#include "lua/lua_value.h"

#include <cmath>
#include <utility>

namespace tallyrig::lua {

namespace {

// The kind and both counters travel too. A move does not reset the source's kind, so a moved-from
// string is left as an empty String, not as Nil.
void copyScalars(LuaValue& to, const LuaValue& from) {
  to.kind = from.kind;
  to.boolValue = from.boolValue;
  to.intValue = from.intValue;
  to.numberValue = from.numberValue;
  to.skippedCount = from.skippedCount;
  to.nonFiniteCount = from.nonFiniteCount;
}

// Moved-from containers are left empty on purpose: callers may reuse the source.
void moveContainers(LuaValue& to, LuaValue& from) noexcept {
  to.stringValue = std::move(from.stringValue);
  to.arrayValue = std::move(from.arrayValue);
  to.objectValue = std::move(from.objectValue);
  from.stringValue.clear();
  from.arrayValue.clear();
  from.objectValue.clear();
}

}  // namespace

LuaValue::LuaValue(LuaValue&& other) noexcept {
  copyScalars(*this, other);
  moveContainers(*this, other);
}

LuaValue& LuaValue::operator=(LuaValue&& other) noexcept {
  // Without this test a self-move would clear the containers it had just moved onto themselves.
  if (this != &other) {
    copyScalars(*this, other);
    moveContainers(*this, other);
  }
  return *this;
}

LuaValue LuaValue::fromBool(bool value) {
  LuaValue result;
  result.kind = Kind::Bool;
  result.boolValue = value;
  return result;
}

LuaValue LuaValue::fromInteger(int64_t value) {
  LuaValue result;
  result.kind = Kind::Integer;
  result.intValue = value;
  return result;
}

LuaValue LuaValue::fromNumber(double value) {
  LuaValue result;
  result.kind = Kind::Number;
  result.numberValue = value;
  return result;
}

LuaValue LuaValue::fromString(std::string value) {
  LuaValue result;
  result.kind = Kind::String;
  result.stringValue = std::move(value);
  return result;
}

LuaValue LuaValue::fromArray(std::vector<LuaValue> elements) {
  LuaValue result;
  result.kind = Kind::Array;
  result.arrayValue = std::move(elements);
  return result;
}

LuaValue LuaValue::fromEntries(std::vector<Entry> entries) {
  LuaValue result;
  result.kind = Kind::Object;
  result.objectValue = std::move(entries);
  return result;
}

LuaValue LuaValue::fromEntriesCopy(std::initializer_list<Entry> entries) {
  return fromEntries(std::vector<Entry>(entries));
}

const LuaValue* LuaValue::find(std::string_view key) const {
  if (kind != Kind::Object) return nullptr;
  for (const Entry& entry : objectValue) {
    if (entry.key == key) return &entry.value;
  }
  return nullptr;
}

LuaValue* LuaValue::find(std::string_view key) {
  // as_const selects the const overload; without it this function would call itself forever.
  return const_cast<LuaValue*>(std::as_const(*this).find(key));
}

void LuaValue::setField(std::string key, LuaValue value) {
  // The assignment also resets the scalars and both counters.
  if (kind != Kind::Object) {
    *this = fromEntries({});
  }
  // Later duplicates stay: setting a to 3 in a=1, a=2 gives a=3, a=2, and find answers 3.
  if (LuaValue* existing = find(key)) {
    *existing = std::move(value);
    return;
  }
  objectValue.emplace_back(std::move(key), std::move(value));
}

std::optional<int64_t> LuaValue::toInteger() const {
  if (kind == Kind::Integer) return intValue;
  if (kind != Kind::Number) return std::nullopt;
  // 2^63 is exactly representable; the range is [-2^63, 2^63).
  constexpr double kTwoTo63 = 9223372036854775808.0;
  // The range is checked before the cast because converting an out-of-range double to an integer
  // is undefined. -2.7 gives -2, -2^63 passes and 2^63 gives nullopt.
  if (!std::isfinite(numberValue) || numberValue < -kTwoTo63 || numberValue >= kTwoTo63) {
    return std::nullopt;
  }
  return static_cast<int64_t>(numberValue);
}

}  // namespace tallyrig::lua
