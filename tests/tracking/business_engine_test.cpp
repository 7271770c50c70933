/*
 * Drives a BusinessEngine through configure and step and checks what each step reports back. Most
 * tests hand configure a short Lua script as replacement text; such a script can return parts of
 * its input as event properties, which seenBy reads from the step result. Failed steps share one
 * set of rules, kept in expectFailedStep, and each caller then checks which display was shown.
 * Step numbers restart at 1 with a configure, and scripts that branch on frame_counter depend on
 * that, so the number and order of steps in a test matter.
 */
#include "tracking/business_engine.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/tracking_script_harness.h"

namespace tallyrig::tracking {
namespace {

using testing::card;

// Succeeds with a display and a checkpoint except on frame 2, and reports what it saw.
constexpr const char* kFailsOnFrameTwo = R"lua(
function main(input)
  local seen_key_type = nil
  if input.state and input.state.seen then seen_key_type = type(next(input.state.seen)) end
  local events = { { name = "input", properties = {
    frame = input.frame_counter, reset = input.runtime_reset_reason, has_state = input.state ~= nil,
    count = input.state and input.state.count, seen_key_type = seen_key_type,
    votes = input.runtime_config.confirmation.min_confirm_votes, areas = input.areas } } }
  if input.frame_counter == 2 then error("frame two fails") end
  return { display = { played_cards = { dealer = { { "A" } } } },
           state = { count = input.frame_counter, seen = { [1] = "a", [3] = "b" } },
           events = events, session_logs = { { type = "t" } }, needs_black_screen_check = true }
end
)lua";

// The clock value is the same for each request, so no time passes between the steps of a test;
// what changes from step to step is the cards and the engine's own counter.
BusinessFrameRequest requestWith(std::vector<postprocess::CardDetection> cards) {
  BusinessFrameRequest request;
  request.detections = std::move(cards);
  request.areas = testing::defaultTableAreas();
  request.imageWidth = 1280;
  request.imageHeight = 720;
  request.monotonicNowMs = 1000;
  request.ocrAvailable = true;
  return request;
}

BusinessFrameRequest emptyRequest() { return requestWith({}); }

std::unique_ptr<BusinessEngine> makeEngine(BusinessEngineConfig config = {}) {
  return createBusinessEngine(std::move(config));
}

// Needs a step whose script returned an event: at(0) throws on an empty list, which is what a
// failed step has. The reference points into the result, so a temporary step result may be read
// only within the same full expression.
const lua::LuaValue& seenBy(const BusinessStepResult& result) { return *result.events.at(0).find("properties"); }

// Holds for a failure of any kind covered here: no script, a script error, a bad return value or a
// failed module. An empty state here does not mean the checkpoint is gone; that shows in the input
// of the next step.
void expectFailedStep(const BusinessStepResult& result) {
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.events.empty());
  EXPECT_TRUE(result.sessionLogs.empty());
  EXPECT_FALSE(result.hasState);
  EXPECT_EQ(result.state.kind, lua::LuaValue::Kind::Nil);
  EXPECT_FALSE(result.needsBlackScreenCheck);
  // On two flags, not-equal means exactly one is set: the display is either built from this
  // frame's cards or repeated from the last good step, not both and not neither.
  EXPECT_NE(result.usedFallbackDisplay, result.reusedLastGoodDisplay);
}

// The two setters come first to show that they are accepted with no script configured. The step is
// still counted, and the fallback display is built from the frame's detections, with RQ shown as
// Q.
TEST(BusinessEngine, StepBeforeConfigureAnswersScriptUnavailableWithTheFallback) {
  auto engine = makeEngine();
  engine->updateConfirmation(ConfirmationSettings{});
  engine->setAreaNameMap(nullptr);
  const auto result = engine->step(requestWith({card("RQ", 0.1f, 0.1f)}));
  expectFailedStep(result);
  EXPECT_EQ(result.error, "windows_lua_script_unavailable");
  EXPECT_EQ(result.errorCode, "windows_lua_script_unavailable");
  EXPECT_EQ(result.stepNumber, 1);
  EXPECT_TRUE(result.usedFallbackDisplay);
  EXPECT_EQ(result.display.available_card_labels_override, std::vector<std::string>{"Q"});
}

TEST(BusinessEngine, EmbeddedBundleRuns) {
  auto engine = makeEngine();
  std::string error = "stale";
  // Empty replacement text selects the embedded bundle and counts as success. The error string
  // starts as "stale" to prove that a successful configure clears it rather than leaving it
  // untouched.
  ASSERT_TRUE(engine->configure(BusinessGameSetup{}, ConfirmationSettings{}, "", &error));
  EXPECT_EQ(error, "");
  auto first = engine->step(requestWith({card("B3", 0.4f, 0.55f)}));
  EXPECT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.error, "");
  EXPECT_FALSE(first.usedFallbackDisplay);
  EXPECT_TRUE(first.hasState);
  EXPECT_EQ(first.resetReason, "script_recompiled");
  EXPECT_TRUE(first.hasResetReason);
  EXPECT_EQ(first.stepNumber, 1);
  // The reset reason belongs to the first step after configure; the second step must report none,
  // or a script would take each frame for a fresh start.
  auto second = engine->step(emptyRequest());
  EXPECT_EQ(second.stepNumber, 2);
  EXPECT_FALSE(second.hasResetReason);
}

// A false return from configure does not leave the engine without a script: the steps that follow
// succeed on the bundle, and the reason tells it that a replacement was refused.
TEST(BusinessEngine, RejectedOverrideFallsBackToTheBundleWhichSeesTheReason) {
  struct Case {
    std::string text;
    const char* word;
  };
  // A working script padded past the limit is refused by its size alone.
  const std::string tooLarge = "function main(input) return {} end\n" + std::string(kMaxBusinessOverrideBytes, ' ');
  // In order: a syntax error, a script that compiles without defining main, a main that is a
  // number instead of a function, and a valid script 35 bytes over the limit.
  for (const Case& c : {Case{"function main(", "windows_lua_compile_failed"},
                        Case{"function other() return {} end", "windows_lua_main_missing"},
                        Case{"main = 5", "windows_lua_main_missing"}, Case{tooLarge, "lua_business_too_large"}}) {
    auto engine = makeEngine();
    std::string error;
    EXPECT_FALSE(engine->configure(BusinessGameSetup{}, ConfirmationSettings{}, c.text, &error)) << c.text.substr(0, 40);
    EXPECT_EQ(error, c.word) << c.text.substr(0, 40);
    const auto result = engine->step(emptyRequest());
    EXPECT_EQ(result.resetReason, "script_override_rejected") << c.text.substr(0, 40);
    // The bundle is what runs.
    EXPECT_TRUE(result.ok) << c.text.substr(0, 40) << ": " << result.error;
    // The rejection is reported once; this second step has an empty reason although the bundle is
    // still running in place of the refused text.
    EXPECT_EQ(engine->step(emptyRequest()).resetReason, "") << c.text.substr(0, 40);
  }
}

// Together with the padded case above this fixes the limit as inclusive: a text of exactly that
// many bytes passes. Trailing spaces are harmless in Lua, so padding changes the size and not the
// script.
TEST(BusinessEngine, AReplacementOfExactlyTheLimitIsCompiledAndRuns) {
  std::string text = "function main(input) return { state = { size = 'limit' } } end\n";
  text.resize(kMaxBusinessOverrideBytes, ' ');
  auto engine = makeEngine();
  std::string error = "stale";
  ASSERT_TRUE(engine->configure(BusinessGameSetup{}, ConfirmationSettings{}, text, &error));
  EXPECT_EQ(error, "");
  const auto result = engine->step(emptyRequest());
  ASSERT_TRUE(result.ok) << result.error;
  // The size entry comes from the replacement itself, so this also proves that the bundle was not
  // run in its place.
  EXPECT_EQ(result.state.toJson(), R"({"size":"limit"})");
}

TEST(BusinessEngine, AcceptedOverrideRunsAndCarriesItsCheckpointThroughAFailure) {
  auto engine = makeEngine();
  std::string error = "stale";
  ASSERT_TRUE(engine->configure(BusinessGameSetup{}, ConfirmationSettings{}, kFailsOnFrameTwo, &error));
  EXPECT_EQ(error, "");

  const auto first = engine->step(requestWith({card("RA", 0.4f, 0.55f)}));
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.stepNumber, 1);
  EXPECT_EQ(seenBy(first).find("frame")->intValue, 1);
  EXPECT_EQ(seenBy(first).find("reset")->stringValue, "script_recompiled");
  EXPECT_FALSE(seenBy(first).find("has_state")->boolValue);
  EXPECT_FALSE(first.usedFallbackDisplay);
  EXPECT_FALSE(first.reusedLastGoodDisplay);
  EXPECT_EQ(first.display.played_cards.at("dealer"), (std::vector<std::vector<std::string>>{{"A"}}));
  EXPECT_TRUE(first.hasState);
  // Keys 1 and 3 are integers in the script, but the checkpoint holds them as text. A script that
  // looks up seen[1] after a round trip would find nothing, which the third step confirms from the
  // Lua side.
  EXPECT_EQ(first.state.toJson(), R"({"count":1,"seen":{"1":"a","3":"b"}})");
  EXPECT_EQ(first.sessionLogs.size(), 1u);
  EXPECT_TRUE(first.needsBlackScreenCheck);
  EXPECT_EQ(first.errorCode, "");

  const auto second = engine->step(requestWith({card("BK", 0.4f, 0.55f)}));
  expectFailedStep(second);
  // The error is the precise failure word, while the code is the coarser value that errorCodeFor
  // maps it to; several words share the execute code.
  EXPECT_EQ(second.error, "main_failed");
  EXPECT_EQ(second.errorCode, "windows_lua_execute_failed");
  EXPECT_TRUE(second.reusedLastGoodDisplay);
  EXPECT_EQ(second.display.played_cards, first.display.played_cards);
  EXPECT_EQ(second.display.clear_available_card_labels_override, first.display.clear_available_card_labels_override);

  // The failed frame left the checkpoint alone; its integer keys came back as text.
  const auto third = engine->step(emptyRequest());
  ASSERT_TRUE(third.ok) << third.error;
  EXPECT_EQ(seenBy(third).find("frame")->intValue, 3);
  // The counter went on to 3 while the count is still 1, the value saved by frame 1. Frame 2
  // raised its error before returning a table, so it had no state to hand over.
  EXPECT_EQ(seenBy(third).find("count")->intValue, 1);
  EXPECT_EQ(seenBy(third).find("seen_key_type")->stringValue, "string");
}

// With no good step before it, a failure falls back to the labels of its own frame, in detection
// order: D becomes the joker's name and R7 loses its suit letter. Both cards lie at the origin,
// outside the default areas, so the fallback does not depend on seats.
TEST(BusinessEngine, FailingFirstStepShowsThisFramesFallback) {
  auto engine = makeEngine();
  ASSERT_TRUE(engine->configure(BusinessGameSetup{}, ConfirmationSettings{}, "function main() error('x') end"));
  const auto result = engine->step(requestWith({card("D", 0, 0), card("R7", 0, 0)}));
  expectFailedStep(result);
  EXPECT_TRUE(result.usedFallbackDisplay);
  EXPECT_EQ(result.display.available_card_labels_override, (std::vector<std::string>{"大王", "7"}));
}

// A step can succeed and still show the fallback when the script returns no display. Frame 2 then
// returns nil, which is a failure, and shows the 9 of frame 1 instead of its own J: the fallback
// was remembered like a script's display.
TEST(BusinessEngine, OutputWithoutDisplayUsesTheFallbackWhichBecomesTheLastGood) {
  auto engine = makeEngine();
  ASSERT_TRUE(engine->configure(BusinessGameSetup{}, ConfirmationSettings{}, R"lua(
    function main(input)
      if input.frame_counter == 2 then return nil end
      return { events = { { name = "ok" } } }
    end)lua"));
  const auto first = engine->step(requestWith({card("R9", 0, 0)}));
  ASSERT_TRUE(first.ok);
  EXPECT_TRUE(first.usedFallbackDisplay);
  EXPECT_EQ(first.display.available_card_labels_override, std::vector<std::string>{"9"});

  const auto second = engine->step(requestWith({card("BJ", 0, 0)}));
  expectFailedStep(second);
  EXPECT_EQ(second.error, "output_not_table");
  EXPECT_EQ(second.errorCode, "windows_lua_output_invalid");
  EXPECT_TRUE(second.reusedLastGoodDisplay);
  EXPECT_EQ(second.display.available_card_labels_override, std::vector<std::string>{"9"});
}

// An empty display table differs from a missing one: the step does not use the fallback, and the
// absent members turn into clear flags. For the state it is the reverse of a failed step: a
// successful step without state erases the checkpoint, so frame 2 sees it and frame 3 does not.
TEST(BusinessEngine, EmptyDisplayTableIsShownAndAMissingStateDropsTheCheckpoint) {
  auto engine = makeEngine();
  ASSERT_TRUE(engine->configure(BusinessGameSetup{}, ConfirmationSettings{}, R"lua(
    function main(input)
      local state = nil
      if input.frame_counter == 1 then state = { kept = true } end
      return { display = {}, state = state,
               events = { { name = "seen", properties = { has_state = input.state ~= nil } } } }
    end)lua"));
  const auto first = engine->step(requestWith({card("R9", 0, 0)}));
  ASSERT_TRUE(first.ok);
  EXPECT_FALSE(first.usedFallbackDisplay);
  EXPECT_FALSE(first.display.available_card_labels_override.has_value());
  EXPECT_TRUE(first.display.clear_available_card_labels_override);
  EXPECT_TRUE(first.display.clear_remaining_cards_override);
  const auto second = engine->step(emptyRequest());
  EXPECT_TRUE(seenBy(second).find("has_state")->boolValue);
  EXPECT_FALSE(second.hasState);
  const auto third = engine->step(emptyRequest());
  EXPECT_FALSE(seenBy(third).find("has_state")->boolValue);
}

TEST(BusinessEngine, TenFailuresDisableTheVmUntilTheNextConfigure) {
  auto engine = makeEngine();
  const std::string failing = "function main() error('always') end";
  ASSERT_TRUE(engine->configure(BusinessGameSetup{}, ConfirmationSettings{}, failing));
  // The tenth failure itself still reports main_failed; the script is refused from the eleventh
  // step on, and refused steps keep counting.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(engine->step(emptyRequest()).error, "main_failed") << i;
  const auto disabled = engine->step(emptyRequest());
  EXPECT_EQ(disabled.error, "disabled_by_failure");
  EXPECT_EQ(disabled.errorCode, "windows_lua_execute_failed");
  EXPECT_EQ(disabled.stepNumber, 11);
  ASSERT_TRUE(engine->configure(BusinessGameSetup{}, ConfirmationSettings{}, "function main() return {} end"));
  const auto again = engine->step(emptyRequest());
  EXPECT_TRUE(again.ok);
  EXPECT_EQ(again.stepNumber, 1);
}

// The same text is configured twice, so a fresh start cannot be put down to a changed script. Had
// the counter gone on to 2, the script would fail and seenBy would throw on the missing event.
TEST(BusinessEngine, ConfigureStartsTheGameAfresh) {
  auto engine = makeEngine();
  ASSERT_TRUE(engine->configure(BusinessGameSetup{}, ConfirmationSettings{}, kFailsOnFrameTwo));
  ASSERT_TRUE(engine->step(emptyRequest()).ok);
  ASSERT_TRUE(engine->configure(BusinessGameSetup{}, ConfirmationSettings{}, kFailsOnFrameTwo));
  const auto first = engine->step(emptyRequest());
  EXPECT_EQ(first.stepNumber, 1);
  EXPECT_FALSE(seenBy(first).find("has_state")->boolValue);
  EXPECT_EQ(seenBy(first).find("reset")->stringValue, "script_recompiled");
  // No last good display survives a configure either.
  ASSERT_TRUE(engine->configure(BusinessGameSetup{}, ConfirmationSettings{}, "function main() error('x') end"));
  // The previous script had shown a display, so a surviving copy would set reusedLastGoodDisplay
  // here instead.
  EXPECT_TRUE(engine->step(emptyRequest()).usedFallbackDisplay);
}

TEST(BusinessEngine, ConfirmationAndAreaNamesReachTheInput) {
  auto engine = makeEngine();
  ConfirmationSettings settings;
  settings.minConfirmVotes = 2;
  ASSERT_TRUE(engine->configure(BusinessGameSetup{}, ConfirmationSettings(settings), kFailsOnFrameTwo));
  EXPECT_EQ(seenBy(engine->step(emptyRequest())).find("votes")->intValue, 2);
  engine->step(emptyRequest());  // the failing frame two

  settings.minConfirmVotes = 5;
  // New confirmation settings and area names take effect at the next step without a configure, so
  // the running game keeps its counter and checkpoint.
  engine->updateConfirmation(ConfirmationSettings(settings));
  const AreaNameMap names = {{"dealerHand", "hand_zone"}};
  engine->setAreaNameMap(&names);
  const auto third = engine->step(emptyRequest());
  EXPECT_EQ(seenBy(third).find("votes")->intValue, 5);
  // A mapped name replaces the default one: dealerHand reaches the script as hand_zone, and
  // dealer_hand is no longer there.
  EXPECT_NE(seenBy(third).find("areas")->find("hand_zone"), nullptr);
  EXPECT_EQ(seenBy(third).find("areas")->find("dealer_hand"), nullptr);

  // A new game has no map until the pipeline hands one over again.
  ASSERT_TRUE(engine->configure(BusinessGameSetup{}, ConfirmationSettings(settings), kFailsOnFrameTwo));
  EXPECT_NE(seenBy(engine->step(emptyRequest())).find("areas")->find("dealer_hand"), nullptr);
}

// The observer gets the frame pointer and then null to mark the end of the step. Neither its own
// exception nor a script error may suppress the null call or, for the exception, fail the step; an
// observer that keeps the pointer relies on null to drop it.
TEST(BusinessEngine, FrameObserverSeesTheFrameThenNullEvenWhenItThrows) {
  std::vector<const FrameInput*> seen;
  BusinessEngineConfig config;
  config.frameObserver = [&seen](const FrameInput* frame) {
    // Recorded before the throw, otherwise the call with the frame would be missing from the list.
    seen.push_back(frame);
    if (frame != nullptr) throw std::runtime_error("observer failed");
  };
  auto engine = makeEngine(std::move(config));
  ASSERT_TRUE(engine->configure(BusinessGameSetup{}, ConfirmationSettings{}, "function main() return {} end"));
  FrameInput frame;
  auto request = emptyRequest();
  request.frame = &frame;
  EXPECT_TRUE(engine->step(request).ok);
  EXPECT_EQ(seen, (std::vector<const FrameInput*>{&frame, nullptr}));
  // A failing script still ends with the null call.
  ASSERT_TRUE(engine->configure(BusinessGameSetup{}, ConfirmationSettings{}, "function main() error('x') end"));
  seen.clear();
  EXPECT_FALSE(engine->step(request).ok);
  EXPECT_EQ(seen, (std::vector<const FrameInput*>{&frame, nullptr}));
}

// Follows a text check both ways: the Lua keyword table arrives at the hook as a vector in the
// same order, and the hook's answer comes back to the script as a boolean, returned here through
// an event.
TEST(BusinessEngine, ScriptTextChecksReachTheConfiguredHook) {
  std::vector<std::string> asked;
  BusinessEngineConfig config;
  config.hooks.performOcrAvailable = [] { return true; };
  config.hooks.performOcr = [&asked](const std::vector<std::string>& keywords, const lua::LuaValue&) {
    asked.insert(asked.end(), keywords.begin(), keywords.end());
    return true;
  };
  auto engine = makeEngine(std::move(config));
  ASSERT_TRUE(engine->configure(BusinessGameSetup{}, ConfirmationSettings{}, R"lua(
    function main(input)
      local found = native.perform_ocr({ "进贡", "还贡" }, { x = 0, y = 0, w = 1, h = 1 })
      return { events = { { name = "ocr", properties = { found = found } } } }
    end)lua"));
  const auto result = engine->step(emptyRequest());
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(seenBy(result).find("found")->boolValue);
  EXPECT_EQ(asked, (std::vector<std::string>{"进贡", "还贡"}));
}

// The bundle's main with stand-in modules, handed over as a replacement text so the
// host runs the whole frame driver.
std::string bundleWithStandIns() {
  return std::string(embeddedTrackingBundle()) + R"lua(
area_processor = { process = function(input, state) return { dealer = { pts = input.recognized_pts } } end }
game_logic = {}
function game_logic.process(input, area_results, state)
  state.ocr_scan_index = state.ocr_scan_index + 1
  utils.track_event(state, "scan", { index = state.ocr_scan_index })
  if state.frame_counter == 2 then error("rule failed") end
  return { played_cards = { dealer = { utils.extract_base_cards(area_results.dealer.pts) } } }
end
)lua";
}

// Unlike an error raised by a plain main, which keeps the checkpoint of the last good frame, a
// module failure carries its changes on. The scan index goes 1, 2 (then the failure), 3; with
// frame 2 rolled back the third step would show 2.
TEST(BusinessEngine, ModuleFailureIsAFailedStepThatKeepsTheLastGoodDisplayAndThePartialCheckpoint) {
  auto engine = makeEngine();
  ASSERT_TRUE(engine->configure(BusinessGameSetup{}, ConfirmationSettings{}, bundleWithStandIns()));
  const auto first = engine->step(requestWith({card("R8", 0.4f, 0.55f)}));
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.display.played_cards.at("dealer"), (std::vector<std::vector<std::string>>{{"8"}}));

  const auto second = engine->step(requestWith({card("B2", 0.4f, 0.55f)}));
  expectFailedStep(second);
  EXPECT_EQ(second.error, "module_failed:game_logic");
  EXPECT_EQ(second.errorCode, "windows_lua_execute_failed");
  EXPECT_TRUE(second.reusedLastGoodDisplay);
  EXPECT_EQ(second.display.played_cards, first.display.played_cards);

  // What the rules changed before failing is carried on, as the frame driver exported it.
  const auto third = engine->step(emptyRequest());
  ASSERT_TRUE(third.ok) << third.error;
  EXPECT_EQ(seenBy(third).find("index")->intValue, 3);
  EXPECT_EQ(third.state.find("ocr_scan_index")->intValue, 3);
}

// The match is on the whole word and case sensitive: a trailing space, a capital letter or an
// empty word ends in the execute code, which is the default.
TEST(ErrorCodeFor, MapsFailureWordsExactly) {
  const std::pair<const char*, const char*> cases[] = {
      {"output_not_table", "windows_lua_output_invalid"}, {"main_missing", "windows_lua_main_missing"},
      {"main_failed", "windows_lua_execute_failed"},      {"output_not_table ", "windows_lua_execute_failed"},
      {"Main_missing", "windows_lua_execute_failed"},     {"", "windows_lua_execute_failed"},
  };
  for (const auto& [word, code] : cases) EXPECT_EQ(errorCodeFor(word), code) << word;
}

}  // namespace
}  // namespace tallyrig::tracking
