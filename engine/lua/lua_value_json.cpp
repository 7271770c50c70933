// JSON text of a LuaValue and the number form shared with table-key conversion.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "lua/lua_value.h"

namespace tallyrig::lua {

namespace {

constexpr int kMaxJsonDepth = 64;

// Shortest round-trip digits of a finite non-zero magnitude with the decimal point
// position P, so that the magnitude is 0.d1d2...dk times 10^P.
struct DecimalDigits {
  std::string digits;
  int pointPosition = 0;
};

// Splits the text of to_chars into digits and exponent. 1234.5 prints as "1.2345e+03", which gives
// the digits 12345 and point position 4, read as 0.12345 times 10^4.
DecimalDigits shortestDigits(double magnitude) {
  char buffer[64];
  // Scientific shortest form: "d.ddde+XX" (or "de+XX" for a single digit).
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof(buffer), magnitude, std::chars_format::scientific);
  const std::string_view text(buffer, ec == std::errc() ? static_cast<size_t>(end - buffer) : 0);
  const size_t exponentAt = text.find('e');
  DecimalDigits result;
  for (char c : text.substr(0, exponentAt)) {
    if (c != '.') result.digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exponentText = text.substr(exponentAt + 1);
  // from_chars accepts a leading minus but not a plus, so the plus has to go first or the exponent
  // would stay 0.
  if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  while (result.digits.size() > 1 && result.digits.back() == '0') result.digits.pop_back();
  // The scientific form has one digit before the point and the 0.d1d2 form has none, hence one
  // more power of ten.
  result.pointPosition = exponent + 1;
  return result;
}

// Three cases by where the point falls. Digits 1 with P = -2 give "0.001", 125 with P = 2 gives
// "12.5", and 1 with P = 3 is padded to "100.0". The last case adds ".0" so that a Number never
// looks like an Integer.
void appendPlainForm(std::string& out, const DecimalDigits& d) {
  const int k = static_cast<int>(d.digits.size());
  const int p = d.pointPosition;
  if (p <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-p), '0');
    out += d.digits;
  } else if (p < k) {
    out.append(d.digits, 0, static_cast<size_t>(p));
    out.push_back('.');
    out.append(d.digits, static_cast<size_t>(p), std::string::npos);
  } else {
    out += d.digits;
    out.append(static_cast<size_t>(p - k), '0');
    out += ".0";
  }
}

void appendScientificForm(std::string& out, const DecimalDigits& d) {
  out.push_back(d.digits.front());
  out.push_back('.');
  if (d.digits.size() > 1) {
    out.append(d.digits, 1, std::string::npos);
  } else {
    out.push_back('0');
  }
  out.push_back('E');
  // P counts from before the first digit, while this form puts the point after it: 10^7 has P = 8
  // and is written "1.0E7".
  out += std::to_string(d.pointPosition - 1);
}

void appendInteger(std::string& out, int64_t value) {
  char buffer[24];
  // The longest int64, the minimum, takes 20 characters, so the conversion cannot run out of room.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  (void)ec;
  out.append(buffer, end);
}

void writeJsonNumber(std::string& out, double value, JsonWriteCounts& counts) {
  // JSON has no spelling for NaN or infinity, and formatNumber would answer with bare words, so
  // they are caught and counted here.
  if (!std::isfinite(value)) {
    ++counts.nonFiniteNumbers;
    out += "null";
    return;
  }
  out += formatNumber(value);
}

void writeJsonObject(std::string& out, const LuaValue& value, int depth, JsonWriteCounts& counts) {
  // Sorting pointers leaves the value in its insertion order and copies no entry. Members with
  // equal keys are all written, next to each other.
  std::vector<const LuaValue::Entry*> members;
  members.reserve(value.objectValue.size());
  for (const LuaValue::Entry& entry : value.objectValue) members.push_back(&entry);
  // std::string compares as unsigned bytes (char_traits<char>::compare uses memcmp).
  std::sort(members.begin(), members.end(),
            [](const LuaValue::Entry* a, const LuaValue::Entry* b) { return a->key < b->key; });
  out.push_back('{');
  bool first = true;
  for (const LuaValue::Entry* member : members) {
    if (!first) out.push_back(',');
    first = false;
    writeJsonString(out, member->key);
    out.push_back(':');
    writeJsonValue(out, member->value, depth + 1, counts);
  }
  out.push_back('}');
}

void writeJsonArray(std::string& out, const LuaValue& value, int depth, JsonWriteCounts& counts) {
  out.push_back('[');
  bool first = true;
  for (const LuaValue& element : value.arrayValue) {
    if (!first) out.push_back(',');
    first = false;
    writeJsonValue(out, element, depth + 1, counts);
  }
  out.push_back(']');
}

}  // namespace

std::string formatNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // Zero is answered here because shortestDigits works on non-zero magnitudes; signbit is needed
  // since -0.0 compares equal to 0.0.
  if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";
  std::string out;
  if (value < 0) out.push_back('-');
  const DecimalDigits digits = shortestDigits(std::fabs(value));
  // 0.001 has P = -2 and 9999999 has P = 7, so both stay plain; 0.0001 has P = -3 and 10^7 has P =
  // 8, so both go scientific.
  if (digits.pointPosition >= -2 && digits.pointPosition <= 7) {
    appendPlainForm(out, digits);
  } else {
    appendScientificForm(out, digits);
  }
  return out;
}

void writeJsonString(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char c : bytes) {
    // As a signed char, a byte such as 0xC3 would be negative and fall into the control range
    // below. Bytes from 0x80 up are copied unchanged, with no check that they form valid UTF-8.
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0x0F]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

void writeJsonValue(std::string& out, const LuaValue& value, int depth, JsonWriteCounts& counts) {
  // The limit covers scalars as well as containers. With the root at depth 0, the 64th nested
  // array sits at depth 63 and is still written, but each of its elements becomes null.
  if (depth >= kMaxJsonDepth) {
    ++counts.depthOverflows;
    out += "null";
    return;
  }
  switch (value.kind) {
    case LuaValue::Kind::Bool: out += value.boolValue ? "true" : "false"; return;
    case LuaValue::Kind::Integer: appendInteger(out, value.intValue); return;
    case LuaValue::Kind::Number: writeJsonNumber(out, value.numberValue, counts); return;
    case LuaValue::Kind::String: writeJsonString(out, value.stringValue); return;
    case LuaValue::Kind::Array: writeJsonArray(out, value, depth, counts); return;
    case LuaValue::Kind::Object: writeJsonObject(out, value, depth, counts); return;
    case LuaValue::Kind::Nil: break;
  }
  out += "null";
}

std::string LuaValue::toJson() const {
  std::string out;
  out.reserve(128);
  JsonWriteCounts counts;
  writeJsonValue(out, *this, 0, counts);
  // The counters are mutable, so this works on a const value. They add up: writing the same value
  // twice counts its replacements twice.
  skippedCount += counts.depthOverflows;
  nonFiniteCount += counts.nonFiniteNumbers;
  return out;
}

}  // namespace tallyrig::lua
