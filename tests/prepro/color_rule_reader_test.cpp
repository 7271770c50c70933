/*
 * Checks how the answer of a script's colour rule function is turned into typed rules, groups and
 * evidence settings. Small builders make Lua values by hand, so no script or VM runs here. The
 * checks climb from single rules through rule groups to the whole answer, since each level is read
 * by means of the one below. Throughout, a member of the wrong kind is treated as missing and
 * replaced by a default instead of failing the read.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "prepro/color_rule_reader.h"

namespace {

using tallyrig::lua::LuaValue;
using namespace tallyrig;
using namespace tallyrig::config;
using namespace tallyrig::prepro;

LuaValue integer(int64_t value) { return LuaValue::fromInteger(value); }
LuaValue number(double value) { return LuaValue::fromNumber(value); }
LuaValue text(const char* value) { return LuaValue::fromString(value); }
LuaValue boolean(bool value) { return LuaValue::fromBool(value); }

// Keeps the members in the order written. The elements of an initializer_list are const, so the
// values are copied into the vector, which is then moved. An empty list gives an object without
// members.
LuaValue object(std::initializer_list<std::pair<const char*, LuaValue>> members) {
  std::vector<LuaValue::Entry> entries;
  for (const auto& [key, value] : members) entries.emplace_back(key, LuaValue(value));
  return LuaValue::fromEntries(std::move(entries));
}

LuaValue array(std::initializer_list<LuaValue> elements) {
  return LuaValue::fromArray(std::vector<LuaValue>(elements));
}

// Wraps a single rule as the reader expects it, in an object with a rules array. The size check is
// non-fatal because gtest's fatal checks need a function returning void; the default rule then
// spares the caller an access past the end.
ColorRule readOne(LuaValue rule) {
  const auto rules = readColorRules(object({{"rules", array({std::move(rule)})}}));
  EXPECT_EQ(rules.size(), 1u);
  return rules.empty() ? ColorRule{} : rules[0];
}

TEST(ReadColorRules, ChannelBoundsAreClampedOrUnset) {
  // Each bound takes a different path: too large, too small, fractional, wrong kind, beyond int32
  // and in range.
  const ColorRule rule = readOne(object({{"id", text("hand")},
                                         {"r_min", integer(300)},
                                         {"r_max", integer(-4)},
                                         {"g_min", number(12.9)},
                                         {"g_max", text("200")},
                                         {"b_min", integer(int64_t{1} << 40)},
                                         {"b_max", number(255.0)}}));
  EXPECT_EQ(rule.id, "hand");
  // Values that fit int32 are pulled into 0..255, so 300 gives 255 and -4 gives 0. The value 2^40
  // in b_min is refused before that step, which is why it ends as -1 and not as 255.
  EXPECT_EQ(rule.r_min, 255);
  EXPECT_EQ(rule.r_max, 0);
  EXPECT_EQ(rule.g_min, 12);   // a number is truncated
  EXPECT_EQ(rule.g_max, -1);   // a string is no number
  EXPECT_EQ(rule.b_min, -1);   // outside int32 counts as missing
  EXPECT_EQ(rule.b_max, 255);
  EXPECT_FALSE(rule.matches(0, 0, 0));  // no g maximum: matches nothing
}

TEST(ReadColorRules, OptionalLimits) {
  const ColorRule rule = readOne(object({{"id", integer(5)},
                                         {"max_channel_delta", integer(999)},
                                         {"min_dominance", integer(-3)},
                                         {"dominant_channel", text("G")},
                                         {"r_minus_g_min", integer(-300)},
                                         {"r_minus_g_max", number(2.9)},
                                         {"r_minus_b_min", text("5")},
                                         {"g_minus_b_max", number(-7.5)},
                                         {"g_minus_b_min", number(1e300)}}));
  // A numeric id is not converted to text; the rule is kept with an empty id.
  EXPECT_EQ(rule.id, "");
  EXPECT_EQ(rule.max_channel_delta, 255);
  EXPECT_EQ(rule.min_dominance, 0);
  // Channels are numbered r = 0, g = 1, b = 2.
  EXPECT_EQ(rule.dominant_channel, 1);
  // Difference limits may be negative, so their lower end is -255 and not 0.
  EXPECT_EQ(rule.r_minus_g_min, -255);
  EXPECT_EQ(rule.r_minus_g_max, 2);
  // An unset difference is an empty optional. The -1 that marks an unset channel bound would not
  // do here, because it is a valid difference.
  EXPECT_FALSE(rule.r_minus_b_min.has_value());
  EXPECT_FALSE(rule.r_minus_b_max.has_value());
  // Truncation goes towards zero: -7.5 becomes -7, where rounding down would give -8.
  EXPECT_EQ(rule.g_minus_b_max, -7);
  EXPECT_FALSE(rule.g_minus_b_min.has_value());
}

TEST(ReadColorRules, DominantChannelNames) {
  struct Case {
    LuaValue value;
    std::optional<int32_t> expected;
  };
  // A single letter in either case is accepted. A longer word is refused even if it starts with a
  // valid letter, and so is the channel's number.
  const Case cases[] = {
      {text("r"), 0}, {text("R"), 0}, {text("g"), 1}, {text("b"), 2}, {text("B"), 2},
      {text("green"), std::nullopt}, {text("x"), std::nullopt}, {text(""), std::nullopt},
      {integer(1), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readOne(object({{"dominant_channel", c.value}})).dominant_channel, c.expected);
  }
}

TEST(ReadColorRules, OnlyArraysOfObjectsGiveRules) {
  EXPECT_TRUE(readColorRules(object({})).empty());
  EXPECT_TRUE(readColorRules(object({{"rules", object({})}})).empty());  // an empty table
  // An object with named members is not taken for a single rule; rules has to be an array.
  EXPECT_TRUE(readColorRules(object({{"rules", object({{"r_min", integer(1)}})}})).empty());
  EXPECT_TRUE(readColorRules(integer(3)).empty());
  // Elements that are not objects are left out one by one, and the rest keep their order, so b
  // moves up from position 3 to 1.
  const auto rules = readColorRules(object(
      {{"rules", array({object({{"id", text("a")}}), integer(7), text("x"),
                        object({{"id", text("b")}})})}}));
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].id, "a");
  EXPECT_EQ(rules[1].id, "b");
  // A rule with nothing but an id still counts as a rule, its bounds left unset.
  EXPECT_EQ(rules[1].r_max, -1);
}

TEST(ReadColorRuleGroup, MatchedAndKeywords) {
  const LuaValue twoRules = array({object({{"id", text("a")}}), object({{"id", text("b")}})});
  // Without a matched member the flag follows the rules: two rules, so true.
  ColorRuleGroup group = readColorRuleGroup(object({{"rules", twoRules}}));
  EXPECT_TRUE(group.matched);
  EXPECT_EQ(group.rules.size(), 2u);

  // An explicit bool wins over that derivation in both directions, and a false flag does not
  // remove the rules.
  group = readColorRuleGroup(object({{"rules", twoRules}, {"matched", boolean(false)}}));
  EXPECT_FALSE(group.matched);
  EXPECT_EQ(group.rules.size(), 2u);

  group = readColorRuleGroup(object({{"matched", boolean(true)}}));
  EXPECT_TRUE(group.matched);
  group = readColorRuleGroup(object({{"matched", integer(1)}}));
  EXPECT_FALSE(group.matched);  // not a bool: whether there are rules

  // Blank strings and other kinds are dropped. Blankness just decides whether a keyword stays; a
  // kept one is not trimmed, so "hand " keeps its trailing space.
  group = readColorRuleGroup(object(
      {{"matched_keywords", array({text("  "), text("hand "), integer(7), text("\t\r\n"),
                                   text("\xE6\x89\x8B")})}}));
  EXPECT_EQ(group.matched_keywords, (std::vector<std::string>{"hand ", "\xE6\x89\x8B"}));
  EXPECT_TRUE(readColorRuleGroup(object({{"matched_keywords", text("hand")}}))
                  .matched_keywords.empty());

  // A bare array of rules is no group, even though its element would be a valid rule.
  group = readColorRuleGroup(array({object({{"id", text("a")}})}));
  EXPECT_FALSE(group.matched);
  EXPECT_TRUE(group.rules.empty());
}

TEST(ReadActiveRegionColorRules, GroupsAndFallbacks) {
  // The two groups differ in their rule id, which tells below which member a result was read from.
  const LuaValue one = object({{"rules", array({object({{"id", text("active_rule")}})})}});
  const LuaValue two = object({{"rules", array({object({{"id", text("direct_rule")}})})}});

  ActiveRegionColorRules rules = readActiveRegionColorRules(object({{"active", one}}));
  ASSERT_EQ(rules.keyword_direct.rules.size(), 1u);
  EXPECT_EQ(rules.keyword_direct.rules[0].id, "active_rule");
  // The reader leaves ok and error untouched, so a good read alone does not set ok.
  EXPECT_FALSE(rules.ok);
  EXPECT_TRUE(rules.error.empty());

  // The fallback to active also applies when keyword_direct is present but is not an object.
  rules = readActiveRegionColorRules(object({{"keyword_direct", text("x")}, {"active", one}}));
  EXPECT_EQ(rules.keyword_direct.rules.at(0).id, "active_rule");

  rules = readActiveRegionColorRules(object({{"keyword_direct", two},
                                             {"active", one},
                                             {"universal_candidates", one},
                                             {"negative_ui_rings", two}}));
  EXPECT_EQ(rules.keyword_direct.rules.at(0).id, "direct_rule");
  EXPECT_EQ(rules.universal_candidates.rules.at(0).id, "active_rule");
  EXPECT_EQ(rules.negative_ui_rings.rules.at(0).id, "direct_rule");

  // A default-constructed value carries no groups at all, so this shows the defaults of the
  // result.
  rules = readActiveRegionColorRules(LuaValue{});
  EXPECT_FALSE(rules.keyword_direct.matched);
  EXPECT_TRUE(rules.evidence.enabled);
  EXPECT_EQ(rules.evidence.min_points, 1);
}

TEST(ReadActiveRegionColorRules, EvidenceBlock) {
  struct Case {
    LuaValue minPoints;
    int32_t expected;
  };
  // Negative counts are raised to 0, and 0 itself is allowed. Text falls back to the default of 1,
  // not to 0.
  const Case cases[] = {{integer(-3), 0}, {integer(0), 0}, {integer(1), 1},
                        {integer(12), 12}, {number(4.7), 4}, {text("4"), 1}};
  for (const Case& c : cases) {
    const auto rules = readActiveRegionColorRules(
        object({{"evidence", object({{"min_points", c.minPoints}})}}));
    EXPECT_EQ(rules.evidence.min_points, c.expected);
  }
  EXPECT_EQ(readActiveRegionColorRules(object({{"evidence", object({})}})).evidence.min_points, 1);

  const auto rules = readActiveRegionColorRules(object(
      {{"evidence", object({{"enabled", boolean(false)},
                            {"apply_to_hand", integer(0)},
                            {"include_defaults", boolean(false)},
                            {"rules", object({})}})}}));
  EXPECT_FALSE(rules.evidence.enabled);
  EXPECT_TRUE(rules.evidence.apply_to_hand);  // not a bool
  EXPECT_FALSE(rules.evidence.include_defaults);
  EXPECT_TRUE(rules.evidence.rules.empty());
  // Two rules are built although the block is disabled, leaves out the defaults and lists none of
  // its own. Rules from the script follow them, which puts the glyph rule below at index 2.
  EXPECT_EQ(buildEvidenceRules(rules.evidence).size(), 2u);

  const auto withRules = readActiveRegionColorRules(object(
      {{"evidence", object({{"rules", array({object({{"id", text("glyph")},
                                                    {"r_max", integer(60)}})})}})}}));
  ASSERT_EQ(withRules.evidence.rules.size(), 1u);
  EXPECT_EQ(buildEvidenceRules(withRules.evidence).at(2).id, "glyph");
}

}  // namespace
