/*
 * Feeds small JSON texts to the color rule readers and checks which values survive. Rule lists go
 * through parseColorRuleList directly, or through parseEngineConfig, which places them in named
 * lists and an evidence section. A value of the wrong type does not make parsing fail; it leaves a
 * field unset or at its default, or a list empty. The checks therefore look at fields and list
 * sizes rather than at an error.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "config/color_rule_config.h"
#include "config/game_config.h"

namespace {

using tallyrig::config::GameConfig;
using tallyrig::config::parseColorRuleList;
using tallyrig::config::parseEngineConfig;
using tallyrig::ColorRule;

// Unset looks different for the two kinds of fields: channel bounds are plain integers marked by
// -1, the other limits are optionals. The differences could not use -1 as a marker, since negative
// limits are real there, such as rMinusGMin -9 below.
void expectNoBounds(const ColorRule& rule) {
  EXPECT_EQ(rule.id, "");
  for (int32_t bound : {rule.r_min, rule.r_max, rule.g_min, rule.g_max, rule.b_min, rule.b_max}) {
    EXPECT_EQ(bound, -1);
  }
  for (const std::optional<int32_t>* limit :
       {&rule.max_channel_delta, &rule.dominant_channel, &rule.min_dominance, &rule.r_minus_g_min,
        &rule.r_minus_g_max, &rule.r_minus_b_min, &rule.r_minus_b_max, &rule.g_minus_b_min, &rule.g_minus_b_max}) {
    EXPECT_FALSE(limit->has_value());
  }
}

TEST(ColorRuleConfig, RuleMembers) {
  // An element that is not an object still yields a rule, so positions in the result match
  // positions in the input. In the fourth element every member is refused: 10.5 and 30.0 are
  // floating point to the parser though 30.0 is whole, "10" is text, "red" is not a one-letter
  // channel and the id is a number.
  const auto rules = parseColorRuleList(nlohmann::json::parse(R"([
      5,
      {"id": "x", "rMin": 10},
      {"id": "all", "rMin": 1, "rMax": 2, "gMin": 3, "gMax": 4, "bMin": 5, "bMax": 6, "maxChannelDelta": 7,
       "dominantChannel": "G", "minDominance": 8, "rMinusGMin": -9, "rMinusGMax": 10, "rMinusBMin": 11,
       "rMinusBMax": 12, "gMinusBMin": 13, "gMinusBMax": 14},
      {"rMin": 10.5, "gMin": "10", "maxChannelDelta": 30.0, "dominantChannel": "red", "id": 4},
      {"dominantChannel": "b", "bMax": 4294967297}])"));
  // Stops the test on a wrong count, since the lines below index into the vector without a bounds
  // check.
  ASSERT_EQ(rules.size(), 5u);
  expectNoBounds(rules[0]);
  EXPECT_EQ(rules[1].id, "x");
  EXPECT_EQ(rules[1].r_min, 10);
  // Giving one end of a channel range does not fill in the other end.
  EXPECT_EQ(rules[1].r_max, -1);
  EXPECT_EQ(rules[1].b_max, -1);
  const ColorRule& all = rules[2];
  EXPECT_EQ(all.id, "all");
  EXPECT_EQ(all.r_min, 1);
  EXPECT_EQ(all.r_max, 2);
  EXPECT_EQ(all.g_min, 3);
  EXPECT_EQ(all.g_max, 4);
  EXPECT_EQ(all.b_min, 5);
  EXPECT_EQ(all.b_max, 6);
  EXPECT_EQ(all.max_channel_delta, 7);
  EXPECT_EQ(all.dominant_channel, 1);
  EXPECT_EQ(all.min_dominance, 8);
  EXPECT_EQ(all.r_minus_g_min, -9);
  EXPECT_EQ(all.r_minus_g_max, 10);
  EXPECT_EQ(all.r_minus_b_min, 11);
  EXPECT_EQ(all.r_minus_b_max, 12);
  EXPECT_EQ(all.g_minus_b_min, 13);
  EXPECT_EQ(all.g_minus_b_max, 14);
  expectNoBounds(rules[3]);
  EXPECT_EQ(rules[4].dominant_channel, 2);
  // 4294967297 is 2^32 + 1, so the low 32 bits leave 1.
  EXPECT_EQ(rules[4].b_max, 1);  // a plain cast to int32
}

TEST(ColorRuleConfig, DominantChannelNames) {
  // r, g and b map to 0, 1 and 2 in either case. The left column is pasted in as JSON text, so
  // strings carry their own quotes. The bare number 1 is refused even though it is the code for g.
  const std::pair<const char*, std::optional<int32_t>> cases[] = {
      {R"("r")", 0}, {R"("R")", 0}, {R"("g")", 1}, {R"("B")", 2}, {R"("red")", std::nullopt},
      {R"("")", std::nullopt}, {R"("x")", std::nullopt}, {"1", std::nullopt}, {"null", std::nullopt},
  };
  for (const auto& [value, channel] : cases) {
    const auto rules = parseColorRuleList(nlohmann::json::parse(std::string("[{\"dominantChannel\": ") + value + "}]"));
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].dominant_channel, channel) << value;
  }
}

TEST(ColorRuleConfig, ListLimitAndNonArrays) {
  nlohmann::json many = nlohmann::json::array();
  // 300 entries meet a limit of 256: the first 256 are kept in order and the tail is dropped, so
  // the last id is r255.
  for (int i = 0; i < 300; ++i) many.push_back({{"id", "r" + std::to_string(i)}});
  const auto rules = parseColorRuleList(many);
  ASSERT_EQ(rules.size(), 256u);
  EXPECT_EQ(rules.back().id, "r255");
  EXPECT_TRUE(parseColorRuleList(nlohmann::json::object()).empty());
  EXPECT_TRUE(parseColorRuleList(nlohmann::json("rules")).empty());
}

TEST(ColorRuleConfig, SectionListsAndEvidence) {
  // An array where the section should be an object counts as no section: parsing succeeds and the
  // evidence defaults stand.
  const GameConfig defaults = parseEngineConfig(R"({"colorRules": []})");
  ASSERT_TRUE(defaults.ok);
  EXPECT_TRUE(defaults.active.empty());
  EXPECT_TRUE(defaults.keywordDirect.empty());
  EXPECT_TRUE(defaults.evidence.enabled);
  EXPECT_EQ(defaults.evidence.min_points, 1);
  EXPECT_TRUE(defaults.evidence.apply_to_hand);
  EXPECT_TRUE(defaults.evidence.include_defaults);
  EXPECT_TRUE(defaults.evidence.rules.empty());

  // Wrong types fall back one by one: keywordDirect as an object gives an empty list, and
  // applyToHand 0 is a number, not a boolean, so the default true stays. minPoints -5 is an
  // integer and is taken without a range check.
  const GameConfig config = parseEngineConfig(R"({"colorRules": {
      "active": [{"id": "a"}], "keywordDirect": {}, "universalCandidates": [{"id": "u1"}, {"id": "u2"}],
      "negativeUiRing": [7],
      "evidence": {"enabled": false, "minPoints": -5, "applyToHand": 0, "includeDefaults": false,
                   "rules": [{"id": "e", "gMax": 40}]}}})");
  ASSERT_TRUE(config.ok);
  ASSERT_EQ(config.active.size(), 1u);
  EXPECT_EQ(config.active[0].id, "a");
  EXPECT_TRUE(config.keywordDirect.empty());
  ASSERT_EQ(config.universalCandidates.size(), 2u);
  EXPECT_EQ(config.universalCandidates[1].id, "u2");
  ASSERT_EQ(config.negativeUiRing.size(), 1u);
  expectNoBounds(config.negativeUiRing[0]);
  EXPECT_FALSE(config.evidence.enabled);
  EXPECT_EQ(config.evidence.min_points, -5);
  EXPECT_TRUE(config.evidence.apply_to_hand);
  EXPECT_FALSE(config.evidence.include_defaults);
  ASSERT_EQ(config.evidence.rules.size(), 1u);
  EXPECT_EQ(config.evidence.rules[0].g_max, 40);

  // 2.5 is not rounded; it counts as absent and the default 1 stays.
  const GameConfig fraction = parseEngineConfig(R"({"colorRules": {"evidence": {"minPoints": 2.5, "rules": {}}}})");
  EXPECT_EQ(fraction.evidence.min_points, 1);
  EXPECT_TRUE(fraction.evidence.rules.empty());
}

TEST(ColorRuleConfig, OptionalIntIsUnsetByAnythingButAnInteger) {
  // Starts with a value so that a reset can be told from an untouched target. A missing key clears
  // it too: the -3 stored by the second call is gone after the third.
  std::optional<int32_t> target = 5;
  tallyrig::config::readOptionalInt(nlohmann::json::parse(R"({"k": 1.5})"), "k", target);
  EXPECT_FALSE(target.has_value());
  tallyrig::config::readOptionalInt(nlohmann::json::parse(R"({"k": -3})"), "k", target);
  EXPECT_EQ(target, -3);
  tallyrig::config::readOptionalInt(nlohmann::json::parse(R"({})"), "k", target);
  EXPECT_FALSE(target.has_value());
}

}  // namespace
