// Small readers of single members of a script's answer, shared by the readers of
// the native parameters and of the detection plan. A null member counts as absent.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "lua/lua_value.h"

namespace tallyrig::prepro::reading {

// An integer (or a finite number, truncated) that fits in 32 bits.
inline std::optional<int32_t> fittingInt32(const lua::LuaValue* member) {
  if (member == nullptr) return std::nullopt;
  const std::optional<int64_t> value = member->toInteger();
  if (!value || *value < std::numeric_limits<int32_t>::min() ||
      *value > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(*value);
}

// An integer or a number, as a double, when finite.
inline std::optional<double> finiteNumber(const lua::LuaValue* member) {
  if (member == nullptr) return std::nullopt;
  if (member->kind == lua::LuaValue::Kind::Integer) {
    return static_cast<double>(member->intValue);
  }
  if (member->kind == lua::LuaValue::Kind::Number && std::isfinite(member->numberValue)) {
    return member->numberValue;
  }
  return std::nullopt;
}

inline std::optional<bool> boolean(const lua::LuaValue* member) {
  if (member == nullptr || member->kind != lua::LuaValue::Kind::Bool) return std::nullopt;
  return member->boolValue;
}

inline bool isObject(const lua::LuaValue* member) {
  return member != nullptr && member->kind == lua::LuaValue::Kind::Object;
}

}  // namespace tallyrig::prepro::reading
