// The card-tracking bundle as the host runs it: the frame driver, the checkpoint and
// runtime halves and the card and geometry helpers. Modules that later work adds are
// replaced here by small stand-ins appended to the bundle.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/tracking_script_harness.h"
#include "tracking/business_engine.h"

namespace tallyrig::tracking {

using lua::LuaValue;

namespace {

using testing::card;
using testing::ScriptFrame;
using testing::TrackingScriptHarness;

// An area processor that puts every card into the dealer's play area, and a game logic
// that records what it saw in events and writes a little into both state halves.
constexpr const char* kStandInModules = R"lua(
area_processor = {}
function area_processor.process(input, state)
  if input.fail_area then error("area exploded") end
  return { dealer = { pts = input.recognized_pts, assignment_status = "ok" },
           dealer_hand = { pts = {} } }
end

game_logic = {}
function game_logic.process(input, area_results, state)
  local dealer = state.players.dealer
  local seq = dealer.current_seq
  seq[#seq + 1] = state.frame_counter
  local history = dealer.played_history
  history[#history + 1] = utils.extract_base_cards(area_results.dealer.pts)
  state.ocr_scan_index = state.ocr_scan_index + 1
  utils.track_event(state, "seen", { frame = state.frame_counter, seq_length = #seq,
                                     history_length = #history })
  utils.session_log(state, "probe")
  if state.frame_counter == 2 then state.needs_black_screen_check = true end
  local mode = rawget(_G, "logic_mode")
  if mode == "fail" then error("logic exploded") end
  if mode == "spin" then while true do end end
  return { played_cards = { dealer = history } }
end
)lua";

TrackingScriptHarness withStandIns(std::string extra = {}) {
  TrackingScriptHarness::Options options;
  options.extraSource = std::string(kStandInModules) + extra;
  return TrackingScriptHarness(std::move(options));
}

// Sorted so that a comparison does not depend on the order in which the script's table was
// exported. Expected lists must be in byte order too.
std::vector<std::string> keysOf(const LuaValue& object) {
  std::vector<std::string> keys;
  for (const auto& entry : object.objectValue) keys.push_back(entry.key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// In byte order, because it is compared with the result of keysOf; a new seat has to go in its
// sorted place.
const std::vector<std::string>& seats() {
  static const std::vector<std::string> names = {"dealer",   "left1",    "left2",  "next",
                                                 "opposite", "previous", "right1", "right2"};
  return names;
}

TEST(TrackingBundle, IsOneChunkOfModulesWithHeaderLines) {
  const std::string bundle(embeddedTrackingBundle());
  ASSERT_FALSE(bundle.empty());
  // Searching backwards from position 0 can only match at the very start, so this is a starts-with
  // test. The first header therefore has no blank lines before it, while the later ones are
  // searched for with theirs.
  EXPECT_EQ(bundle.rfind("-- ========== utils.lua ==========\n", 0), 0u);
  const size_t utils = bundle.find("-- ========== utils.lua ==========");
  const size_t state = bundle.find("\n\n-- ========== lua_state.lua ==========\n");
  const size_t main = bundle.find("\n\n-- ========== main.lua ==========\n");
  ASSERT_NE(state, std::string::npos);
  ASSERT_NE(main, std::string::npos);
  const size_t area = bundle.find("\n\n-- ========== area_processor.lua ==========\n");
  const size_t standard = bundle.find("\n\n-- ========== strategy_standard.lua ==========\n");
  const size_t logic = bundle.find("\n\n-- ========== game_logic.lua ==========\n");
  ASSERT_NE(area, std::string::npos);
  ASSERT_NE(standard, std::string::npos);
  ASSERT_NE(logic, std::string::npos);
  // A Lua chunk runs from top to bottom, so code that runs while the bundle loads can only use
  // modules placed before it. utils comes first for that reason, and main comes after the modules
  // checked here.
  EXPECT_LT(utils, state);
  EXPECT_LT(state, area);
  EXPECT_LT(area, standard);
  EXPECT_LT(standard, logic);
  EXPECT_LT(logic, main);
}

TEST(TrackingBundle, MissingModuleReturnsTheCheckpointUntouchedWithAnEmptyDisplay) {
  TrackingScriptHarness::Options options;
  // Runs after the bundle has defined its modules, so the assignment removes the real module
  // again.
  options.extraSource = "area_processor = nil";
  TrackingScriptHarness harness(std::move(options));
  auto first = harness.runFrame(ScriptFrame::withCards({card("R5", 0.4f, 0.55f)}));
  ASSERT_TRUE(first.call.ok) << first.call.error;
  EXPECT_EQ(first.failureStage(), "dependency_area_processor");
  EXPECT_TRUE(first.output.hasDisplay);
  EXPECT_TRUE(first.output.display.played_cards.empty());
  // The checkpoint is present but empty: no state was passed in, and the script stops before it
  // would fill in seats or a schema version.
  ASSERT_TRUE(first.output.hasState);
  EXPECT_TRUE(first.output.state.objectValue.empty());
  EXPECT_NE(std::find(harness.logLines().begin(), harness.logLines().end(),
                      "error: [LuaDiag] global 'area_processor' is nil or not a table"),
            harness.logLines().end());
  ASSERT_NE(first.raw("lua_perf"), nullptr);
  EXPECT_NE(first.raw("lua_perf")->find("totalLuaCpuMs"), nullptr);

  // Whatever state came in goes back out as it was, unknown keys included.
  harness.setCheckpoint(LuaValue::fromEntriesCopy({{"foreign", LuaValue::fromString("kept")}}));
  auto second = harness.runFrame({});
  // A frame that runs normally drops unknown keys, so the surviving key shows that the early exit
  // skips the checkpoint clean-up. A script that fails to load a module thus cannot damage the
  // stored state.
  EXPECT_EQ(second.output.state.toJson(), R"({"foreign":"kept"})");
}

TEST(TrackingBundle, MissingGameLogicIsReportedAfterTheAreaProcessor) {
  TrackingScriptHarness::Options options;
  // The bundle's own area_processor stays in place, so its check passes and the next one is the
  // one that fails.
  options.extraSource = "game_logic = nil";
  TrackingScriptHarness harness(std::move(options));
  EXPECT_EQ(harness.runFrame({}).failureStage(), "dependency_game_logic");
}

TEST(TrackingBundle, FirstFrameStartsAFreshSchema2CheckpointWithAllSeats) {
  auto harness = withStandIns();
  auto out = harness.runFrame(ScriptFrame::withCards({card("R5", 0.4f, 0.55f), card("B7", 0.45f, 0.55f)}));
  ASSERT_TRUE(out.call.ok) << out.call.error;
  EXPECT_EQ(out.failureStage(), std::nullopt);
  const LuaValue& state = out.output.state;
  EXPECT_EQ(state.find("schema_version")->intValue, 2);
  EXPECT_EQ(keysOf(*state.find("players")), seats());
  // The full set of keys a fresh seat exports, in sorted order. The comparison is exact, so it
  // fails both when a runtime field leaks out and when a new persistent field is not listed here.
  const std::vector<std::string> playerKeys = {
      "last_finalized_play",   "last_finalized_play_with_color", "played_history",
      "played_history_bounds", "played_history_is_single_line",  "played_history_timestamps"};
  for (const auto& seat : seats()) EXPECT_EQ(keysOf(*state.find("players")->find(seat)), playerKeys) << seat;
  EXPECT_EQ(state.find("players")->find("dealer")->find("played_history")->toJson(), R"([["5","7"]])");
  EXPECT_EQ(state.find("gong")->toJson(),
            R"({"consecutive_empty":0,"gong_active":false,"is_in_gong_state":false,"ocr_primed":false})");
  EXPECT_EQ(state.find("show_card")->toJson(), R"({"min_area_locked":false})");
  // Frame fields and the runtime half never leave the script.
  for (const char* key : {"frame_counter", "pending_logs", "pending_events", "_game_name", "_runtime_config",
                          "__checkpoint_players", "__runtime_meta", "needs_black_screen_check"}) {
    // The game logic read frame_counter from this same state during the frame, so its absence
    // shows that the export removes it, not that it was never set.
    EXPECT_EQ(state.find(key), nullptr) << key;
  }
  EXPECT_EQ(out.output.display.played_cards.at("dealer"), (std::vector<std::vector<std::string>>{{"5", "7"}}));
  const LuaValue* diagnostic = out.raw("diagnostic");
  ASSERT_NE(diagnostic, nullptr);
  // A new VM has no runtime half yet, so the first frame reports a reset and counts generation 1.
  EXPECT_EQ(diagnostic->find("reset_reason")->stringValue, "script_recompiled");
  EXPECT_EQ(diagnostic->find("perf_counters")->find("generation")->intValue, 1);
  EXPECT_TRUE(diagnostic->find("perf_counters")->find("recreated_this_frame")->boolValue);
  EXPECT_EQ(diagnostic->find("state_summary")->find("played_history_entries")->intValue, 1);
  EXPECT_TRUE(diagnostic->find("rule_state")->find("card_suit_enabled")->boolValue);
}

TEST(TrackingBundle, CheckpointHygieneDropsUnknownAndRuntimeKeys) {
  auto harness = withStandIns();
  // Mixes keys that must survive, such as ocr_scan_index and played_history, with an unknown key,
  // a runtime key, an unknown seat and a seat of the wrong type. Each one has its own expectation
  // below.
  harness.setCheckpoint(LuaValue::fromEntriesCopy({
      {"schema_version", LuaValue::fromInteger(1)},
      {"legacy_counter", LuaValue::fromInteger(9)},
      {"ocr_scan_index", LuaValue::fromInteger(4)},
      {"players",
       LuaValue::fromEntriesCopy({
           {"dealer", LuaValue::fromEntriesCopy({
                          {"played_history", LuaValue::fromArray({LuaValue::fromArray({LuaValue::fromString("A")})})},
                          {"current_seq", LuaValue::fromArray({LuaValue::fromInteger(40)})},
                          {"nickname", LuaValue::fromString("me")},
                      })},
           {"left9", LuaValue::fromEntries({})},
           {"opposite", LuaValue::fromString("not a table")},
       })},
  }));
  auto out = harness.runFrame(ScriptFrame::withCards({card("RK", 0.4f, 0.55f)}));
  ASSERT_TRUE(out.call.ok) << out.call.error;
  const LuaValue& state = out.output.state;
  EXPECT_EQ(state.find("schema_version")->intValue, 2);
  EXPECT_EQ(state.find("legacy_counter"), nullptr);
  EXPECT_EQ(state.find("ocr_scan_index")->intValue, 5);
  // left9 is gone, and seats the checkpoint did not mention have been filled in.
  EXPECT_EQ(keysOf(*state.find("players")), seats());
  const LuaValue* dealer = state.find("players")->find("dealer");
  EXPECT_EQ(dealer->find("current_seq"), nullptr);
  EXPECT_EQ(dealer->find("nickname"), nullptr);
  EXPECT_EQ(dealer->find("played_history")->toJson(), R"([["A"],["K"]])");
  // The text stored for this seat was replaced by a fresh player. An empty Lua table does not say
  // whether it is a list or a map, and here it is exported as {}.
  EXPECT_EQ(state.find("players")->find("opposite")->find("played_history")->toJson(), "{}");
  // The runtime half started fresh: the checkpoint's current_seq of 40 was not used.
  const LuaValue* event = &out.output.events.at(0);
  EXPECT_EQ(event->find("properties")->find("seq_length")->intValue, 1);
}

TEST(TrackingBundle, RuntimeHalfLivesInTheVmAcrossFrames) {
  auto harness = withStandIns();
  // Both lists grow by one per frame but travel differently: played_history goes out with the
  // checkpoint and comes back in, while current_seq stays in the VM.
  auto outcomes = harness.runFrames({{}, {}, {}});
  for (size_t i = 0; i < outcomes.size(); ++i) {
    ASSERT_TRUE(outcomes[i].call.ok) << outcomes[i].call.error;
    const LuaValue& properties = *outcomes[i].output.events.at(0).find("properties");
    EXPECT_EQ(properties.find("frame")->intValue, int64_t(i + 1));
    EXPECT_EQ(properties.find("seq_length")->intValue, int64_t(i + 1));
    EXPECT_EQ(properties.find("history_length")->intValue, int64_t(i + 1));
    // The sequence reached length i + 1 without being exported, so it can only have been kept
    // inside the VM.
    EXPECT_EQ(outcomes[i].output.state.find("players")->find("dealer")->find("current_seq"), nullptr);
  }
  const LuaValue* later = outcomes[1].raw("diagnostic");
  EXPECT_EQ(later->find("reset_reason"), nullptr);
  EXPECT_FALSE(later->find("perf_counters")->find("recreated_this_frame")->boolValue);
  EXPECT_EQ(later->find("perf_counters")->find("sequence_entries")->intValue, 2);
  EXPECT_TRUE(outcomes[1].output.needsBlackScreenCheck);
  EXPECT_FALSE(outcomes[2].output.needsBlackScreenCheck);
  EXPECT_EQ(outcomes[2].output.sessionLogs.at(0).toJson(), R"({"data":{},"type":"probe"})");
}

TEST(TrackingBundle, GameLogicFailureExportsThePartialCheckpointAndPendingQueues) {
  auto harness = withStandIns("logic_mode = 'fail'");
  harness.setCheckpoint(LuaValue::fromEntriesCopy({{"ocr_scan_index", LuaValue::fromInteger(10)}}));
  auto out = harness.runFrame(ScriptFrame::withCards({card("R9", 0.4f, 0.55f)}));
  // main catches the error, so the call itself succeeds and the failure is visible only through
  // the failure stage in the output.
  ASSERT_TRUE(out.call.ok) << out.call.error;
  EXPECT_EQ(out.failureStage(), "game_logic");
  EXPECT_TRUE(out.output.hasDisplay);
  EXPECT_TRUE(out.output.display.played_cards.empty());
  EXPECT_EQ(out.raw("needs_black_screen_check"), nullptr);
  EXPECT_EQ(out.output.state.find("ocr_scan_index")->intValue, 11);
  EXPECT_EQ(out.output.state.find("players")->find("dealer")->find("played_history")->toJson(), R"([["9"]])");
  EXPECT_EQ(out.output.events.size(), 1u);
  EXPECT_EQ(out.output.sessionLogs.size(), 1u);
  EXPECT_NE(out.raw("diagnostic"), nullptr);
  const auto& lines = harness.logLines();
  // Lua puts the source position in front of an error message, so the prefix and the message are
  // matched separately.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("error: [LuaDiag] game_logic.process CRASHED: ", 0) == 0 &&
           line.find("logic exploded") != std::string::npos;
  }));
}

// The VM's budget covers the whole call: once a module has spent it, main cannot
// finish either, so the call fails and the previous checkpoint stays with the host.
TEST(TrackingBundle, InstructionBudgetSpentInsideAModuleFailsTheWholeCall) {
  TrackingScriptHarness::Options options;
  options.extraSource = std::string(kStandInModules) + "logic_mode = 'spin'";
  options.instructionLimit = 200000;
  TrackingScriptHarness harness(std::move(options));
  const LuaValue kept = LuaValue::fromEntriesCopy({{"ocr_scan_index", LuaValue::fromInteger(3)}});
  harness.setCheckpoint(kept);
  auto out = harness.runFrame({});
  EXPECT_FALSE(out.call.ok);
  EXPECT_EQ(out.call.error, "main_failed");
  ASSERT_TRUE(harness.checkpoint().has_value());
  EXPECT_EQ(harness.checkpoint()->toJson(), kept.toJson());
}

TEST(TrackingBundle, AreaProcessorFailureStopsBeforeTheGameLogic) {
  auto harness = withStandIns();
  harness.setCheckpoint(LuaValue::fromEntriesCopy({{"screen_blocked", LuaValue::fromBool(true)}}));
  // The stand-in fails when the input carries this flag; the checkpoint rides along.
  auto input = LuaValue::fromEntriesCopy({{"fail_area", LuaValue::fromBool(true)}, {"state", *harness.checkpoint()}});
  lua::LuaCallResult call = harness.vm().call("main", input);
  ASSERT_TRUE(call.ok) << call.error;
  EXPECT_EQ(scriptModuleFailure(call.value), "area_processor");
  EXPECT_TRUE(call.value.find("state")->find("screen_blocked")->boolValue);
  EXPECT_EQ(call.value.find("events")->toJson(), "{}");
}

TEST(TrackingBundle, NumericKeysOfTheCheckpointComeBackAsText) {
  auto harness = withStandIns(R"lua(
local base_process = game_logic.process
function game_logic.process(input, area_results, state)
  if state.frame_counter == 1 then
    state.pending_danzi = { [1] = "a", [3] = "b" }
  else
    local key_types = {}
    for k in pairs(state.pending_danzi) do key_types[#key_types + 1] = type(k) end
    utils.track_event(state, "keys", { types = key_types, one = state.pending_danzi["1"],
                                       by_number = state.pending_danzi[1] == nil })
  end
  return base_process(input, area_results, state)
end
)lua");
  harness.runFrame({});
  ASSERT_TRUE(harness.checkpoint().has_value());
  // With no entry at 2 the table is not a plain list, so it is exported as an object, whose keys
  // can only be text.
  EXPECT_EQ(harness.checkpoint()->find("pending_danzi")->toJson(), R"({"1":"a","3":"b"})");
  auto second = harness.runFrame({});
  const LuaValue& properties = *second.output.events.at(0).find("properties");
  EXPECT_EQ(properties.find("types")->toJson(), R"(["string","string"])");
  EXPECT_EQ(properties.find("one")->stringValue, "a");
  // True means that looking up the number 1 found nothing. Script code reading such a map from a
  // restored checkpoint has to use "1", although it may have written 1 in the frame before.
  EXPECT_TRUE(properties.find("by_number")->boolValue);
}

TEST(TrackingBundle, PlayerViewRoutesKeysAndWholeSeatAssignmentsSplit) {
  // Assigning a whole seat splits the table by key: played_history goes to the checkpoint half,
  // current_seq to the runtime half, and stray to neither.
  auto harness = withStandIns(R"lua(
function game_logic.process(input, area_results, state)
  local players = state.players
  local count = 0
  for _ in pairs(players) do count = count + 1 end
  players.next = { played_history = { { "Q" } }, current_seq = { 1, 2, 3 }, stray = true }
  local view = players.next
  utils.track_event(state, "view", { pairs_count = count, seq = #view.current_seq,
                                     same_view = players.next == view, stray = view.stray == nil,
                                     missing = players[nil] == nil })
  view.last_single_rank = "Q"
  view.last_finalized_single_base_card = "Q"
  return {}
end
)lua");
  auto out = harness.runFrame({});
  ASSERT_TRUE(out.call.ok) << out.call.error;
  // pairs over players yields nothing, so script code must go through seats by name. Looking up a
  // seat twice gives the same view, an unknown field reads as nil, hence stray is true, and a nil
  // seat reads as nil without an error.
  EXPECT_EQ(out.output.events.at(0).find("properties")->toJson(),
            R"({"missing":true,"pairs_count":0,"same_view":true,"seq":3,"stray":true})");
  const LuaValue* next = out.output.state.find("players")->find("next");
  EXPECT_EQ(next->find("played_history")->toJson(), R"([["Q"]])");
  EXPECT_EQ(next->find("last_finalized_single_base_card")->stringValue, "Q");
  // last_single_rank was written through the same view as last_finalized_single_base_card, yet
  // only the latter is exported. The key decides which half a write lands in, not the way it was
  // written.
  for (const char* key : {"current_seq", "stray", "last_single_rank"}) EXPECT_EQ(next->find(key), nullptr) << key;
}

TEST(TrackingBundle, NativeOcrStandInRecordsEveryCall) {
  auto harness = withStandIns(R"lua(
function game_logic.process(input, area_results, state)
  local found = native.perform_ocr({ "亮牌" }, { x = 0.1, y = 0.2, w = 0.3, h = 0.1 })
  utils.track_event(state, "ocr", { found = found })
  return {}
end
)lua");
  // Answers true only for the exact keyword list, so a true result in the event also shows that
  // the keywords arrived in C++ unchanged.
  harness.answerOcr([](const std::vector<std::string>& keywords, const LuaValue&) {
    return keywords.size() == 1 && keywords[0] == "亮牌";
  });
  auto outcomes = harness.runFrames({{}, {}});
  ASSERT_EQ(harness.ocrCalls().size(), 2u);
  // Frames count from 1, so the second call belongs to frame 2. The same request in a later frame
  // is passed on again, not answered from an earlier result.
  EXPECT_EQ(harness.ocrCalls()[1].frame, 2);
  EXPECT_EQ(harness.ocrCalls()[0].keywords, std::vector<std::string>{"亮牌"});
  EXPECT_EQ(harness.ocrCalls()[0].region.toJson(), R"({"h":0.1,"w":0.3,"x":0.1,"y":0.2})");
  EXPECT_TRUE(outcomes[0].output.events.at(0).find("properties")->find("found")->boolValue);
}

TEST(TrackingBundle, DaDaAGameIsRecognisedWithSpacesAndLetterCase) {
  auto harness = withStandIns(R"lua(
function game_logic.process(input, area_results, state)
  utils.track_event(state, "flag", { da_da_a = state._is_da_da_a })
  return {}
end
)lua");
  struct Case {
    const char* name;
    bool daDaA;
  };
  // Spaces, letter case and surrounding text do not matter, but the letter itself does. All names
  // run in one VM, so the last case also shows that the flag is worked out anew for each call and
  // does not stay true.
  for (const Case& c :
       {Case{"打大A", true}, Case{"打 大 a", true}, Case{"欢乐打大A升级", true}, Case{"打大B", false}}) {
    // Carries neither state nor cards, which main accepts as an ordinary first frame.
    auto input = LuaValue::fromEntriesCopy({{"game_name", LuaValue::fromString(c.name)}});
    lua::LuaCallResult call = harness.vm().call("main", input);
    ASSERT_TRUE(call.ok) << call.error;
    const LuaValue& event = call.value.find("events")->arrayValue.at(0);
    EXPECT_EQ(event.find("properties")->find("da_da_a")->boolValue, c.daDaA) << c.name;
  }
}

TEST(TrackingBundle, NonTableInputIsRefusedWithAWellFormedOutput) {
  TrackingScriptHarness harness;
  // Calls main directly, since the harness's frames are always tables. The refusal is reported
  // inside a successful call, so the host can read it like any other output; with no state to hand
  // back, an empty one is returned.
  lua::LuaCallResult call = harness.vm().call("main", LuaValue::fromString("frame"));
  ASSERT_TRUE(call.ok) << call.error;
  EXPECT_EQ(scriptModuleFailure(call.value), "input_validation");
  EXPECT_EQ(call.value.find("state")->toJson(), "{}");
}

}  // namespace
}  // namespace tallyrig::tracking
