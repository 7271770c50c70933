// The settings that steer suit and wild-joker matching, layered per frame: a built-in
// fallback chosen from the game's name and mode, then the game configuration's values,
// then the values the preprocessing script answers under "card_suit_recognition".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lua/lua_value.h"

namespace tallyrig::config {

// Values as a script or the game configuration gives them; any of them may be unset.
struct CardSuitScriptSettings {
  std::optional<bool> enabled;
  std::optional<bool> dealer_hand_scan_right;
  std::optional<bool> wild_joker_enabled;
  std::optional<bool> boundary_expansion_enabled;
  std::optional<double> below_width_factor;
  std::optional<double> below_height_factor;
  std::optional<double> right_width_factor;
  std::optional<double> right_height_factor;
  std::optional<double> max_width_factor;
  std::optional<double> max_height_factor;
  std::optional<double> below_max_glyph_height_factor;
  std::optional<double> right_max_glyph_height_factor;
  std::optional<double> max_mse_exclusive;
  std::optional<double> red_min_margin;
  std::optional<double> black_min_margin;
  bool valid = false;  // the section was an object
};

// The effective settings of a frame. A default record equals the fallback of a game
// with no name and no mode.
struct CardSuitSettings {
  std::string source = "compatibility_fallback";
  bool enabled = true;
  bool dealer_hand_scan_right = false;
  bool wild_joker_enabled = false;
  float below_width_factor = 1.2f;
  float below_height_factor = 1.2f;
  float right_width_factor = 0.88f;
  float right_height_factor = 1.2f;
  float max_width_factor = 1.8f;
  float max_height_factor = 1.8f;
  float below_max_glyph_height_factor = 2.0f;
  float right_max_glyph_height_factor = 0.9f;
  bool boundary_expansion_enabled = true;
  double max_mse_exclusive = 20.0;
  double red_min_margin = 0.1;
  double black_min_margin = 0.1;
};

// Reads the script's "card_suit_recognition" section (`value` may be null). A missing or
// non-object section gives "card_suit_section_missing" and nothing valid; a non-finite
// number leaves its value unset and gives "non_finite_factor" or "non_finite_threshold"
// (the first error word wins) while the section stays valid. `errorOut` may be null.
CardSuitScriptSettings readCardSuitSettings(const lua::LuaValue* value, std::string* errorOut);

// One optional number of `object`: integers and numbers only, finite ones clamped to
// low..high; a non-finite one stays unset and reports `errorWord` when `errorOut` is
// given and still empty.
void readClampedNumber(const lua::LuaValue& object, std::string_view key, double low,
                       double high, const char* errorWord, std::optional<double>& target,
                       std::string* errorOut);

// The built-in settings for a game, used below every other layer.
CardSuitSettings compatibilityCardSuitSettings(std::string_view gameName, std::string_view gameMode);

// `values` over `base`; an invalid section leaves `base` as it is. Wild jokers stay off
// in a game that has none, whatever the values ask.
CardSuitSettings resolveCardSuitSettings(const CardSuitScriptSettings& values,
                                         std::string_view gameName, std::string_view gameMode,
                                         const CardSuitSettings& base);

// Whether the game plays with a wild joker: its name and mode together hold "微乐"
// and "510K" or "五十K" (Latin letters compared without case).
bool isWildJokerGame(std::string_view gameName, std::string_view gameMode);

}  // namespace tallyrig::config
