// The built-in preprocessing script run on its own VM: its colour rules, per-game
// values and detection plan exactly as the script hands them out.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "builtin_color_rule_table.h"
#include "prepro_test_support.h"

namespace prepro_test {
namespace {

// Compares one rule object with its expected row by kind, then key set, then values. The fatal
// check on the kind returns from this helper alone, so the caller carries on with its next rule
// and the trace names the id that failed.
void expectRule(const LuaValue& rule, const ExpectedRule& expected) {
  SCOPED_TRACE(expected.id);
  ASSERT_EQ(rule.kind, LuaValue::Kind::Object);
  // The full key set is compared, so a key the script adds or forgets fails even when the known
  // values are right. For a rule without difference limits that means exactly these eight keys.
  std::set<std::string> expectedKeys = {"id",    "r_min", "r_max", "g_min",
                                        "g_max", "b_min", "b_max", "max_channel_delta"};
  std::vector<std::pair<const char*, int>> numbers = {
      {"r_min", expected.rMin}, {"r_max", expected.rMax}, {"g_min", expected.gMin},
      {"g_max", expected.gMax}, {"b_min", expected.bMin}, {"b_max", expected.bMax},
      {"max_channel_delta", expected.maxChannelDelta}};
  // The six channel-difference limits come as a block. A rule with hasDifferences must carry them
  // all, and a rule without it must carry none, because expectedKeys grows in this branch alone.
  if (expected.hasDifferences) {
    numbers.insert(numbers.end(), {{"r_minus_g_min", expected.rMinusGMin},
                                   {"r_minus_g_max", expected.rMinusGMax},
                                   {"r_minus_b_min", expected.rMinusBMin},
                                   {"r_minus_b_max", expected.rMinusBMax},
                                   {"g_minus_b_min", expected.gMinusBMin},
                                   {"g_minus_b_max", expected.gMinusBMax}});
    expectedKeys.insert({"r_minus_g_min", "r_minus_g_max", "r_minus_b_min", "r_minus_b_max",
                         "g_minus_b_min", "g_minus_b_max"});
  }
  // Collecting into a set makes the comparison independent of the order in which the Lua table
  // hands out its members.
  std::set<std::string> keys;
  for (const auto& entry : rule.objectValue) keys.insert(entry.key);
  EXPECT_EQ(keys, expectedKeys);
  EXPECT_EQ(member(rule, "id").stringValue, expected.id);
  for (const auto& [key, value] : numbers) {
    const LuaValue& actual = member(rule, key);
    // The kind is checked as well as the value: a limit handed out as a floating-point number
    // fails here even if it is a whole number.
    EXPECT_EQ(actual.kind, LuaValue::Kind::Integer) << key;
    EXPECT_EQ(actual.intValue, value) << key;
  }
}

// Compares two rule lists position by position, so the order of the script's rules is part of what
// is expected. Sizes must match first, as the loop indexes both lists by the length of the
// expected one.
void expectRules(const LuaValue& rules, const std::vector<ExpectedRule>& expected) {
  const std::vector<LuaValue>& actual = elements(rules);
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) expectRule(actual[i], expected[i]);
}

using Keywords = std::vector<std::string>;

// One row per game name and mode with what the script should answer for it. The tests below share
// the rows and each reads the columns it needs, so a new row is exercised by all of them at once.
struct GameCase {
  const char* name;
  const char* mode;
  const std::vector<ExpectedRule>* direct;  // null: no entry chosen
  // Doubles as the expected matched flag: an empty list means no match. An entry can hold several
  // words joined by a comma, so {"哈灵,掼蛋"} is one keyword entry while {"赤壁", "打滚"} is two.
  Keywords directKeywords;
  const std::vector<ExpectedRule>* ring;
  Keywords ringKeywords;
  // Checked against the plan from main, whereas supportRatio is checked against both the plan and
  // the native parameters.
  int minRegionSamplePoints;
  double supportRatio;
  bool dealerHandScanRight;
  bool wildJokerEnabled;
};

// Built once, on the first call, and shared by reference. The rows point at the expected lists
// instead of copying them, which lets the coverage test below compare addresses.
const std::vector<GameCase>& gameCases() {
  // The values are positional, in the order of the GameCase fields. The columns vary
  // independently: mode 掼蛋 moves 哈灵 from kDirect3 to kDirect2 and turns on the right-hand dealer
  // scan, yet its ring list stays kRing3. 多乐 with 够级 lowers the sample threshold to 100 without
  // choosing a colour list.
  static const std::vector<GameCase> cases = {
      {"", "", nullptr, {}, nullptr, {}, 304, 0.4, false, false},
      {"哈狗跑得快", "", &kDirect1, {"哈狗"}, nullptr, {}, 304, 0.4, false, false},
      {"哈灵", "", &kDirect3, {"哈灵"}, &kRing3, {"哈灵"}, 150, 0.2, false, false},
      {"哈灵", "掼蛋", &kDirect2, {"哈灵,掼蛋"}, &kRing3, {"哈灵"}, 150, 0.2, true, false},
      {"喜扣", "", &kDirect4, {"喜扣"}, nullptr, {}, 304, 0.4, false, false},
      {"微乐", "经典", &kDirect5, {"微乐"}, nullptr, {}, 304, 0.4, false, false},
      {"微乐", "510k", &kDirect5, {"微乐"}, nullptr, {}, 304, 0.4, false, true},
      {"微乐五十k", "", &kDirect5, {"微乐"}, nullptr, {}, 304, 0.4, false, true},
      {"浙江游戏大厅", "", &kDirect6, {"浙江游戏大厅"}, &kRing2, {"浙江游戏大厅"}, 304, 0.4, false,
       false},
      {"茶苑", "双扣", &kDirect6, {"茶苑"}, nullptr, {}, 304, 0.4, false, false},
      {"浙江游戏大厅", "茶苑", &kDirect6, {"浙江游戏大厅", "茶苑"}, &kRing2, {"浙江游戏大厅"}, 304,
       0.4, false, false},
      {"通城", "", &kDirect7, {"通城"}, nullptr, {}, 304, 0.4, false, false},
      {"赤壁打滚", "", &kDirect7, {"赤壁", "打滚"}, nullptr, {}, 304, 0.4, false, false},
      {"同城游", "打叉子", &kDirect8, {"同城游,打叉子"}, nullptr, {}, 304, 0.4, false, false},
      {"同城游", "", nullptr, {}, nullptr, {}, 304, 0.4, false, false},
      {"哥哥打大A", "", &kDirect9, {"哥哥打大A"}, &kRing5, {"哥哥打大A"}, 250, 0.35, false, false},
      {"边锋", "", &kDirect10, {"边锋"}, nullptr, {}, 304, 0.2, false, false},
      {"嗨麻娱乐", "", &kDirect11, {"嗨麻娱乐"}, nullptr, {}, 304, 0.4, false, false},
      {"中至", "", &kDirect12, {"中至"}, nullptr, {}, 90, 0.4, false, false},
      {"掼蛋", "", &kDirect13, {"掼蛋"}, nullptr, {}, 304, 0.35, true, false},
      {"惯蛋", "", nullptr, {}, nullptr, {}, 304, 0.4, true, false},
      {"锋游", "", nullptr, {}, &kRing1, {"锋游"}, 40, 0.4, false, false},
      {"进贤聚友", "", nullptr, {}, &kRing4, {"进贤聚友"}, 50, 0.4, false, false},
      {"多乐", "够级", nullptr, {}, nullptr, {}, 100, 0.4, false, false},
      {"多乐", "", nullptr, {}, nullptr, {}, 304, 0.4, false, false},
      {"精版同花", "", nullptr, {}, nullptr, {}, 280, 0.4, false, false},
      {"鄱阳翻精", "", nullptr, {}, nullptr, {}, 240, 0.4, false, false},
      // Keywords may match across the join of name and mode.
      {"哥哥打", "大A", &kDirect9, {"哥哥打大A"}, &kRing5, {"哥哥打大A"}, 250, 0.35, false, false},
  };
  return cases;
}

// Label for the failure trace. The bar keeps name and mode apart, so 哥哥打 with mode 大A does not
// read like the single name 哥哥打大A.
std::string caseName(const GameCase& c) { return std::string(c.name) + "|" + c.mode; }

// A host can look up by name just the functions a script leaves global. Helpers declared local
// must stay out of sight, which the two negative checks confirm.
TEST(BuiltinScript, DefinesTheThreeEntryPoints) {
  BuiltinScript script;
  EXPECT_TRUE(script.hasFunction("main"));
  EXPECT_TRUE(script.hasFunction("preprocess_native_params"));
  EXPECT_TRUE(script.hasFunction("active_region_color_rules"));
  // Everything else stays local.
  EXPECT_FALSE(script.hasFunction("context_text"));
  EXPECT_FALSE(script.hasFunction("effective_region_count"));
}

TEST(BuiltinScript, UniversalCandidatesAreTheSameForEveryGame) {
  // One VM answers for all rows in turn, so a state left behind by one game would show up as a
  // wrong answer for a later one.
  BuiltinScript script;
  for (const GameCase& c : gameCases()) {
    SCOPED_TRACE(caseName(c));
    const LuaValue answer = script.call("active_region_color_rules", gameContext(c.name, c.mode));
    // The same kUniversal list is expected for each row, whatever the keyword rules chose for that
    // game.
    expectRules(member(member(answer, "universal_candidates"), "rules"), kUniversal);
  }
}

TEST(BuiltinScript, KeywordDirectAndRingRulesPerGame) {
  BuiltinScript script;
  // Stands in for a null list, so a game without an entry is still checked and must hand out zero
  // rules. Being static, it can be bound by reference in the conditional expressions below.
  static const std::vector<ExpectedRule> kNone;
  for (const GameCase& c : gameCases()) {
    SCOPED_TRACE(caseName(c));
    const LuaValue answer = script.call("active_region_color_rules", gameContext(c.name, c.mode));

    const LuaValue& direct = member(answer, "keyword_direct");
    // The flag is derived from the keyword column, so a row cannot contradict itself about whether
    // something matched.
    EXPECT_EQ(member(direct, "matched").boolValue, !c.directKeywords.empty());
    // The order counts too: 浙江游戏大厅 with mode 茶苑 must report the two keywords in just that
    // sequence.
    EXPECT_EQ(stringList(member(direct, "matched_keywords")), c.directKeywords);
    expectRules(member(direct, "rules"), c.direct != nullptr ? *c.direct : kNone);

    const LuaValue& rings = member(answer, "negative_ui_rings");
    // Rings are matched separately from the direct rules. For 浙江游戏大厅 with mode 茶苑 the direct group
    // reports both words, the ring group just the first.
    EXPECT_EQ(member(rings, "matched").boolValue, !c.ringKeywords.empty());
    EXPECT_EQ(stringList(member(rings, "matched_keywords")), c.ringKeywords);
    expectRules(member(rings, "rules"), c.ring != nullptr ? *c.ring : kNone);
  }
}

TEST(BuiltinScript, EvidenceBlockIsConstant) {
  BuiltinScript script;
  const LuaValue answer = script.call("active_region_color_rules", gameContext("微乐", ""));
  const LuaValue& evidence = member(answer, "evidence");
  EXPECT_TRUE(member(evidence, "enabled").boolValue);
  EXPECT_EQ(member(evidence, "min_points").intValue, 1);
  EXPECT_TRUE(member(evidence, "apply_to_hand").boolValue);
  EXPECT_TRUE(member(evidence, "include_defaults").boolValue);
  // The script sends an empty rule list here; what evidence rules exist beyond that is decided by
  // the reader on the C++ side.
  EXPECT_TRUE(elements(member(evidence, "rules")).empty());
}

TEST(BuiltinScript, EveryListedRuleIsHandedOutSomewhere) {
  // Guards the game table above: each entry of both lists is reached by some game.
  std::set<const std::vector<ExpectedRule>*> reached;
  for (const GameCase& c : gameCases()) {
    // Rows without a list add a null pointer to the set. That does no harm, since the loop below
    // looks up nothing but the addresses of real lists.
    reached.insert(c.direct);
    reached.insert(c.ring);
  }
  // This enumeration is kept by hand: a list added to the colour rule table takes part in the
  // check once its address is added here. Addresses are compared, so two lists with equal contents
  // must each be reached by a row of their own.
  for (const auto* list : {&kDirect1, &kDirect2, &kDirect3, &kDirect4, &kDirect5, &kDirect6,
                           &kDirect7, &kDirect8, &kDirect9, &kDirect10, &kDirect11, &kDirect12,
                           &kDirect13, &kRing1, &kRing2, &kRing3, &kRing4, &kRing5}) {
    EXPECT_TRUE(reached.count(list));
  }
}

TEST(BuiltinScript, NativeParamsPerGame) {
  BuiltinScript script;
  for (const GameCase& c : gameCases()) {
    SCOPED_TRACE(caseName(c));
    const LuaValue answer = script.call("preprocess_native_params", gameContext(c.name, c.mode));
    // The plan from main carries the same ratio and is held to the same column further down, so
    // the two entry points cannot drift apart.
    EXPECT_DOUBLE_EQ(numberOf(member(answer, "stable_min_support_ratio")), c.supportRatio);
    const LuaValue& suit = member(answer, "card_suit_recognition");
    EXPECT_TRUE(member(suit, "enabled").boolValue);
    EXPECT_EQ(member(suit, "dealer_hand_scan_right").boolValue, c.dealerHandScanRight);
    EXPECT_EQ(member(suit, "wild_joker_enabled").boolValue, c.wildJokerEnabled);
  }
}

TEST(BuiltinScript, CardSuitConstants) {
  BuiltinScript script;
  // Held by value because the call's answer is a temporary that is gone after this statement; a
  // reference into it would dangle.
  const LuaValue suit =
      member(script.call("preprocess_native_params", gameContext("掼蛋", "")), "card_suit_recognition");
  const std::vector<std::pair<const char*, double>> factors = {
      {"below_width_factor", 1.20},  {"below_height_factor", 1.20},
      {"right_width_factor", 0.88},  {"right_height_factor", 1.20},
      {"max_width_factor", 1.80},    {"max_height_factor", 1.80},
      {"below_max_glyph_height_factor", 2.00}, {"right_max_glyph_height_factor", 0.90},
      {"max_mse_exclusive", 20.0},   {"red_min_margin", 0.1},
      {"black_min_margin", 0.1}};
  for (const auto& [key, value] : factors) EXPECT_DOUBLE_EQ(numberOf(member(suit, key)), value) << key;
  EXPECT_TRUE(member(suit, "boundary_expansion_enabled").boolValue);
  // The total closes the list: the 11 factors above, the boundary flag, and the three members
  // checked per game (enabled, dealer_hand_scan_right, wild_joker_enabled) make 15. A new member
  // in the script has to be counted here.
  EXPECT_EQ(suit.objectValue.size(), 15u);
}

// Calls main with a bare game context, as there is no frame yet. The plan must already hold the
// thresholds of the chosen game although it has nothing to pack.
TEST(BuiltinScript, SetGamePlanCarriesTheGameThresholds) {
  BuiltinScript script;
  for (const GameCase& c : gameCases()) {
    SCOPED_TRACE(caseName(c));
    const LuaValue plan = script.call("main", gameContext(c.name, c.mode));
    // Without regions and without a region count nothing can be active, whichever game is set.
    EXPECT_EQ(member(plan, "plan_type").stringValue, "no_active");
    EXPECT_EQ(member(plan, "preprocess_fps").intValue, 15);
    EXPECT_EQ(member(plan, "min_region_area_px").intValue, 400);
    EXPECT_EQ(member(plan, "min_region_sample_points").intValue, c.minRegionSamplePoints);
    EXPECT_DOUBLE_EQ(numberOf(member(plan, "stable_min_support_ratio")), c.supportRatio);
    EXPECT_EQ(member(plan, "horizontal_merge_gap_sample_points").intValue, 8);
    // Both sizes belong to a packed plan. They must be absent here, not zero, hence the look-up
    // for a null entry instead of a comparison of values.
    EXPECT_EQ(plan.find("target_size"), nullptr);
    EXPECT_EQ(plan.find("max_roi_upscale"), nullptr);
    const LuaValue& split = member(plan, "overlay_split");
    EXPECT_TRUE(member(split, "enabled").boolValue);
    EXPECT_DOUBLE_EQ(numberOf(member(split, "aspect_ratio_threshold")), 4.0);
    EXPECT_DOUBLE_EQ(numberOf(member(split, "min_width_ratio")), 0.45);
    EXPECT_EQ(member(split, "overlap_px").intValue, 48);
  }
}

LuaValue region(std::vector<LuaValue::Entry> members) { return object(std::move(members)); }

// Builds the input for main. An unset optional leaves the member out altogether, while an empty
// vector gives a regions member with no elements; the script treats the two differently. The count
// is set independently, so a case can make it disagree with the list.
LuaValue input(const char* game, std::optional<std::vector<LuaValue>> regions,
               std::optional<int64_t> regionCount = std::nullopt) {
  LuaValue value = gameContext(game, "");
  if (regions) value.setField("regions", LuaValue::fromArray(std::move(*regions)));
  if (regionCount) value.setField("region_count", LuaValue::fromInteger(*regionCount));
  return value;
}

TEST(BuiltinScript, FramePlanCountsRegionsThatPassTheGameThreshold) {
  // Makes a region that has a sample count and no size, so the count alone decides.
  auto points = [](int64_t n) { return region({{"sample_point_count", LuaValue::fromInteger(n)}}); };
  struct Case {
    const char* what;
    LuaValue input;
    const char* planType;
  };
  std::vector<Case> cases;
  cases.push_back({"no regions, no count", input("", std::nullopt), "no_active"});
  // With no list to inspect, the script relies on region_count, and 2 is enough for a packed plan.
  cases.push_back({"count only", input("", std::nullopt, 2), "packed"});
  // Once a list is present it decides alone: it holds no region, so the claimed count of 3 has no
  // effect.
  cases.push_back({"empty regions beat the count", input("", std::vector<LuaValue>{}, 3), "no_active"});
  // The threshold is inclusive: 304 passes and 303 in the next case does not. 中至 moves the same
  // border to 90 against 89.
  cases.push_back({"points at threshold", input("", std::vector<LuaValue>{points(304)}), "packed"});
  cases.push_back({"points below threshold", input("", std::vector<LuaValue>{points(303)}), "no_active"});
  cases.push_back({"game threshold", input("中至", std::vector<LuaValue>{points(90)}), "packed"});
  cases.push_back({"game threshold missed", input("中至", std::vector<LuaValue>{points(89)}), "no_active"});
  cases.push_back({"camel-case points", input("", std::vector<LuaValue>{region(
                                              {{"samplePointCount", LuaValue::fromInteger(304)}})}),
                   "packed"});
  // A region without a sample count is judged by its area against min_region_area_px, also
  // inclusive: 400 passes, 399 fails.
  cases.push_back({"area 400", input("", std::vector<LuaValue>{region({{"area", LuaValue::fromInteger(400)}})}),
                   "packed"});
  cases.push_back({"area 399", input("", std::vector<LuaValue>{region({{"area", LuaValue::fromInteger(399)}})}),
                   "no_active"});
  cases.push_back({"points as text use the area",
                   input("", std::vector<LuaValue>{region({{"sample_point_count", LuaValue::fromString("900")},
                                                           {"area", LuaValue::fromInteger(400)}})}),
                   "packed"});
  // With neither points nor area given, the area is worked out from the sides: 20 x 20 = 400 just
  // passes. The longer names width and height work too, where 20 x 19 = 380 falls short.
  cases.push_back({"w x h", input("", std::vector<LuaValue>{region({{"w", LuaValue::fromInteger(20)},
                                                                    {"h", LuaValue::fromInteger(20)}})}),
                   "packed"});
  cases.push_back({"width x height", input("", std::vector<LuaValue>{region(
                                                   {{"width", LuaValue::fromInteger(20)},
                                                    {"height", LuaValue::fromInteger(19)}})}),
                   "no_active"});
  // Each side has to be raised to 0 before multiplying. Taken as they are, -30 x -30 = 900 would
  // exceed 400 and pass.
  cases.push_back({"negative sizes count as 0",
                   input("", std::vector<LuaValue>{region({{"w", LuaValue::fromInteger(-30)},
                                                           {"h", LuaValue::fromInteger(-30)}})}),
                   "no_active"});
  cases.push_back({"a region that is no table", input("", std::vector<LuaValue>{LuaValue::fromInteger(5)}),
                   "no_active"});
  // One region at or above the threshold is enough: 400 passes, while 10 and the string are passed
  // over without making the call fail.
  cases.push_back({"one passing among failing",
                   input("", std::vector<LuaValue>{points(10), points(400), LuaValue::fromString("x")}),
                   "packed"});

  BuiltinScript script;
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LuaValue plan = script.call("main", c.input);
    EXPECT_EQ(member(plan, "plan_type").stringValue, c.planType);
    // Derived from the expected plan type, so the cases need not repeat which size members go with
    // it.
    const bool packed = std::string(c.planType) == "packed";
    if (packed) {
      EXPECT_EQ(member(plan, "target_size").intValue, 320);
      EXPECT_DOUBLE_EQ(numberOf(member(plan, "max_roi_upscale")), 2.0);
    } else {
      EXPECT_EQ(plan.find("target_size"), nullptr);
    }
  }
}

}  // namespace
}  // namespace prepro_test
