/*
 * Checks how the card suit settings are built up in layers: defaults picked from game name and
 * mode, then optional script values merged over a base by resolveCardSuitSettings. Name and mode
 * also decide whether wild jokers may be on, so they are passed to the fallback and again to the
 * merge. The tables run many inputs through one loop and add the input to the failure message,
 * because a failed EXPECT in a loop would not tell which row it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "config/card_suit_settings.h"

namespace {
using tallyrig::config::CardSuitScriptSettings;
using tallyrig::config::CardSuitSettings;
using tallyrig::config::compatibilityCardSuitSettings;
using tallyrig::config::isWildJokerGame;
using tallyrig::config::resolveCardSuitSettings;

// NaN compares false with everything, so a plain range clamp does not catch it; the rows that use
// these two constants expect the base value instead.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(CardSuitSettings, WildJokerGames) {
  struct Case {
    const char* name;
    const char* mode;
    bool wild;
  };
  // Two parts are needed: 微乐 plus either 510K or 五十K, with the K in either case. The digits must
  // be ASCII, so the full-width ones in the last row do not match.
  const Case cases[] = {
      {"微乐", "510K", true},         {"微乐游戏", "510k", true},  {"微乐", "五十k", true},
      {"微乐510k", "", true},         {"", "微乐五十K", true},     {"微", "乐510K", true},  // joined text
      {"510K", "", false},            {"微乐", "510", false},       {"微乐", "五十", false},
      {"", "", false},                {"微乐", "５１０K", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isWildJokerGame(c.name, c.mode), c.wild) << c.name << "|" << c.mode;
}

TEST(CardSuitSettings, CompatibilityFallback) {
  const CardSuitSettings s = compatibilityCardSuitSettings("经典", "叫地主");
  EXPECT_EQ(s.source, "compatibility_fallback");
  EXPECT_TRUE(s.enabled);
  EXPECT_FALSE(s.dealer_hand_scan_right);
  EXPECT_FALSE(s.wild_joker_enabled);
  // Tests further down rely on these numbers as their base values, for example 1.2 for
  // below_width_factor and 0.88 for right_width_factor.
  EXPECT_FLOAT_EQ(s.below_width_factor, 1.2f);
  EXPECT_FLOAT_EQ(s.below_height_factor, 1.2f);
  EXPECT_FLOAT_EQ(s.right_width_factor, 0.88f);
  EXPECT_FLOAT_EQ(s.right_height_factor, 1.2f);
  EXPECT_FLOAT_EQ(s.max_width_factor, 1.8f);
  EXPECT_FLOAT_EQ(s.max_height_factor, 1.8f);
  EXPECT_FLOAT_EQ(s.below_max_glyph_height_factor, 2.0f);
  EXPECT_FLOAT_EQ(s.right_max_glyph_height_factor, 0.9f);
  EXPECT_TRUE(s.boundary_expansion_enabled);
  EXPECT_DOUBLE_EQ(s.max_mse_exclusive, 20.0);
  EXPECT_DOUBLE_EQ(s.red_min_margin, 0.1);
  EXPECT_DOUBLE_EQ(s.black_min_margin, 0.1);

  struct Case {
    const char* name;
    const char* mode;
    bool scanRight;
    bool wild;
  };
  // The two flags are decided independently, so 微乐掼蛋 with 510k sets both. 掼蛋 or its variant 惯蛋
  // must stand whole in one of the strings, unlike the wild joker names, which may run across
  // both.
  const Case cases[] = {{"掼蛋", "", true, false},      {"", "惯蛋升级", true, false},
                        {"微乐", "510K", false, true},  {"微乐掼蛋", "510k", true, true},
                        {"掼", "蛋", false, false}};  // name and mode are searched apart
  for (const auto& c : cases) {
    const auto settings = compatibilityCardSuitSettings(c.name, c.mode);
    EXPECT_EQ(settings.dealer_hand_scan_right, c.scanRight) << c.name << "|" << c.mode;
    EXPECT_EQ(settings.wild_joker_enabled, c.wild) << c.name << "|" << c.mode;
  }
}

TEST(CardSuitSettings, InvalidSectionLeavesTheLayerBelow) {
  // The base is made to differ from a fresh fallback (source config, 42 instead of 20), so the
  // checks can tell a base that is passed through from one rebuilt out of name and mode.
  CardSuitSettings base = compatibilityCardSuitSettings("微乐", "510K");
  base.source = "config";
  base.max_mse_exclusive = 42.0;
  CardSuitScriptSettings values;
  values.below_width_factor = 2.0;  // ignored: the section is not valid
  const auto out = resolveCardSuitSettings(values, "微乐", "510K", base);
  EXPECT_EQ(out.source, "config");
  EXPECT_DOUBLE_EQ(out.max_mse_exclusive, 42.0);
  EXPECT_FLOAT_EQ(out.below_width_factor, 1.2f);
  EXPECT_TRUE(out.wild_joker_enabled);
}

TEST(CardSuitSettings, ResolveClampsAndFallsBackFieldByField) {
  const CardSuitSettings base = compatibilityCardSuitSettings("", "");
  struct Case {
    const char* what;
    CardSuitScriptSettings values;
    // A pointer to member lets the rows check different fields in one loop; it is applied below as
    // out.*(c.field).
    float CardSuitSettings::*field;
    float expected;
  };
  // valid has to be set here, since without it the merge hands back the base and the setter's
  // value has no effect.
  auto with = [](auto setter) {
    CardSuitScriptSettings v;
    v.valid = true;
    setter(v);
    return v;
  };
  // Finite factors are clamped, 5.0 to 3.0 and 0.01 to 0.1, while NaN and infinity count as
  // absent: infinity gives the base 1.2, not the upper limit 3.0. A max factor is raised to the
  // larger of the merged below and right factors on its axis. With max_width_factor 0.2 the base
  // factors 1.2 and 0.88 are in force, so the result is 1.2.
  const Case cases[] = {
      {"above range", with([](auto& v) { v.below_width_factor = 5.0; }), &CardSuitSettings::below_width_factor, 3.0f},
      {"below range", with([](auto& v) { v.below_width_factor = 0.01; }), &CardSuitSettings::below_width_factor, 0.1f},
      {"NaN", with([](auto& v) { v.right_width_factor = kNaN; }), &CardSuitSettings::right_width_factor, 0.88f},
      {"infinite", with([](auto& v) { v.right_height_factor = kInf; }), &CardSuitSettings::right_height_factor, 1.2f},
      {"unset", with([](auto&) {}), &CardSuitSettings::below_max_glyph_height_factor, 2.0f},
      {"max grows to below", with([](auto& v) { v.max_width_factor = 1.0; v.below_width_factor = 1.5; }),
       &CardSuitSettings::max_width_factor, 1.5f},
      {"max grows to right", with([](auto& v) { v.max_height_factor = 0.5; v.right_height_factor = 2.5; }),
       &CardSuitSettings::max_height_factor, 2.5f},
      {"max grows to base factors", with([](auto& v) { v.max_width_factor = 0.2; }),
       &CardSuitSettings::max_width_factor, 1.2f},
  };
  for (const auto& c : cases) {
    const auto out = resolveCardSuitSettings(c.values, "", "", base);
    EXPECT_EQ(out.source, "preprocess_lua") << c.what;
    EXPECT_FLOAT_EQ(out.*(c.field), c.expected) << c.what;
  }

  // The thresholds have ranges of their own: 500 comes down to 225, -1 goes up to 0, and NaN takes
  // the base 0.1. The three flags are set opposite to the base, so an ignored flag would show.
  CardSuitScriptSettings v;
  v.valid = true;
  v.max_mse_exclusive = 500.0;
  v.red_min_margin = -1.0;
  v.black_min_margin = kNaN;
  v.enabled = false;
  v.boundary_expansion_enabled = false;
  v.dealer_hand_scan_right = true;
  const auto out = resolveCardSuitSettings(v, "", "", base);
  EXPECT_DOUBLE_EQ(out.max_mse_exclusive, 225.0);
  EXPECT_DOUBLE_EQ(out.red_min_margin, 0.0);
  EXPECT_DOUBLE_EQ(out.black_min_margin, 0.1);
  EXPECT_FALSE(out.enabled);
  EXPECT_FALSE(out.boundary_expansion_enabled);
  EXPECT_TRUE(out.dealer_hand_scan_right);
}

TEST(CardSuitSettings, WildJokersOnlyInWildJokerGames) {
  struct Case {
    const char* name;
    const char* mode;
    // Three states: an empty value means the script said nothing, which differs from an explicit
    // false.
    std::optional<bool> asked;
    bool baseWild;
    bool wild;
  };
  // The game comes first: outside a wild joker game the result is false even when asked for.
  // Inside one, an explicit answer beats the base in both directions, and an empty answer leaves
  // the base value.
  const Case cases[] = {
      {"经典", "", true, false, false},   // asked for, but the game has none
      {"经典", "", true, true, false},    // even over a base that had them on
      {"微乐", "510K", true, false, true},
      {"微乐", "510K", false, true, false},
      {"微乐", "510K", std::nullopt, true, true},
      {"微乐", "510K", std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    // The base is built from empty strings and its flag set by hand, so the game check can rest on
    // nothing but the name and mode given to the merge.
    CardSuitSettings base = compatibilityCardSuitSettings("", "");
    base.wild_joker_enabled = c.baseWild;
    CardSuitScriptSettings values;
    values.valid = true;
    values.wild_joker_enabled = c.asked;
    EXPECT_EQ(resolveCardSuitSettings(values, c.name, c.mode, base).wild_joker_enabled, c.wild)
        << c.name << " asked " << (c.asked ? *c.asked : -1) << " base " << c.baseWild;
  }
}

}  // namespace
