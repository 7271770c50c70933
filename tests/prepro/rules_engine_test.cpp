// PreprocessRulesEngine: configuration with and without a replacement script, the
// set-game parameters and their clamps, the per-frame answers and their caches.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "prepro/preprocess_planner.h"
#include "prepro/preprocess_rules_engine.h"
#include "prepro_test_support.h"

namespace prepro_test {
namespace {

using tallyrig::config::ActiveRegionColorRules;
using tallyrig::ColorRule;
using tallyrig::prepro::createPreprocessRulesEngine;
using tallyrig::prepro::kMaxPreprocessOverrideBytes;
using tallyrig::prepro::NativeParamsResult;
using tallyrig::prepro::PreprocessGameContext;
using tallyrig::prepro::PreprocessNativeParams;
using tallyrig::prepro::PreprocessRulesEngine;

PreprocessGameContext game(const std::string& name, const std::string& mode = "") {
  PreprocessGameContext context;
  context.game_name = name;
  context.game_mode = mode;
  return context;
}

// Keeps the order and any repeats, so a comparison also pins the order of the rules and a rule
// listed twice, as with fengyou_gold_ring.
std::vector<std::string> ids(const std::vector<ColorRule>& rules) {
  std::vector<std::string> result;
  for (const ColorRule& rule : rules) result.push_back(rule.id);
  return result;
}

// A set-game as the engine handle runs it: configure, then the native parameters.
struct SetGame {
  bool configured = false;
  std::string configureError;
  bool loaded = false;
  std::string loadError;
};

// The parameters are loaded even when configure fails, because a rejected override leaves the
// built-in script to answer. Each step has its own flag and error text, so a test can tell which
// of the two failed.
SetGame setGame(PreprocessRulesEngine& engine, const std::string& overrideText,
                const PreprocessGameContext& context) {
  SetGame result;
  result.configured = engine.configure(overrideText, &result.configureError);
  result.loaded = engine.loadNativeParams(context, &result.loadError);
  return result;
}

// The literal is pasted in as a Lua expression, so "{}" gives a main that returns an empty table.
// The closing newline lets a test append a second function directly after it.
std::string mainReturning(const std::string& literal) {
  return "function main(input) return " + literal + " end\n";
}

TEST(PreprocessRulesEngine, CreatedWithTheBuiltinScript) {
  auto engine = createPreprocessRulesEngine("");
  EXPECT_TRUE(engine->isLoaded());
  EXPECT_TRUE(engine->usesBuiltinScript());
  EXPECT_EQ(engine->scriptText(), tallyrig::prepro::builtinPreprocessScript());
  // No game has been set yet, so the parameters stay invalid until loadNativeParams succeeds,
  // while the game context already holds its defaults.
  EXPECT_FALSE(engine->loadedNativeParams().valid);
  EXPECT_EQ(engine->gameContext().player_count, 4);
  EXPECT_EQ(engine->gameContext().deck_count, 1);
}

TEST(PreprocessRulesEngine, BuiltinScriptIsNotEmpty) {
  // A loose lower bound: it catches a script that was embedded empty or cut short without pinning
  // its exact length.
  EXPECT_GT(tallyrig::prepro::builtinPreprocessScript().size(), 10000u);
}

// One row of expected answers for a game name and mode. The id lists are compared in order, and an
// entry in directKeywords may hold name and mode joined by a comma, as one string.
struct GameValues {
  const char* name;
  const char* mode;
  int32_t minRegionSamplePoints;
  double supportRatio;
  std::vector<std::string> directIds;
  std::vector<std::string> directKeywords;
  std::vector<std::string> ringIds;
  bool dealerHandScanRight;
  bool wildJokerEnabled;
};

TEST(PreprocessRulesEngine, PerGameValuesReadBackThroughTheEngine) {
  const std::vector<GameValues> cases = {
      {"", "", 304, 0.4, {}, {}, {}, false, false},
      {"哈灵", "", 150, 0.2, {}, {"哈灵"}, {"game_custom_color"}, false, false},
      {"哈灵", "掼蛋", 150, 0.2, {"universal_weile_warm_yellow"}, {"哈灵,掼蛋"}, {"game_custom_color"},
       true, false},
      {"多乐", "够级", 100, 0.4, {}, {}, {}, false, false},
      {"锋游", "", 40, 0.4, {}, {}, {"fengyou_gold_ring", "fengyou_gold_ring"}, false, false},
      {"进贤聚友", "", 50, 0.4, {}, {}, {"jinxian_juyou_gold_ring", "jinxian_juyou_gold_ring"}, false,
       false},
      {"精版同花", "", 280, 0.4, {}, {}, {}, false, false},
      {"鄱阳翻精", "", 240, 0.4, {}, {}, {}, false, false},
      {"中至", "",  90, 0.4,
       {"game_warm_yellow", "game_cyan", "game_teal", "game_custom_color", "zhongzhi_bright_yellow_green"},
       {"中至"}, {}, false, false},
      {"边锋", "", 304, 0.2, {"game_custom_color"}, {"边锋"}, {}, false, false},
      {"哥哥打大A", "", 250, 0.35, {"tongcheng_chibi_dagun_warm_yellow"}, {"哥哥打大A"},
       {"a_custom_color", "a_custom_color"}, false, false},
      {"掼蛋", "", 304, 0.35, {"guandan_cream"}, {"掼蛋"}, {}, true, false},
      {"微乐", "510k", 304, 0.4,
       {"weile_warm_yellow", "weile_pale_cyan", "weile_custom_color", "weile_soft_teal_gray"}, {"微乐"},
       {}, false, true},
      {"浙江游戏大厅", "", 304, 0.4, {"zhejiang_chayuan_shuangkou_pale_cyan"}, {"浙江游戏大厅"},
       {"zhejiang_custom_color"}, false, false},
  };
  // One engine serves all rows, so each row also proves that nothing remains of the game before
  // it: the row expecting 100 sample points and no direct rules follows one with 150 and a direct
  // rule.
  auto engine = createPreprocessRulesEngine("");
  for (const GameValues& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "|" + c.mode);
    const SetGame result = setGame(*engine, "", game(c.name, c.mode));
    // ASSERT ends the whole test at the first row that cannot be configured or loaded, since the
    // values read afterwards would say nothing about that row.
    ASSERT_TRUE(result.configured) << result.configureError;
    ASSERT_TRUE(result.loaded) << result.loadError;
    const PreprocessNativeParams& params = engine->loadedNativeParams();
    EXPECT_TRUE(params.valid);
    EXPECT_EQ(params.min_region_sample_points, c.minRegionSamplePoints);
    EXPECT_DOUBLE_EQ(params.stable_min_support_ratio, c.supportRatio);
    // From here to the overlap the expected values are the same for every row; only the sample
    // points and the support ratio vary by game.
    EXPECT_EQ(params.min_region_area_px, 400);
    EXPECT_EQ(params.horizontal_merge_gap_sample_points, 8);
    EXPECT_TRUE(params.overlay_split_enabled);
    EXPECT_EQ(params.overlap_px, 48);

    // Runs after the parameters are loaded, because the script is asked about the game that
    // loadNativeParams stored.
    engine->refreshForGame();
    const NativeParamsResult native = engine->nativeParams();
    EXPECT_TRUE(native.ok);
    EXPECT_EQ(native.error, "");
    EXPECT_DOUBLE_EQ(native.stable_min_support_ratio, c.supportRatio);
    EXPECT_TRUE(native.card_suit.valid);
    // Comparing with a filled optional makes an absent value fail too, so a field the script
    // forgot cannot pass as false.
    EXPECT_EQ(native.card_suit.dealer_hand_scan_right, std::optional<bool>(c.dealerHandScanRight));
    EXPECT_EQ(native.card_suit.wild_joker_enabled, std::optional<bool>(c.wildJokerEnabled));
    EXPECT_EQ(native.card_suit.right_width_factor, std::optional<double>(0.88));

    const ActiveRegionColorRules rules = engine->activeRegionColorRules();
    EXPECT_TRUE(rules.ok);
    EXPECT_EQ(ids(rules.keyword_direct.rules), c.directIds);
    EXPECT_EQ(rules.keyword_direct.matched_keywords, c.directKeywords);
    // The match flag follows the keywords and not the rules: 哈灵 without a mode matches its keyword
    // yet brings no direct rule, so testing the id list here would be wrong.
    EXPECT_EQ(rules.keyword_direct.matched, !c.directKeywords.empty());
    EXPECT_EQ(ids(rules.negative_ui_rings.rules), c.ringIds);
    // The ring section lists no keywords in these rows, so its flag is checked against the
    // presence of rules instead.
    EXPECT_EQ(rules.negative_ui_rings.matched, !c.ringIds.empty());
    EXPECT_EQ(rules.universal_candidates.rules.size(), 12u);
    EXPECT_TRUE(rules.evidence.rules.empty());
  }
}

TEST(PreprocessRulesEngine, ColourRulesArriveClampedToTheNativeRanges) {
  auto engine = createPreprocessRulesEngine("");
  // This game is used because its direct rules include one whose spread lies above the channel
  // range, which gives the clamp something to do.
  ASSERT_TRUE(setGame(*engine, "", game("中至")).loaded);
  const ActiveRegionColorRules rules = engine->activeRegionColorRules();
  // Must be an ASSERT, because the index 3 below would read past the end of a shorter list.
  ASSERT_EQ(rules.keyword_direct.rules.size(), 5u);
  const ColorRule& saturated = rules.keyword_direct.rules[3];  // spread 260 in the script
  EXPECT_EQ(saturated.id, "game_custom_color");
  // Channel differences cannot exceed 255, so the script's 260 arrives as 255 and not as a missing
  // limit.
  EXPECT_EQ(saturated.max_channel_delta, std::optional<int32_t>(255));
  EXPECT_EQ(saturated.r_minus_b_max, std::optional<int32_t>(255));
  EXPECT_EQ(saturated.b_min, 0);
  EXPECT_EQ(saturated.b_max, 60);
  const ColorRule& teal = rules.universal_candidates.rules[2];
  EXPECT_EQ(teal.id, "universal_teal");
  // A limit the script leaves out stays an empty optional; it is not turned into 0, which would be
  // a real limit on the colour.
  EXPECT_FALSE(teal.r_minus_g_min.has_value());
  EXPECT_FALSE(teal.dominant_channel.has_value());
}

// One override that configure must refuse; word is the exact error text expected for it.
struct RejectedOverride {
  const char* what;
  std::string text;
  const char* word;
};

// Loading a script runs its top-level code, so a raised error or an endless loop outside any
// function already fails in configure, with the same word as a syntax error. A script that loads
// but defines no callable main gets a word of its own.
TEST(PreprocessRulesEngine, RejectedOverrideLeavesTheBuiltinScriptServing) {
  // The last row is a valid main followed by as many spaces as the limit allows in total, so it is
  // over the limit by the length of main and could be refused for nothing but its size.
  const std::vector<RejectedOverride> cases = {
      {"syntax error", "function main(input) return { end", "lua_compile_failed"},
      {"top-level error", "error('boom')\nfunction main() return {} end", "lua_compile_failed"},
      {"top-level loop cut by the budget", "while true do end\nfunction main() return {} end",
       "lua_compile_failed"},
      {"no main", "function preprocess_native_params() return {} end", "lua_main_missing"},
      {"main is no function", "main = 5", "lua_main_missing"},
      {"above 4 MiB", mainReturning("{}") + std::string(kMaxPreprocessOverrideBytes, ' '),
       "lua_preprocess_too_large"},
  };
  for (const RejectedOverride& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh engine per row keeps the outcome independent of the rows before it.
    auto engine = createPreprocessRulesEngine("");
    // A working replacement first, so the rejection has something to replace.
    ASSERT_TRUE(engine->configure(mainReturning("{ min_region_sample_points = 7 }")));
    EXPECT_FALSE(engine->usesBuiltinScript());

    // The prefilled text proves that configure writes the error itself.
    std::string error = "stale";
    EXPECT_FALSE(engine->configure(c.text, &error));
    EXPECT_EQ(error, c.word);
    // A failed configure does not leave the engine without a script: it reports false, yet the
    // built-in one is loaded and neither the refused text nor the earlier replacement stays in
    // use.
    EXPECT_TRUE(engine->isLoaded());
    EXPECT_TRUE(engine->usesBuiltinScript());
    EXPECT_EQ(engine->scriptText(), tallyrig::prepro::builtinPreprocessScript());
    EXPECT_FALSE(engine->loadedNativeParams().valid);

    // The built-in script answers the rest of the set-game and the frames.
    std::string loadError;
    ASSERT_TRUE(engine->loadNativeParams(game("中至"), &loadError)) << loadError;
    // 90 is the built-in value for this game; 7 would mean that the earlier replacement is still
    // answering.
    EXPECT_EQ(engine->loadedNativeParams().min_region_sample_points, 90);
    engine->refreshForGame();
    EXPECT_EQ(engine->activeRegionColorRules().keyword_direct.rules.size(), 5u);
    // Goes through the planner as a frame would, to show that the restored script really runs and
    // not just that its text is reported.
    const auto plan = tallyrig::prepro::runPreprocessPlanner(*engine, 1920, 1080, 1, 1000, {}, false);
    EXPECT_TRUE(plan.ok);
    EXPECT_EQ(plan.plan_type, "no_active");
  }
}

TEST(PreprocessRulesEngine, AcceptedOverrideReplacesTheScript) {
  auto engine = createPreprocessRulesEngine("");
  const std::string text = mainReturning("{ min_region_sample_points = 7 }");
  std::string error = "stale";
  ASSERT_TRUE(engine->configure(text, &error));
  // Success has to overwrite the earlier error text as well, so a caller may reuse one string
  // across calls.
  EXPECT_EQ(error, "");
  EXPECT_FALSE(engine->usesBuiltinScript());
  // The replacement is reported exactly as it was passed in.
  EXPECT_EQ(engine->scriptText(), text);
  ASSERT_TRUE(engine->loadNativeParams(game("中至"), &error)) << error;
  // The script ignores its input, so the game name has no influence: 7 comes from the override,
  // where the built-in script would give 90.
  EXPECT_EQ(engine->loadedNativeParams().min_region_sample_points, 7);

  // The next set-game without an override goes back to the built-in script.
  ASSERT_TRUE(engine->configure("", &error)) << error;
  EXPECT_TRUE(engine->usesBuiltinScript());
  ASSERT_TRUE(engine->loadNativeParams(game("中至"), &error)) << error;
  // Back to 90, so an override lasts for one set-game and does not carry over to the next.
  EXPECT_EQ(engine->loadedNativeParams().min_region_sample_points, 90);
}

// Pairs with the oversized row of the rejection test to pin the limit as inclusive: exactly
// kMaxPreprocessOverrideBytes is accepted, more is not.
TEST(PreprocessRulesEngine, OverrideOfExactlyTheSizeLimitIsCompiled) {
  std::string text = mainReturning("{ min_region_sample_points = 5 }");
  // Pads with spaces, which Lua skips, so the script keeps its meaning while its size lands
  // exactly on the limit.
  text.resize(kMaxPreprocessOverrideBytes, ' ');
  auto engine = createPreprocessRulesEngine("");
  std::string error;
  ASSERT_TRUE(engine->configure(text, &error)) << error;
  ASSERT_TRUE(engine->loadNativeParams(game(""), &error)) << error;
  EXPECT_EQ(engine->loadedNativeParams().min_region_sample_points, 5);
}

// About four million instructions: a for loop costs two per turn.
const char* kLongMainBody = R"lua(
function main(input)
  local n = 0
  for i = 1, 2000000 do n = n + i end
  return { min_region_sample_points = 11 }
end
function preprocess_native_params() return {} end
function active_region_color_rules() return {} end
)lua";

// An override must not be able to stall the caller. Running out of instructions is reported like
// an error raised in main: parse_failed from loadNativeParams and main_failed from callPlanner.
TEST(PreprocessRulesEngine, OverrideRunsUnderTheInstructionBudget) {
  auto engine = createPreprocessRulesEngine("");
  // Accepted, because loading only defines main; the endless loop starts when main is called.
  ASSERT_TRUE(engine->configure("function main() while true do end end"));
  std::string error;
  EXPECT_FALSE(engine->loadNativeParams(game("中至"), &error));
  EXPECT_EQ(error, "parse_failed");
  // The error is kept with the parameters too, so later readers can see why they are invalid.
  EXPECT_EQ(engine->loadedNativeParams().error, "parse_failed");
  EXPECT_EQ(engine->callPlanner(game("").toLuaValue()).error, "main_failed");

  // A long but finite main is cut as well; a short one is not.
  ASSERT_TRUE(engine->configure(kLongMainBody));
  // Two million turns at about two instructions each come to some four million, which is over the
  // budget; the 100000 turns below cost about 200000 and pass. The budget may move between these
  // two figures without breaking the test.
  EXPECT_FALSE(engine->loadNativeParams(game(""), &error));
  ASSERT_TRUE(engine->configure(
      "function main() local n = 0 for i = 1, 100000 do n = n + i end return {} end"));
  EXPECT_TRUE(engine->loadNativeParams(game(""), &error)) << error;
}

// A script passed at creation is treated like one given to configure: it counts as a replacement
// and runs under the budget, so the endless main comes back as main_failed instead of hanging the
// test.
TEST(PreprocessRulesEngine, ScriptGivenAtCreationIsAReplacement) {
  auto engine = createPreprocessRulesEngine("function main() while true do end end");
  EXPECT_TRUE(engine->isLoaded());
  EXPECT_FALSE(engine->usesBuiltinScript());
  EXPECT_EQ(engine->callPlanner(game("").toLuaValue()).error, "main_failed");
}

// The same main that is cut as an override runs to its end here, so the budget depends on the role
// of the script and not on its text.
TEST(PreprocessRulesEngine, BuiltinScriptRunsWithoutABudget) {
  // The second constructor argument takes the place of the built-in script, which lets a test give
  // the engine a built-in of its own.
  PreprocessRulesEngine engine("", kLongMainBody);
  std::string error;
  ASSERT_TRUE(engine.configure("", &error)) << error;
  ASSERT_TRUE(engine.loadNativeParams(game(""), &error)) << error;
  // 11 is returned after the loop, so it proves that the loop was not cut.
  EXPECT_EQ(engine.loadedNativeParams().min_region_sample_points, 11);
}

// Failures that appear only when main runs: configure accepts the scripts, and loadNativeParams
// then reports an answer of the wrong type apart from a raised error.
TEST(PreprocessRulesEngine, SetGameMainFailures) {
  struct Case {
    const char* what;
    std::string text;
    const char* word;
  };
  const std::vector<Case> cases = {
      {"nil answer", mainReturning("nil"), "output_not_table"},
      {"number answer", mainReturning("3"), "output_not_table"},
      {"error", "function main() error('no') end", "parse_failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new engine per row, so the defaults checked below cannot come from an earlier load.
    auto engine = createPreprocessRulesEngine("");
    const SetGame result = setGame(*engine, c.text, game("中至"));
    EXPECT_TRUE(result.configured) << result.configureError;
    EXPECT_EQ(result.loaded, std::string(c.word).empty());
    EXPECT_EQ(result.loadError, c.word);
    EXPECT_EQ(engine->loadedNativeParams().valid, std::string(c.word).empty());
    // After a failure the parameters hold the defaults and not zeros; 304 is the default, where
    // the built-in script would give 90 for this game.
    EXPECT_EQ(engine->loadedNativeParams().min_region_sample_points, 304);
  }
}

// answer is a Lua table literal that becomes the result of main; check looks at the parameters the
// engine made of it.
struct ParamsCase {
  const char* answer;
  std::function<void(const PreprocessNativeParams&)> check;
};

// Pins how each field is read. A finite number outside the range of a ratio or a size is moved to
// the nearest limit, while a wrong type, NaN or infinity gives the default. Fields are judged one
// by one, so a bad one does not spoil the others.
TEST(PreprocessRulesEngine, NativeParamsClampsAndDefaults) {
  using P = const PreprocessNativeParams&;
  // Some rows are easy to misread: 1/0 gives the default 0.4 and not the upper limit 1.0, the
  // string '0.5' is not converted to a number, 12.9 is cut to 12, and 30000000000 is too large for
  // a 32-bit integer and gives the default 304.
  const std::vector<ParamsCase> cases = {
      {"{}",
       [](P p) {
         // An empty table is a valid answer, and these are the defaults for whatever a script
         // leaves out.
         EXPECT_EQ(p.min_region_sample_points, 304);
         EXPECT_EQ(p.min_region_area_px, 400);
         EXPECT_EQ(p.horizontal_merge_gap_sample_points, 8);
         EXPECT_DOUBLE_EQ(p.stable_min_support_ratio, 0.4);
         EXPECT_TRUE(p.overlay_split_enabled);
         EXPECT_DOUBLE_EQ(p.aspect_ratio_threshold, 4.0);
         EXPECT_DOUBLE_EQ(p.min_width_ratio, 0.45);
         EXPECT_EQ(p.overlap_px, 48);
       }},
      {"{ stable_min_support_ratio = 1.7 }", [](P p) { EXPECT_DOUBLE_EQ(p.stable_min_support_ratio, 1.0); }},
      {"{ stable_min_support_ratio = -0.2 }", [](P p) { EXPECT_DOUBLE_EQ(p.stable_min_support_ratio, 0.0); }},
      {"{ stable_min_support_ratio = '0.5' }", [](P p) { EXPECT_DOUBLE_EQ(p.stable_min_support_ratio, 0.4); }},
      {"{ stable_min_support_ratio = 0/0 }", [](P p) { EXPECT_DOUBLE_EQ(p.stable_min_support_ratio, 0.4); }},
      {"{ stable_min_support_ratio = 1/0 }", [](P p) { EXPECT_DOUBLE_EQ(p.stable_min_support_ratio, 0.4); }},
      {"{ stable_min_support_ratio = 1 }", [](P p) { EXPECT_DOUBLE_EQ(p.stable_min_support_ratio, 1.0); }},
      {"{ stable_min_support_ratio = 0.25 }", [](P p) { EXPECT_DOUBLE_EQ(p.stable_min_support_ratio, 0.25); }},
      {"{ min_region_sample_points = -5 }", [](P p) { EXPECT_EQ(p.min_region_sample_points, 0); }},
      {"{ min_region_sample_points = 12.9 }", [](P p) { EXPECT_EQ(p.min_region_sample_points, 12); }},
      {"{ min_region_sample_points = 30000000000 }", [](P p) { EXPECT_EQ(p.min_region_sample_points, 304); }},
      {"{ min_region_sample_points = '20' }", [](P p) { EXPECT_EQ(p.min_region_sample_points, 304); }},
      {"{ min_region_area_px = -1, horizontal_merge_gap_sample_points = 3.7 }",
       [](P p) {
         // The two integer rules in one answer: -1 is raised to 0 and 3.7 is cut to 3.
         EXPECT_EQ(p.min_region_area_px, 0);
         EXPECT_EQ(p.horizontal_merge_gap_sample_points, 3);
       }},
      {"{ overlay_split = { enabled = false, aspect_ratio_threshold = 9, min_width_ratio = -2.5, "
       "overlap_px = -10 } }",
       [](P p) {
         // The overlay numbers are not limited as the sizes above are: a negative ratio and a
         // negative overlap pass through unchanged.
         EXPECT_FALSE(p.overlay_split_enabled);
         EXPECT_DOUBLE_EQ(p.aspect_ratio_threshold, 9.0);
         EXPECT_DOUBLE_EQ(p.min_width_ratio, -2.5);
         EXPECT_EQ(p.overlap_px, -10);
       }},
      {"{ overlay_split = { enabled = 'no', aspect_ratio_threshold = 'x', min_width_ratio = 0/0, "
       "overlap_px = 1e12 } }",
       [](P p) {
         // Each unusable overlay field falls back separately; 1e12 becomes the default 48 and is
         // not reduced to some largest value.
         EXPECT_TRUE(p.overlay_split_enabled);
         EXPECT_DOUBLE_EQ(p.aspect_ratio_threshold, 4.0);
         EXPECT_DOUBLE_EQ(p.min_width_ratio, 0.45);
         EXPECT_EQ(p.overlap_px, 48);
       }},
      {"{ overlay_split = 5 }",
       [](P p) {
         // A section that is not a table is treated as if it were absent, and the load still
         // succeeds.
         EXPECT_TRUE(p.overlay_split_enabled);
         EXPECT_EQ(p.overlap_px, 48);
       }},
  };
  // The engine is shared by the rows, so every load must start again from the defaults: the row
  // that switches the overlay split off is followed by one that expects it on.
  auto engine = createPreprocessRulesEngine("");
  for (const ParamsCase& c : cases) {
    SCOPED_TRACE(c.answer);
    const SetGame result = setGame(*engine, mainReturning(c.answer), game("g"));
    ASSERT_TRUE(result.configured) << result.configureError;
    ASSERT_TRUE(result.loaded) << result.loadError;
    EXPECT_TRUE(engine->loadedNativeParams().valid);
    c.check(engine->loadedNativeParams());
  }
}

TEST(PreprocessRulesEngine, ScriptSeesTheWholeGameContext) {
  // The set-game context carries the strategy texts even when they are empty.
  const char* text = R"lua(
function main(ctx)
  local complete = ctx.game_name == "g" and ctx.game_mode == "m" and ctx.player_count == 3
      and ctx.deck_count == 2 and ctx.strategy_id == "" and ctx.strategy_version == ""
  return { min_region_sample_points = complete and 1 or 2 }
end
)lua";
  auto engine = createPreprocessRulesEngine("");
  PreprocessGameContext context = game("g", "m");
  context.player_count = 3;
  context.deck_count = 2;
  const SetGame result = setGame(*engine, text, context);
  ASSERT_TRUE(result.loaded) << result.loadError;
  // The script can answer only through a parameter, so it returns 1 if all six fields match and 2
  // otherwise. A field missing from the context would be nil, which equals no string or number,
  // and so would also give 2.
  EXPECT_EQ(engine->loadedNativeParams().min_region_sample_points, 1);
  // The engine keeps the context it was given, and the later script calls for this game depend on
  // it.
  EXPECT_EQ(engine->gameContext().game_mode, "m");
  EXPECT_EQ(engine->gameContext().player_count, 3);
}

TEST(PreprocessRulesEngine, GameContextAsScriptValue) {
  PreprocessGameContext context = game("n", "m");
  const LuaValue value = context.toLuaValue();
  ASSERT_EQ(value.kind, LuaValue::Kind::Object);
  std::vector<std::string> keys;
  for (const auto& entry : value.objectValue) keys.push_back(entry.key);
  // Compares the whole list, so the order of the keys counts, and an added field has to be entered
  // here as well.
  EXPECT_EQ(keys, (std::vector<std::string>{"game_name", "game_mode", "player_count", "deck_count",
                                            "strategy_id", "strategy_version"}));
  EXPECT_EQ(member(value, "player_count").intValue, 4);
  // The counts must stay integers; as floats they would reach Lua as 1.0 and print differently
  // there.
  EXPECT_EQ(member(value, "deck_count").kind, LuaValue::Kind::Integer);
  EXPECT_EQ(member(value, "strategy_id").kind, LuaValue::Kind::String);
}

// An answer can be ok and still carry an error: without the card suit section the ratio is used,
// only card_suit is invalid and the error names the gap. When the call itself fails, ok is false
// and the ratio is the default 0.4.
TEST(PreprocessRulesEngine, NativeParamsAnswers) {
  struct Case {
    const char* function;
    bool ok;
    const char* error;
    double ratio;
    bool suitValid;
  };
  // In the first row the ratio 2 is limited to 1.0, by the same rule as for the set-game
  // parameters.
  const std::vector<Case> cases = {
      {"function preprocess_native_params() return { stable_min_support_ratio = 2 } end", true,
       "card_suit_section_missing", 1.0, false},
      {"function preprocess_native_params() return { stable_min_support_ratio = 0.3, "
       "card_suit_recognition = { right_width_factor = 9 } } end",
       true, "", 0.3, true},
      {"function preprocess_native_params() return nil end", false, "output_not_table", 0.4, false},
      {"function preprocess_native_params() error('x') end", false,
       "function_failed:preprocess_native_params", 0.4, false},
      {"", false, "function_missing:preprocess_native_params", 0.4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    auto engine = createPreprocessRulesEngine("");
    // Every script needs a main, since configure refuses one without it; only the function under
    // test varies.
    ASSERT_TRUE(engine->configure(mainReturning("{}") + c.function));
    const NativeParamsResult answer = engine->nativeParams();
    EXPECT_EQ(answer.ok, c.ok);
    EXPECT_EQ(answer.error, c.error);
    EXPECT_DOUBLE_EQ(answer.stable_min_support_ratio, c.ratio);
    EXPECT_EQ(answer.card_suit.valid, c.suitValid);
    if (c.suitValid) {
      // The script gives 9, which is reduced to the upper limit 3.0.
      EXPECT_EQ(answer.card_suit.right_width_factor, std::optional<double>(3.0));
    }
  }
}

// The words differ from those for the native parameters: nil has its own, missing_or_nil, while
// another value that is not a table gives output_not_list.
TEST(PreprocessRulesEngine, ColourRuleAnswers) {
  struct Case {
    const char* function;
    bool ok;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"function active_region_color_rules() return nil end", false, "missing_or_nil"},
      {"function active_region_color_rules() return 3 end", false, "output_not_list"},
      {"function active_region_color_rules() error('x') end", false,
       "function_failed:active_region_color_rules"},
      {"", false, "function_missing:active_region_color_rules"},
      {"function active_region_color_rules() return { evidence = { min_points = -3 } } end", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    auto engine = createPreprocessRulesEngine("");
    ASSERT_TRUE(engine->configure(mainReturning("{}") + c.function));
    const ActiveRegionColorRules answer = engine->activeRegionColorRules();
    EXPECT_EQ(answer.ok, c.ok);
    EXPECT_EQ(answer.error, c.error);
    EXPECT_TRUE(answer.keyword_direct.rules.empty());
    // A failed answer keeps the default of 1, while the last row gives -3, which is raised to 0;
    // the two results show a default and a clamp apart.
    EXPECT_EQ(answer.evidence.min_points, c.ok ? 0 : 1);
    // Stays true both for failed answers and for a script that does not mention it.
    EXPECT_TRUE(answer.evidence.include_defaults);
  }
}

// Counts its calls so that the test can see which answers came from the caches.
const char* kCountingScript = R"lua(
local native_calls, rule_calls = 0, 0
function main(input) return {} end
function preprocess_native_params(ctx)
  native_calls = native_calls + 1
  return { stable_min_support_ratio = native_calls / 10, card_suit_recognition = {} }
end
function active_region_color_rules(ctx)
  rule_calls = rule_calls + 1
  return { evidence = { min_points = rule_calls },
           keyword_direct = { matched_keywords = { ctx.game_name } } }
end
)lua";

// The counting script is installed as the built-in one because only built-in answers are cached.
// Each counter shows how often its function has run.
TEST(PreprocessRulesEngine, BuiltinAnswersAreCachedPerGame) {
  PreprocessRulesEngine engine("", kCountingScript);
  ASSERT_TRUE(setGame(engine, "", game("first")).loaded);
  // Asks the script once for each kind of answer, so the three frames below read rule count 1 and
  // ratio 1/10 from the caches.
  engine.refreshForGame();
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(engine.activeRegionColorRules().evidence.min_points, 1);
    EXPECT_DOUBLE_EQ(engine.nativeParams().stable_min_support_ratio, 0.1);
  }
  EXPECT_EQ(engine.activeRegionColorRules().keyword_direct.matched_keywords,
            std::vector<std::string>{"first"});

  // refreshForGame asks the script again, once.
  engine.refreshForGame();
  // The first read sees the second call; the repeated read must not cause a third.
  EXPECT_EQ(engine.activeRegionColorRules().evidence.min_points, 2);
  EXPECT_EQ(engine.activeRegionColorRules().evidence.min_points, 2);

  // A new game's parameters drop the caches; the next query fills them for that game.
  ASSERT_TRUE(engine.loadNativeParams(game("second")));
  const ActiveRegionColorRules next = engine.activeRegionColorRules();
  // No refreshForGame has run for this game, so the count of 3 comes from the query itself. Had
  // the old cache survived, the count would be 2 and the keyword still "first".
  EXPECT_EQ(next.evidence.min_points, 3);
  EXPECT_EQ(next.keyword_direct.matched_keywords, std::vector<std::string>{"second"});
  EXPECT_EQ(engine.activeRegionColorRules().evidence.min_points, 3);
}

// The same script as an override runs again on every query. Its counters live in the script's
// locals and last between calls, so each answer shows a higher number.
TEST(PreprocessRulesEngine, ReplacementAnswersAreNeverCached) {
  auto engine = createPreprocessRulesEngine("");
  ASSERT_TRUE(setGame(*engine, kCountingScript, game("g")).loaded);
  engine->refreshForGame();  // does not run the script for a replacement
  // A count of 1 also proves that refreshForGame did not call the script; otherwise this would be
  // 2.
  EXPECT_EQ(engine->activeRegionColorRules().evidence.min_points, 1);
  EXPECT_EQ(engine->activeRegionColorRules().evidence.min_points, 2);
  EXPECT_DOUBLE_EQ(engine->nativeParams().stable_min_support_ratio, 0.1);
  EXPECT_DOUBLE_EQ(engine->nativeParams().stable_min_support_ratio, 0.2);
}

TEST(PreprocessRulesEngine, FailedAnswersAreNotCached) {
  const char* flaky = R"lua(
local calls = 0
function main() return {} end
function active_region_color_rules()
  calls = calls + 1
  if calls == 1 then return nil end
  return { evidence = { min_points = calls } }
end
)lua";
  PreprocessRulesEngine engine("", flaky);
  ASSERT_TRUE(setGame(engine, "", game("g")).loaded);
  engine.refreshForGame();  // the first call fails and leaves the cache empty
  // The failed refresh was call 1, so this query makes call 2 and fills the cache; the next one
  // would see 3 if the good answer had not been kept.
  EXPECT_EQ(engine.activeRegionColorRules().evidence.min_points, 2);
  EXPECT_EQ(engine.activeRegionColorRules().evidence.min_points, 2);
}

// With no script loaded, every entry point returns lua_unavailable instead of running anything,
// and configure reports a broken built-in script with a word different from the one for a broken
// override.
TEST(PreprocessRulesEngine, UnloadableBuiltinScript) {
  PreprocessRulesEngine engine("", "this is not lua");
  EXPECT_FALSE(engine.isLoaded());
  std::string error;
  EXPECT_FALSE(engine.configure("", &error));
  EXPECT_EQ(error, "load_bytecode_failed");
  EXPECT_FALSE(engine.loadNativeParams(game("g"), &error));
  EXPECT_EQ(error, "lua_unavailable");
  // The stored parameters and all three query paths carry the same word, so a caller may check any
  // one of them.
  EXPECT_EQ(engine.loadedNativeParams().error, "lua_unavailable");
  EXPECT_EQ(engine.nativeParams().error, "lua_unavailable");
  EXPECT_EQ(engine.activeRegionColorRules().error, "lua_unavailable");
  EXPECT_EQ(engine.callPlanner(game("g").toLuaValue()).error, "lua_unavailable");

  // A rejected replacement cannot fall back either; a good one still loads.
  EXPECT_FALSE(engine.configure("function main(", &error));
  // The error names the refused override, even though the built-in script failed to load as well.
  EXPECT_EQ(error, "lua_compile_failed");
  EXPECT_FALSE(engine.isLoaded());
  EXPECT_TRUE(engine.configure(mainReturning("{}"), &error)) << error;
  // The engine is not lost after these failures: a valid override makes it usable again.
  EXPECT_TRUE(engine.isLoaded());
  EXPECT_TRUE(engine.loadNativeParams(game("g"), &error)) << error;
}

// Calls loadBuiltinScript directly, because its error is more exact than the general word
// configure gives when the built-in script does not load.
TEST(PreprocessRulesEngine, MissingBuiltinScript) {
  PreprocessRulesEngine engine("", "");
  EXPECT_FALSE(engine.isLoaded());
  std::string error;
  EXPECT_FALSE(engine.loadBuiltinScript(&error));
  EXPECT_EQ(error, "source_empty");
}

// callPlanner passes its input to main as it is and returns main's answer, without the reading of
// fields that loadNativeParams does.
TEST(PreprocessRulesEngine, CallPlannerRunsMain) {
  auto engine = createPreprocessRulesEngine("");
  ASSERT_TRUE(engine->configure("function main(input) return { echoed = input.frame_index } end"));
  LuaValue input = game("g").toLuaValue();
  // The planner input is the game context with further fields added, so a script finds both in one
  // table.
  input.setField("frame_index", LuaValue::fromInteger(42));
  const LuaCallResult result = engine->callPlanner(input);
  ASSERT_TRUE(result.ok) << result.error;
  // The number passes into Lua and back as an integer, so intValue can be read directly.
  EXPECT_EQ(member(result.value, "echoed").intValue, 42);
}

}  // namespace
}  // namespace prepro_test
