/*
 * Checks how the script's card suit section is read into optional settings and then laid over a
 * base. readCardSuitSettings leaves a value unset when it is missing, of the wrong type or not
 * finite, and clamps the numbers it accepts. resolveCardSuitSettings then fills the unset values
 * from the base it is given. A problem is reported through the error text, while the valid flag
 * tells whether there was a section to read.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "config/card_suit_settings.h"
#include "lua/lua_value.h"

namespace {
using tallyrig::lua::LuaValue;
using tallyrig::config::CardSuitScriptSettings;
using tallyrig::config::compatibilityCardSuitSettings;
using tallyrig::config::readCardSuitSettings;
using tallyrig::config::resolveCardSuitSettings;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

LuaValue section(std::initializer_list<LuaValue::Entry> entries) { return LuaValue::fromEntriesCopy(entries); }

TEST(ReadCardSuitSettings, MissingSection) {
  const LuaValue notAnObject = LuaValue::fromArray({LuaValue::fromInteger(1)});
  const LuaValue text = LuaValue::fromString("card_suit_recognition");
  // The cast gives the list a single element type, which a bare nullptr beside two pointers would
  // not allow.
  for (const LuaValue* value : {static_cast<const LuaValue*>(nullptr), &notAnObject, &text}) {
    std::string error;
    const auto s = readCardSuitSettings(value, &error);
    EXPECT_EQ(error, "card_suit_section_missing");
    EXPECT_FALSE(s.valid);
    // These are optionals, so the test asks whether a value is present, not whether it is true.
    EXPECT_FALSE(s.enabled || s.below_width_factor || s.max_mse_exclusive);
  }
  EXPECT_FALSE(readCardSuitSettings(nullptr, nullptr).valid);

  // The layer below stays as it was.
  const auto base = compatibilityCardSuitSettings("掼蛋", "");
  // An invalid section adds nothing: the base's values and its source name come through.
  const auto out = resolveCardSuitSettings(readCardSuitSettings(nullptr, nullptr), "掼蛋", "", base);
  EXPECT_EQ(out.source, "compatibility_fallback");
  EXPECT_TRUE(out.dealer_hand_scan_right);
}

TEST(ReadCardSuitSettings, ReadsAndClampsEveryValue) {
  // Integers are accepted as numbers. Out-of-range values are pulled to the nearest limit: factors
  // 5 and 0.01 become 3.0 and 0.1, a max_mse_exclusive of 500 becomes 225, and a margin of -1
  // becomes 0.
  const LuaValue value = section({
      {"enabled", LuaValue::fromBool(false)},
      {"dealer_hand_scan_right", LuaValue::fromBool(true)},
      {"wild_joker_enabled", LuaValue::fromInteger(1)},  // not a bool: unset
      {"boundary_expansion_enabled", LuaValue::fromBool(false)},
      {"below_width_factor", LuaValue::fromInteger(5)},
      {"below_height_factor", LuaValue::fromNumber(0.01)},
      {"right_width_factor", LuaValue::fromNumber(1.5)},
      {"right_height_factor", LuaValue::fromString("2.0")},  // text: unset
      {"max_width_factor", LuaValue::fromNumber(1.0)},
      {"max_height_factor", LuaValue()},
      {"below_max_glyph_height_factor", LuaValue::fromNumber(2.5)},
      {"right_max_glyph_height_factor", LuaValue::fromNumber(0.3)},
      {"max_mse_exclusive", LuaValue::fromInteger(500)},
      {"red_min_margin", LuaValue::fromNumber(-1.0)},
      {"black_min_margin", LuaValue::fromNumber(0.25)},
      {"eagle_card_enabled", LuaValue::fromBool(true)},
      {"dragon_card_enabled", LuaValue::fromBool(true)},
  });
  std::string error;
  const CardSuitScriptSettings s = readCardSuitSettings(&value, &error);
  // Neither clamping nor a value of the wrong type counts as an error.
  EXPECT_EQ(error, "");
  EXPECT_TRUE(s.valid);
  // An empty optional does not equal false, so this passes only if the value was really read.
  EXPECT_EQ(s.enabled, false);
  EXPECT_EQ(s.dealer_hand_scan_right, true);
  EXPECT_FALSE(s.wild_joker_enabled.has_value());
  EXPECT_EQ(s.boundary_expansion_enabled, false);
  EXPECT_EQ(s.below_width_factor, 3.0);
  EXPECT_EQ(s.below_height_factor, 0.1);
  EXPECT_EQ(s.right_width_factor, 1.5);
  EXPECT_FALSE(s.right_height_factor.has_value());
  EXPECT_EQ(s.max_width_factor, 1.0);
  EXPECT_FALSE(s.max_height_factor.has_value());
  EXPECT_EQ(s.below_max_glyph_height_factor, 2.5);
  EXPECT_EQ(s.right_max_glyph_height_factor, 0.3);
  EXPECT_EQ(s.max_mse_exclusive, 225.0);
  EXPECT_EQ(s.red_min_margin, 0.0);
  EXPECT_EQ(s.black_min_margin, 0.25);

  // The largest factor wins the maximum: max_width 1.0 under right_width 1.5 and below 3.0.
  const auto out = resolveCardSuitSettings(s, "", "", compatibilityCardSuitSettings("", ""));
  EXPECT_FLOAT_EQ(out.max_width_factor, 3.0f);
  EXPECT_FALSE(out.enabled);
}

TEST(ReadCardSuitSettings, FirstNonFiniteValueNamesTheError) {
  struct Case {
    const char* what;
    LuaValue value;
    const char* error;
  };
  // In the first case the threshold is listed first, yet the factor is the one reported, so the
  // order of entries does not decide the error.
  const Case cases[] = {
      {"factor then threshold",
       section({{"max_mse_exclusive", LuaValue::fromNumber(kInf)}, {"right_width_factor", LuaValue::fromNumber(kNaN)}}),
       "non_finite_factor"},
      {"threshold only", section({{"black_min_margin", LuaValue::fromNumber(-kInf)}}), "non_finite_threshold"},
      {"all finite", section({{"red_min_margin", LuaValue::fromNumber(0.5)}}), ""},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto s = readCardSuitSettings(&c.value, &error);
    // A non-finite number leaves the section valid, and its other values can still be used.
    EXPECT_TRUE(s.valid) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  // An error already there is kept.
  std::string error = "earlier";
  readCardSuitSettings(&cases[0].value, &error);
  EXPECT_EQ(error, "earlier");

  // Both non-finite values fall back to the layer below.
  const auto s = readCardSuitSettings(&cases[0].value, nullptr);
  EXPECT_FALSE(s.right_width_factor || s.max_mse_exclusive);
  auto base = compatibilityCardSuitSettings("", "");
  // Put in by hand so that the 33.0 found at the end can be traced to the base.
  base.max_mse_exclusive = 33.0;
  const auto out = resolveCardSuitSettings(s, "", "", base);
  // The source names the script even though both of the section's values were dropped, because the
  // section itself was valid.
  EXPECT_EQ(out.source, "preprocess_lua");
  EXPECT_FLOAT_EQ(out.right_width_factor, 0.88f);
  EXPECT_DOUBLE_EQ(out.max_mse_exclusive, 33.0);
}

}  // namespace
