/*
 * Copies the known members of a Lua object into a settings record whose fields stay unset when a
 * member is absent or of the wrong kind. The flags are read one by one, while the numbers follow a
 * table that gives each key its field, range and error word. A non-finite number is reported
 * through the error string that all rows share, yet the remaining rows are still read.
 */
#include <algorithm>
#include <cmath>

#include "config/card_suit_settings.h"

namespace tallyrig::config {
namespace {

using lua::LuaValue;

constexpr const char* kFactorError = "non_finite_factor";
constexpr const char* kThresholdError = "non_finite_threshold";

std::optional<bool> readBool(const LuaValue& object, std::string_view key) {
  const LuaValue* member = object.find(key);
  // A wrong kind counts as absent, so the number 1 or the text "true" leaves the flag unset.
  if (member == nullptr || member->kind != LuaValue::Kind::Bool) return std::nullopt;
  return member->boolValue;
}

// The pointer to member lets one loop fill every numeric field, so another bounded number needs
// only a new row.
struct NumberField {
  const char* key;
  std::optional<double> CardSuitScriptSettings::*target;
  double low;
  double high;
  const char* errorWord;
};

// In the order of the settings record, which is the order errors are reported in.
constexpr NumberField kNumberFields[] = {
    {"below_width_factor", &CardSuitScriptSettings::below_width_factor, 0.1, 3.0, kFactorError},
    {"below_height_factor", &CardSuitScriptSettings::below_height_factor, 0.1, 3.0, kFactorError},
    {"right_width_factor", &CardSuitScriptSettings::right_width_factor, 0.1, 3.0, kFactorError},
    {"right_height_factor", &CardSuitScriptSettings::right_height_factor, 0.1, 3.0, kFactorError},
    {"max_width_factor", &CardSuitScriptSettings::max_width_factor, 0.1, 3.0, kFactorError},
    {"max_height_factor", &CardSuitScriptSettings::max_height_factor, 0.1, 3.0, kFactorError},
    {"below_max_glyph_height_factor", &CardSuitScriptSettings::below_max_glyph_height_factor, 0.1,
     3.0, kFactorError},
    {"right_max_glyph_height_factor", &CardSuitScriptSettings::right_max_glyph_height_factor, 0.1,
     3.0, kFactorError},
    {"max_mse_exclusive", &CardSuitScriptSettings::max_mse_exclusive, 0.1, 225.0, kThresholdError},
    {"red_min_margin", &CardSuitScriptSettings::red_min_margin, 0.0, 1.0, kThresholdError},
    {"black_min_margin", &CardSuitScriptSettings::black_min_margin, 0.0, 1.0, kThresholdError},
};

}  // namespace

void readClampedNumber(const LuaValue& object, std::string_view key, double low, double high,
                       const char* errorWord, std::optional<double>& target,
                       std::string* errorOut) {
  const LuaValue* member = object.find(key);
  if (member == nullptr) return;
  double value = 0.0;
  if (member->kind == LuaValue::Kind::Integer) {
    value = static_cast<double>(member->intValue);
  } else if (member->kind == LuaValue::Kind::Number) {
    value = member->numberValue;
  } else {
    return;
  }
  // Tested before the clamp, because NaN compares false with both bounds and would come out of
  // std::clamp unchanged, while infinity would pass as the upper bound.
  if (!std::isfinite(value)) {
    // The first word wins: NaN in right_width_factor and again in red_min_margin reports only
    // non_finite_factor.
    if (errorOut != nullptr && errorOut->empty() && errorWord != nullptr) *errorOut = errorWord;
    return;
  }
  // A value out of range is pulled in without an error: between 0.1 and 3.0, 5.0 becomes 3.0 and
  // -1 becomes 0.1. low must not exceed high.
  target = std::clamp(value, low, high);
}

CardSuitScriptSettings readCardSuitSettings(const LuaValue* value, std::string* errorOut) {
  CardSuitScriptSettings settings;
  if (value == nullptr || value->kind != LuaValue::Kind::Object) {
    if (errorOut != nullptr) *errorOut = "card_suit_section_missing";
    return settings;
  }
  settings.enabled = readBool(*value, "enabled");
  settings.dealer_hand_scan_right = readBool(*value, "dealer_hand_scan_right");
  settings.wild_joker_enabled = readBool(*value, "wild_joker_enabled");
  settings.boundary_expansion_enabled = readBool(*value, "boundary_expansion_enabled");
  for (const NumberField& field : kNumberFields) {
    readClampedNumber(*value, field.key, field.low, field.high, field.errorWord,
                      settings.*(field.target), errorOut);
  }
  // Tells that the section was an object, not that its numbers were good; a non-finite factor also
  // gets here, with its field unset.
  settings.valid = true;
  return settings;
}

}  // namespace tallyrig::config
