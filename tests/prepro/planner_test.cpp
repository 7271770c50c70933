// The preprocessing planner: its input document, the reading of the script's
// answer and the "dropped" plan of every failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "prepro/preprocess_planner.h"
#include "prepro/preprocess_rules_engine.h"
#include "prepro_test_support.h"

namespace prepro_test {
namespace {

using tallyrig::ActiveRegion;
using tallyrig::prepro::buildPlannerInput;
using tallyrig::prepro::createPreprocessRulesEngine;
using tallyrig::prepro::PlannerFrame;
using tallyrig::prepro::PreprocessGameContext;
using tallyrig::prepro::PreprocessPlan;
using tallyrig::prepro::PreprocessRulesEngine;
using tallyrig::prepro::readPreprocessPlan;
using tallyrig::prepro::runPreprocessPlanner;

// Fills in a region with fixed values for what the cases do not vary. The track id is derived from
// the region id, so a mix-up of the two would be noticed. The ratio 0.75 has an exact binary form
// and so compares equal after any float or double conversion.
ActiveRegion makeRegion(const std::string& id, int x, int y, int w, int h, int points) {
  ActiveRegion region;
  region.regionId = id;
  region.trackId = "track-" + id;
  region.x = x;
  region.y = y;
  region.w = w;
  region.h = h;
  region.supportRatio = 0.75;
  region.stableFrameCount = 3;
  region.recordState = "active";
  region.samplePointCount = points;
  region.sourceProbe = "normal_active_region";
  return region;
}

// Keeps the order of the members, so comparing the result with a vector checks order as well as
// presence.
std::vector<std::string> keysOf(const LuaValue& value) {
  std::vector<std::string> keys;
  for (const auto& entry : value.objectValue) keys.push_back(entry.key);
  return keys;
}

// A failed plan consists of the defaults plus the reason. The sample threshold is the general 304,
// not the value of the game that happens to be set.
void expectFailurePlan(const PreprocessPlan& plan, const std::string& reason) {
  EXPECT_FALSE(plan.ok);
  EXPECT_EQ(plan.reason, reason);
  EXPECT_EQ(plan.plan_type, "dropped");
  EXPECT_EQ(plan.preprocess_fps, 15);
  EXPECT_EQ(plan.target_size, 0);
  EXPECT_EQ(plan.min_region_sample_points, 304);
  EXPECT_DOUBLE_EQ(plan.max_roi_upscale, 2.0);
  EXPECT_TRUE(plan.overlay_split_enabled);
}

TEST(PreprocessPlanner, InputMembersInTheirFixedOrder) {
  PreprocessGameContext context;
  context.game_name = "掼蛋";
  context.game_mode = "经典";
  context.player_count = 4;
  context.deck_count = 2;
  // The first region has small, distinct numbers to follow each member; the second is there for
  // its area.
  const std::vector<ActiveRegion> regions = {makeRegion("a", 10, 20, 200, 50, 310),
                                             makeRegion("b", 0, 0, 70000, 70000, 5)};
  // The frame values are positional: width, height, frame index, timestamp in milliseconds and the
  // busy flag.
  const LuaValue input = buildPlannerInput(context, PlannerFrame{1920, 1080, 77, 123456789, true}, regions);

  // The expected list has to match entry by entry, so adding, dropping or moving an input member
  // requires a change here.
  EXPECT_EQ(keysOf(input),
            (std::vector<std::string>{"game_name", "game_mode", "player_count", "deck_count",
                                      "strategy_id", "strategy_version", "frame_width", "frame_height",
                                      "frame_index", "timestamp_ms", "region_count", "sum_region_area",
                                      "max_region_area", "inference_busy", "regions"}));
  EXPECT_EQ(member(input, "game_name").stringValue, "掼蛋");
  EXPECT_EQ(member(input, "deck_count").intValue, 2);
  // Just the kind is pinned down, so the text of the strategy id may change without breaking this
  // test.
  EXPECT_EQ(member(input, "strategy_id").kind, LuaValue::Kind::String);
  EXPECT_EQ(member(input, "frame_width").intValue, 1920);
  EXPECT_EQ(member(input, "frame_height").intValue, 1080);
  EXPECT_EQ(member(input, "frame_index").intValue, 77);
  EXPECT_EQ(member(input, "timestamp_ms").intValue, 123456789);
  EXPECT_EQ(member(input, "region_count").intValue, 2);
  // 70000 x 70000 does not fit 32 bits.
  EXPECT_EQ(member(input, "sum_region_area").intValue, 10000 + 4'900'000'000LL);
  // The largest single area, not the sum: the second region's 4,900,000,000 without the first
  // one's 200 x 50 = 10,000.
  EXPECT_EQ(member(input, "max_region_area").intValue, 4'900'000'000LL);
  EXPECT_TRUE(member(input, "inference_busy").boolValue);

  const LuaValue& list = member(input, "regions");
  ASSERT_EQ(list.kind, LuaValue::Kind::Array);
  ASSERT_EQ(list.arrayValue.size(), 2u);
  const LuaValue& first = list.arrayValue[0];
  // sourceProbe is set by makeRegion but has no counterpart here: it is not passed on to the
  // script.
  EXPECT_EQ(keysOf(first), (std::vector<std::string>{"region_id", "track_id", "x", "y", "w", "h", "area",
                                                     "sample_point_count", "support_ratio",
                                                     "stable_frame_count", "record_state"}));
  EXPECT_EQ(member(first, "region_id").stringValue, "a");
  EXPECT_EQ(member(first, "track_id").stringValue, "track-a");
  EXPECT_EQ(member(first, "x").intValue, 10);
  EXPECT_EQ(member(first, "y").intValue, 20);
  EXPECT_EQ(member(first, "w").intValue, 200);
  EXPECT_EQ(member(first, "h").intValue, 50);
  EXPECT_EQ(member(first, "area").intValue, 10000);
  EXPECT_EQ(member(first, "sample_point_count").intValue, 310);
  // The ratio travels as a floating-point number while counts and coordinates travel as integers,
  // so a script sees the fraction unchanged.
  EXPECT_EQ(member(first, "support_ratio").kind, LuaValue::Kind::Number);
  EXPECT_DOUBLE_EQ(member(first, "support_ratio").numberValue, 0.75);
  EXPECT_EQ(member(first, "stable_frame_count").intValue, 3);
  EXPECT_EQ(member(first, "record_state").stringValue, "active");
  EXPECT_EQ(member(list.arrayValue[1], "region_id").stringValue, "b");
}

TEST(PreprocessPlanner, InputWithoutRegions) {
  const LuaValue input = buildPlannerInput(PreprocessGameContext{}, PlannerFrame{640, 480, 1, 2, false}, {});
  EXPECT_EQ(member(input, "region_count").intValue, 0);
  EXPECT_EQ(member(input, "sum_region_area").intValue, 0);
  EXPECT_EQ(member(input, "max_region_area").intValue, 0);
  EXPECT_FALSE(member(input, "inference_busy").boolValue);
  // The regions member is there even with nothing in it. The built-in script distinguishes an
  // empty list from a missing one, for which it would go by region_count.
  EXPECT_EQ(member(input, "regions").kind, LuaValue::Kind::Array);
  EXPECT_TRUE(member(input, "regions").arrayValue.empty());
  EXPECT_EQ(member(input, "game_name").stringValue, "");
  // A default context stands for four players.
  EXPECT_EQ(member(input, "player_count").intValue, 4);
}

// Answers with the sorted "key:type" list of its input, so the test sees what arrived.
const char* kEchoScript = R"lua(
function main(input)
  local keys = {}
  for key, value in pairs(input) do keys[#keys + 1] = key .. ":" .. type(value) end
  table.sort(keys)
  local region_keys = {}
  if type(input.regions) == "table" and type(input.regions[1]) == "table" then
    for key, value in pairs(input.regions[1]) do region_keys[#region_keys + 1] = key .. ":" .. type(value) end
    table.sort(region_keys)
  end
  return { plan_type = "echo", keys = keys, region_keys = region_keys }
end
)lua";

// Crosses the border into Lua for real: the names and types the script sees are compared with
// those of the C++ input, so a member lost or changed in conversion shows up.
TEST(PreprocessPlanner, ScriptReceivesEveryInputMember) {
  auto engine = createPreprocessRulesEngine("");
  ASSERT_TRUE(engine->configure(kEchoScript));
  const LuaValue input = buildPlannerInput(engine->gameContext(), PlannerFrame{1920, 1080, 5, 9, false},
                                           {makeRegion("a", 1, 2, 3, 4, 5)});
  const LuaCallResult result = engine->callPlanner(input);
  ASSERT_TRUE(result.ok) << result.error;
  // The expectation is derived from the input itself, so new members are covered without a change
  // here. Lua's type() does not separate integers from floats and calls arrays tables, hence the
  // mapping below.
  std::vector<std::string> expected;
  for (const auto& entry : input.objectValue) {
    const LuaValue::Kind kind = entry.value.kind;
    const char* type = kind == LuaValue::Kind::String   ? "string"
                       : kind == LuaValue::Kind::Bool   ? "boolean"
                       : kind == LuaValue::Kind::Array  ? "table"
                                                        : "number";
    expected.push_back(entry.key + ":" + type);
  }
  // The VM adds the reason its state was built to the first call's input.
  expected.push_back("runtime_reset_reason:string");
  // The script walks its tables with pairs, which promises no order, so both sides are sorted
  // before they are compared.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(stringList(member(result.value, "keys")), expected);
  EXPECT_EQ(stringList(member(result.value, "region_keys")),
            (std::vector<std::string>{"area:number", "h:number", "record_state:string",
                                      "region_id:string", "sample_point_count:number",
                                      "stable_frame_count:number", "support_ratio:number",
                                      "track_id:string", "w:number", "x:number", "y:number"}));
}

// One answer of a script together with the check for the plan read from it. Storing the check as a
// function lets each row look at the fields it is about.
struct AnswerCase {
  const char* what;
  std::vector<LuaValue::Entry> answer;
  std::function<void(const PreprocessPlan&)> check;
};

// Wraps the members as a successful call, so the reader can be tested without running a script.
LuaCallResult okResult(std::vector<LuaValue::Entry> members) {
  LuaCallResult result;
  result.ok = true;
  result.value = LuaValue::fromEntries(std::move(members));
  return result;
}

LuaValue integer(int64_t value) { return LuaValue::fromInteger(value); }
LuaValue number(double value) { return LuaValue::fromNumber(value); }
LuaValue text(const char* value) { return LuaValue::fromString(value); }

TEST(PreprocessPlanner, ReadsTheAnswerWithItsDefaults) {
  using P = const PreprocessPlan&;
  std::vector<AnswerCase> cases;
  // Defaults apply member by member: an empty table is a successful call, yet its plan type is
  // still dropped. Such a plan differs from a failure by ok and the empty reason.
  cases.push_back({"empty answer", {}, [](P p) {
                     EXPECT_EQ(p.plan_type, "dropped");
                     EXPECT_EQ(p.preprocess_fps, 15);
                     EXPECT_EQ(p.target_size, 0);
                     EXPECT_EQ(p.min_region_sample_points, 304);
                     EXPECT_DOUBLE_EQ(p.max_roi_upscale, 2.0);
                     EXPECT_TRUE(p.overlay_split_enabled);
                   }});
  cases.push_back({"full answer",
                   {{"plan_type", text("packed")},
                    {"preprocess_fps", integer(30)},
                    {"target_size", integer(640)},
                    {"min_region_sample_points", integer(90)},
                    {"max_roi_upscale", number(1.5)},
                    {"overlay_split", object({{"enabled", LuaValue::fromBool(false)}})}},
                   [](P p) {
                     EXPECT_EQ(p.plan_type, "packed");
                     EXPECT_EQ(p.preprocess_fps, 30);
                     EXPECT_EQ(p.target_size, 640);
                     EXPECT_EQ(p.min_region_sample_points, 90);
                     EXPECT_DOUBLE_EQ(p.max_roi_upscale, 1.5);
                     EXPECT_FALSE(p.overlay_split_enabled);
                   }});
  cases.push_back({"plan type not a string", {{"plan_type", integer(5)}},
                   [](P p) { EXPECT_EQ(p.plan_type, "dropped"); }});
  // The reader does not check the name against known plan types; whoever consumes the plan has to
  // cope with an unknown one.
  cases.push_back({"unknown plan type kept", {{"plan_type", text("sideways")}},
                   [](P p) { EXPECT_EQ(p.plan_type, "sideways"); }});
  // Zero and negative rates are replaced by the default 15 and not clamped to the nearest allowed
  // value. A fractional rate is truncated, 7.9 to 7.
  cases.push_back({"fps 0", {{"preprocess_fps", integer(0)}}, [](P p) { EXPECT_EQ(p.preprocess_fps, 15); }});
  cases.push_back({"fps -3", {{"preprocess_fps", integer(-3)}}, [](P p) { EXPECT_EQ(p.preprocess_fps, 15); }});
  cases.push_back({"fps 7.9", {{"preprocess_fps", number(7.9)}}, [](P p) { EXPECT_EQ(p.preprocess_fps, 7); }});
  cases.push_back({"fps as text", {{"preprocess_fps", text("30")}}, [](P p) { EXPECT_EQ(p.preprocess_fps, 15); }});
  // An oversized integer is cut to its low 32 bits: 2^32 + 20 leaves 20. The colour rule reader
  // differs here and treats a value outside int32 as missing.
  cases.push_back({"fps low 32 bits", {{"preprocess_fps", integer((int64_t{1} << 32) + 20)}},
                   [](P p) { EXPECT_EQ(p.preprocess_fps, 20); }});
  // An unsupported size turns into 0 and is not rounded to a neighbour: 480 lies between the
  // accepted 320 and 640 and gives 0.
  cases.push_back({"target 480", {{"target_size", integer(480)}}, [](P p) { EXPECT_EQ(p.target_size, 0); }});
  cases.push_back({"target 320", {{"target_size", integer(320)}}, [](P p) { EXPECT_EQ(p.target_size, 320); }});
  cases.push_back({"target as text", {{"target_size", text("640")}}, [](P p) { EXPECT_EQ(p.target_size, 0); }});
  // Out of range and wrong kind part ways here: -7 is raised to 0, while text brings back the
  // default 304. An explicit 0 is kept and not mistaken for a missing value.
  cases.push_back({"min points -7", {{"min_region_sample_points", integer(-7)}},
                   [](P p) { EXPECT_EQ(p.min_region_sample_points, 0); }});
  cases.push_back({"min points as text", {{"min_region_sample_points", text("20")}},
                   [](P p) { EXPECT_EQ(p.min_region_sample_points, 304); }});
  cases.push_back({"min points 0", {{"min_region_sample_points", integer(0)}},
                   [](P p) { EXPECT_EQ(p.min_region_sample_points, 0); }});
  // A whole number from Lua arrives as an integer value and has to be accepted for this
  // floating-point field too.
  cases.push_back({"upscale integer", {{"max_roi_upscale", integer(3)}},
                   [](P p) { EXPECT_DOUBLE_EQ(p.max_roi_upscale, 3.0); }});
  // The value has to be finite but is otherwise taken as it is, even when negative. NaN and
  // infinity give the default 2.0.
  cases.push_back({"upscale not clamped", {{"max_roi_upscale", number(-1.25)}},
                   [](P p) { EXPECT_DOUBLE_EQ(p.max_roi_upscale, -1.25); }});
  cases.push_back({"upscale NaN", {{"max_roi_upscale", number(std::nan(""))}},
                   [](P p) { EXPECT_DOUBLE_EQ(p.max_roi_upscale, 2.0); }});
  cases.push_back({"upscale infinite", {{"max_roi_upscale", number(std::numeric_limits<double>::infinity())}},
                   [](P p) { EXPECT_DOUBLE_EQ(p.max_roi_upscale, 2.0); }});
  // Splitting stays on unless overlay_split is an object whose enabled member is the bool false. A
  // missing flag, a text flag or a plain false in place of the object all leave it on.
  cases.push_back({"split without enabled", {{"overlay_split", object({})}},
                   [](P p) { EXPECT_TRUE(p.overlay_split_enabled); }});
  cases.push_back({"split enabled not a bool", {{"overlay_split", object({{"enabled", text("no")}})}},
                   [](P p) { EXPECT_TRUE(p.overlay_split_enabled); }});
  cases.push_back({"split not an object", {{"overlay_split", LuaValue::fromBool(false)}},
                   [](P p) { EXPECT_TRUE(p.overlay_split_enabled); }});
  // The rows are taken by non-const reference because each answer is moved out of its row; a row
  // can be read once.
  for (AnswerCase& c : cases) {
    SCOPED_TRACE(c.what);
    const PreprocessPlan plan = readPreprocessPlan(okResult(std::move(c.answer)));
    EXPECT_TRUE(plan.ok);
    EXPECT_EQ(plan.reason, "");
    c.check(plan);
  }
}

TEST(PreprocessPlanner, FailedCallsGiveTheDroppedPlan) {
  struct Case {
    const char* error;
    const char* reason;
  };
  // The call's error becomes the reason word for word. An empty error is replaced by
  // droppedDecision, so a failed plan has a reason in each of these cases.
  for (const Case& c : {Case{"main_failed", "main_failed"}, Case{"output_not_table", "output_not_table"},
                        Case{"disabled_by_failure", "disabled_by_failure"}, Case{"", "droppedDecision"}}) {
    SCOPED_TRACE(c.reason);
    LuaCallResult result;
    result.error = c.error;
    // The failure plan ignores whatever value came back.
    result.value = LuaValue::fromEntries({{"plan_type", text("packed")}});
    expectFailurePlan(readPreprocessPlan(result), c.reason);
  }
}

TEST(PreprocessPlanner, BuiltinScriptPlans) {
  // runPreprocessPlanner has no parameter for the game, so the context must be given to the engine
  // first. The threshold 90 in the plans below shows that main received it.
  auto engine = createPreprocessRulesEngine("");
  PreprocessGameContext context;
  context.game_name = "中至";
  ASSERT_TRUE(engine->configure(""));
  ASSERT_TRUE(engine->loadNativeParams(context));

  // After the engine come width, height, frame index, timestamp, regions and the busy flag. No
  // regions are passed here.
  const PreprocessPlan idle = runPreprocessPlanner(*engine, 1920, 1080, 1, 1000, {}, false);
  EXPECT_TRUE(idle.ok);
  EXPECT_EQ(idle.plan_type, "no_active");
  // The script leaves both sizes out of a no_active plan, so the reader's defaults fill them in: 0
  // for the target and 2.0 for the upscale.
  EXPECT_EQ(idle.target_size, 0);
  EXPECT_EQ(idle.min_region_sample_points, 90);
  EXPECT_DOUBLE_EQ(idle.max_roi_upscale, 2.0);

  // The region covers 300 x 300 = 90,000 pixels, far above 400, yet its 89 points miss the
  // threshold of 90. A sample count, when present, decides and the area is not consulted.
  const PreprocessPlan tooSmall =
      runPreprocessPlanner(*engine, 1920, 1080, 2, 1066, {makeRegion("a", 0, 0, 300, 300, 89)}, false);
  EXPECT_EQ(tooSmall.plan_type, "no_active");

  // The reverse case: 5 x 5 = 25 pixels would be too small, but the 90 points of region b pass.
  // Region a fails with 10 and does not hold the plan back.
  const PreprocessPlan packed = runPreprocessPlanner(
      *engine, 1920, 1080, 3, 1133, {makeRegion("a", 0, 0, 5, 5, 10), makeRegion("b", 0, 0, 5, 5, 90)}, false);
  EXPECT_TRUE(packed.ok);
  EXPECT_EQ(packed.plan_type, "packed");
  EXPECT_EQ(packed.preprocess_fps, 15);
  EXPECT_EQ(packed.target_size, 320);
  EXPECT_EQ(packed.min_region_sample_points, 90);
  EXPECT_DOUBLE_EQ(packed.max_roi_upscale, 2.0);
  EXPECT_TRUE(packed.overlay_split_enabled);
}

TEST(PreprocessPlanner, ScriptFailuresAreDroppedPlans) {
  auto engine = createPreprocessRulesEngine("");
  // The script raises an error just for frame indexes above 0 and returns an empty table
  // otherwise. The frame run here has index 1, so it fails.
  ASSERT_TRUE(engine->configure("function main(input) if input.frame_index > 0 then error('x') end return {} end"));
  expectFailurePlan(runPreprocessPlanner(*engine, 100, 100, 1, 0, {}, false), "main_failed");

  // Here main runs to its end but returns a number. That is reported under its own reason, so a
  // broken script can be told from one with a wrong result.
  ASSERT_TRUE(engine->configure("function main(input) if input.frame_index > 0 then return 7 end return {} end"));
  expectFailurePlan(runPreprocessPlanner(*engine, 100, 100, 1, 0, {}, false), "output_not_table");
}

TEST(PreprocessPlanner, TenFailuresDisableTheScriptUntilTheNextSetGame) {
  auto engine = createPreprocessRulesEngine("");
  // Fails on each frame used below, as the indexes start at 1.
  const std::string failing = "function main(input) if input.frame_index > 0 then error('x') end return {} end";
  ASSERT_TRUE(engine->configure(failing));
  // The tenth failure is still reported as main_failed. The limit takes effect with the call after
  // it.
  for (int frame = 1; frame <= 10; ++frame) {
    expectFailurePlan(runPreprocessPlanner(*engine, 100, 100, frame, 0, {}, false), "main_failed");
  }
  // From here on the reason is disabled_by_failure and no longer the script's own error, though
  // the script text has not changed.
  expectFailurePlan(runPreprocessPlanner(*engine, 100, 100, 11, 0, {}, false), "disabled_by_failure");

  // A set-game builds a new VM.
  ASSERT_TRUE(engine->configure(failing));
  // The same failing text gets a fresh start: its first error is reported as main_failed again, so
  // the failure count does not outlive configure.
  expectFailurePlan(runPreprocessPlanner(*engine, 100, 100, 12, 0, {}, false), "main_failed");
  // An empty script text selects the built-in script, and the engine that was disabled before
  // delivers good plans again.
  ASSERT_TRUE(engine->configure(""));
  EXPECT_TRUE(runPreprocessPlanner(*engine, 100, 100, 13, 0, {}, false).ok);
}

TEST(PreprocessPlanner, NoScriptLoaded) {
  // The engine is constructed directly, with a second argument that does not compile as Lua, and
  // configure is not called. There is no main to run, so the planner reports lua_unavailable and
  // still returns a complete dropped plan.
  PreprocessRulesEngine engine("", "not lua at all");
  expectFailurePlan(runPreprocessPlanner(engine, 100, 100, 1, 0, {}, false), "lua_unavailable");
}

}  // namespace
}  // namespace prepro_test
