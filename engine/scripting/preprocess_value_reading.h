// Small readers of single members of a script's answer, shared by the readers of
// the native parameters and of the detection plan. A null member counts as absent.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "scripting/lua_value.h"

namespace tallyrig::preprocess::reading {

// An integer (or a finite number, truncated) that fits in 32 bits.
inline std::optional<int32_t> fittingInt32(const business::LuaValue* member) {
  if (member == nullptr) return std::nullopt;
  const std::optional<int64_t> value = member->toInteger();
  if (!value || *value < std::numeric_limits<int32_t>::min() ||
      *value > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(*value);
}

// An integer or a number, as a double, when finite.
inline std::optional<double> finiteNumber(const business::LuaValue* member) {
  if (member == nullptr) return std::nullopt;
  if (member->kind == business::LuaValue::Kind::Integer) {
    return static_cast<double>(member->intValue);
  }
  if (member->kind == business::LuaValue::Kind::Number && std::isfinite(member->numberValue)) {
    return member->numberValue;
  }
  return std::nullopt;
}

inline std::optional<bool> boolean(const business::LuaValue* member) {
  if (member == nullptr || member->kind != business::LuaValue::Kind::Bool) return std::nullopt;
  return member->boolValue;
}

inline bool isObject(const business::LuaValue* member) {
  return member != nullptr && member->kind == business::LuaValue::Kind::Object;
}

}  // namespace tallyrig::preprocess::reading
