/*
 * Computes the effective suit settings by laying optional values over a complete base record. The
 * compatibility record is a base with every value filled in, and a resolved record can serve as
 * the base of the next layer. Numbers are checked and clamped on the way in, while switches are
 * taken as given, except the wild joker, which also depends on the game.
 */
#include "config/card_suit_settings.h"

#include <algorithm>
#include <cmath>

#include "config/game_kind.h"

namespace tallyrig::config {
namespace {

// Limits for values laid over a base; the base's own numbers are not clamped when they are used as
// fallback.
constexpr double kFactorLow = 0.1;
constexpr double kFactorHigh = 3.0;
constexpr double kMseLow = 0.1;
constexpr double kMseHigh = 225.0;
constexpr double kMarginLow = 0.0;
constexpr double kMarginHigh = 1.0;

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string upperLatin(std::string text) {
  for (char& c : text) {
    // Bytes of multi-byte UTF-8 characters lie outside a to z, so Chinese text passes through
    // unchanged.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// NaN and infinities count as unset. std::clamp would let a NaN through and turn an infinity into
// a limit, hiding that the value was unusable.
std::optional<double> finite(const std::optional<double>& value) {
  if (value && std::isfinite(*value)) return value;
  return std::nullopt;
}

float factorOr(const std::optional<double>& value, float fallback) {
  const auto usable = finite(value);
  // A factor of 5.0 becomes 3.0 and one of 0.0 becomes 0.1, while an unset one gives the fallback.
  return usable ? static_cast<float>(std::clamp(*usable, kFactorLow, kFactorHigh)) : fallback;
}

double clampedOr(const std::optional<double>& value, double low, double high, double fallback) {
  const auto usable = finite(value);
  return usable ? std::clamp(*usable, low, high) : fallback;
}

}  // namespace

bool isWildJokerGame(std::string_view gameName, std::string_view gameMode) {
  // Name and mode are joined before the search, so one may hold "微乐" and the other "510k".
  std::string text(gameName);
  text.append(gameMode);
  text = upperLatin(std::move(text));
  return contains(text, "微乐") && (contains(text, "510K") || contains(text, "五十K"));
}

CardSuitSettings compatibilityCardSuitSettings(std::string_view gameName, std::string_view gameMode) {
  CardSuitSettings settings;
  settings.source = "compatibility_fallback";
  settings.enabled = true;
  // The two game-dependent switches are decided here; the remaining values are the same for each
  // game.
  settings.dealer_hand_scan_right = isGuandanGame(gameName, gameMode);
  settings.wild_joker_enabled = isWildJokerGame(gameName, gameMode);
  settings.below_width_factor = 1.2f;
  settings.below_height_factor = 1.2f;
  settings.right_width_factor = 0.88f;
  settings.right_height_factor = 1.2f;
  settings.max_width_factor = 1.8f;
  settings.max_height_factor = 1.8f;
  settings.below_max_glyph_height_factor = 2.0f;
  settings.right_max_glyph_height_factor = 0.9f;
  settings.boundary_expansion_enabled = true;
  settings.max_mse_exclusive = 20.0;
  settings.red_min_margin = 0.1;
  settings.black_min_margin = 0.1;
  return settings;
}

CardSuitSettings resolveCardSuitSettings(const CardSuitScriptSettings& values,
                                         std::string_view gameName, std::string_view gameMode,
                                         const CardSuitSettings& base) {
  // An invalid section returns the base whole, including its source word.
  if (!values.valid) return base;
  CardSuitSettings out = base;
  // A valid section changes the source even when it sets no value.
  out.source = "preprocess_lua";

  out.below_width_factor = factorOr(values.below_width_factor, base.below_width_factor);
  out.below_height_factor = factorOr(values.below_height_factor, base.below_height_factor);
  out.right_width_factor = factorOr(values.right_width_factor, base.right_width_factor);
  out.right_height_factor = factorOr(values.right_height_factor, base.right_height_factor);
  out.max_width_factor = factorOr(values.max_width_factor, base.max_width_factor);
  out.max_height_factor = factorOr(values.max_height_factor, base.max_height_factor);
  out.below_max_glyph_height_factor =
      factorOr(values.below_max_glyph_height_factor, base.below_max_glyph_height_factor);
  out.right_max_glyph_height_factor =
      factorOr(values.right_max_glyph_height_factor, base.right_max_glyph_height_factor);
  // The search box may never be smaller than the boxes it has to hold.
  out.max_width_factor =
      std::max({out.below_width_factor, out.right_width_factor, out.max_width_factor});
  // Runs after the single factors are settled, since it compares their final values: with below
  // 2.5, right 1.2 and maximum 1.8, the maximum rises to 2.5.
  out.max_height_factor =
      std::max({out.below_height_factor, out.right_height_factor, out.max_height_factor});

  // value_or falls back for an unset switch alone, so an explicit false overrides a true in the
  // base.
  out.enabled = values.enabled.value_or(base.enabled);
  out.dealer_hand_scan_right = values.dealer_hand_scan_right.value_or(base.dealer_hand_scan_right);
  out.boundary_expansion_enabled =
      values.boundary_expansion_enabled.value_or(base.boundary_expansion_enabled);

  // Thresholds stay double and have their own ranges: a limit of 400 becomes 225, and a margin of
  // -0.5 becomes 0.
  out.max_mse_exclusive = clampedOr(values.max_mse_exclusive, kMseLow, kMseHigh, base.max_mse_exclusive);
  out.red_min_margin = clampedOr(values.red_min_margin, kMarginLow, kMarginHigh, base.red_min_margin);
  out.black_min_margin =
      clampedOr(values.black_min_margin, kMarginLow, kMarginHigh, base.black_min_margin);

  // The game test applies to the base's value as well, so a base that has wild jokers on cannot
  // carry them into another game.
  out.wild_joker_enabled = values.wild_joker_enabled.value_or(base.wild_joker_enabled) &&
                           isWildJokerGame(gameName, gameMode);
  return out;
}

}  // namespace tallyrig::config
