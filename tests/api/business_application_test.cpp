// The card-tracking engine inside the handle: its text hooks, the game it is given at
// set-game, its refusals, and what a rolled-back set-game leaves of the running game.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/engine_handle.h"
#include "api/engine_test_support.h"
#include "api/ocr_business_engine_config.h"
#include "recognition/text/ocr_embedded_models.h"
#include "tallyrig.h"
#include "tracking/business_engine.h"

namespace {

using tallyrig::tracking::BusinessFrameRequest;
using tallyrig::tracking::BusinessStepResult;
using tallyrig::lua::LuaValue;
using tallyrig::testing::EngineState;
using tallyrig::testing::feedText;
using tallyrig::testing::lastError;
using tallyrig::testing::makeEngine;

// A null lua leaves the key out instead of writing a JSON null, so the document then holds the
// game alone.
std::string gameDocument(const nlohmann::json& game, const nlohmann::json& lua) {
  nlohmann::json document = {{"game", game}};
  if (!lua.is_null()) document["lua"] = lua;
  return document.dump();
}

std::string businessOverride(const std::string& script) {
  return gameDocument({{"name", "新游戏"}}, {{"business", script}});
}

// The whole error document, compared byte for byte with the keys in this order. Refusals by either
// engine share code 5, so the message tells them apart. The texts are spliced in unescaped and
// must need no JSON escaping.
std::string refusal(const std::string& message, const std::string& detail) {
  return R"({"code":5,"message":")" + message + R"(","detail":")" + detail + R"("})";
}

// One card-tracking step as a frame of the pipeline would run it.
BusinessStepResult step(tallyrig::api::EngineHandle& handle) {
  // Stepping directly goes around tallyrig_feed and its frame-rate gate, so each call is one step.
  // businessEngine must exist, so the handle has to be initialised first.
  BusinessFrameRequest request;
  request.imageWidth = 1280;
  request.imageHeight = 720;
  return handle.businessEngine->step(request);
}

// The reference points into value, or to the static nil when the key is missing, so value must
// outlive it. A missing key fails the caller's comparison instead of dereferencing null.
const LuaValue& member(const LuaValue& value, const char* key) {
  static const LuaValue kNil;
  const LuaValue* found = value.find(key);
  return found != nullptr ? *found : kNil;
}

TEST(OcrBusinessEngineConfig, EveryHookSharesTheReader) {
  auto reader = std::make_shared<tallyrig::text::OcrService>(tallyrig::text::makeEmbeddedOcrModelSource());
  {
    const auto config = tallyrig::api::makeOcrBusinessEngineConfig(reader);
    EXPECT_EQ(config.instructionLimit, 1'000'000);
    EXPECT_EQ(config.ocrService, reader);
    EXPECT_FALSE(config.hooks.log);
    EXPECT_FALSE(config.hooks.nowMs);
    // The configuration and its three hooks each keep a share.
    EXPECT_EQ(reader.use_count(), 5);
    // Nothing loaded: the reader is unavailable and finds nothing.
    EXPECT_FALSE(config.hooks.performOcrAvailable());
    EXPECT_FALSE(config.hooks.performOcr({"出牌"}, LuaValue()));
    config.frameObserver(nullptr);
  }
  // Leaving the block destroys the configuration and its four shares: 5 - 4 leaves the local one.
  // A share kept elsewhere would hold the count higher.
  EXPECT_EQ(reader.use_count(), 1);
}

// The hooks must stay callable without a reader and not reach through the null pointer. The
// observer returns nothing, so coming back from it is the check.
TEST(OcrBusinessEngineConfig, WithoutAReaderTheHooksAnswerFalse) {
  const auto config = tallyrig::api::makeOcrBusinessEngineConfig(nullptr);
  EXPECT_FALSE(config.hooks.performOcrAvailable());
  EXPECT_FALSE(config.hooks.performOcr({"出牌"}, LuaValue()));
  const tallyrig::FrameInput frame{};
  config.frameObserver(&frame);
}

TEST(OcrBusinessEngineConfig, TheHandleReleasesTheReaderWithTheBusinessEngine) {
  // A weak pointer adds no share, so after the block it can tell whether the last owner is gone.
  std::weak_ptr<tallyrig::text::OcrService> reader;
  {
    auto engine = makeEngine(EngineState::Initialised);
    reader = engine->ocrService;
    EXPECT_GT(reader.use_count(), 1);
    const auto hooks = tallyrig::api::makeOcrBusinessEngineConfig(engine->ocrService).hooks;
    // Compared with the reader's own answer, so the test holds whether or not the models are
    // loaded.
    EXPECT_EQ(hooks.performOcrAvailable(), engine->ocrService->isAvailable());
  }
  EXPECT_TRUE(reader.expired());
}

// Answers with what the engine handed it, as its checkpoint.
const char* const kEchoScript = R"lua(
function main(input)
  local confirmation = input.runtime_config.confirmation
  return { state = {
    game_name = input.game_name, game_mode = input.game_mode,
    player_count = input.player_count, deck_count = input.deck_count,
    play_mode = input.play_mode, sub_mode = input.sub_mode, custom_mode_name = input.custom_mode_name,
    show_played_card_record = input.show_played_card_record,
    quick_black_screen_bypass = input.quick_black_screen_bypass, card_config = input.card_config,
    votes = confirmation.min_confirm_votes, reason = confirmation.reason,
    window_stats = confirmation.window_start ~= nil } }
end
)lua";

// Empty name and mode are replaced by "windows" and "standard", while the other texts stay empty.
// The counts are missing from the document and come out as 4 players and 1 deck.
TEST(BusinessApplication, EmptyGameTextsReachTheScriptAsStandIns) {
  auto engine = makeEngine(EngineState::Initialised);
  ASSERT_EQ(tallyrig_set_game(engine.get(), gameDocument({{"name", ""}, {"mode", ""}}, {{"business", kEchoScript}})
                                                .c_str()),
            0);
  const BusinessStepResult result = step(*engine);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.state.toJson(),
            R"({"card_config":"","custom_mode_name":"","deck_count":1,"game_mode":"standard","game_name":"windows",)"
            R"("play_mode":"","player_count":4,"quick_black_screen_bypass":true,"reason":"default_no_complete_window",)"
            R"("show_played_card_record":true,"sub_mode":"","votes":4,"window_stats":false})");
}

// The values differ from the defaults in the test above, such as 3 players against 4 and 6 votes
// against 4, so a field lost on the way would show.
TEST(BusinessApplication, TheScriptSeesTheGameAndItsConfirmationSettings) {
  auto engine = makeEngine(EngineState::Initialised);
  const nlohmann::json document = {
      {"game",
       {{"name", "掼蛋"}, {"mode", "经典"}, {"playerCount", 3}, {"deckCount", 2}, {"playMode", "p"},
        {"subMode", "s"}, {"customModeName", "c"}}},
      {"runtimeConfig", {{"confirmation", {{"min_confirm_votes", 6}, {"reason", "tight"}}}}},
      {"lua", {{"business", kEchoScript}}}};
  ASSERT_EQ(tallyrig_set_game(engine.get(), document.dump().c_str()), 0);
  const BusinessStepResult result = step(*engine);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.state.toJson(),
            R"({"card_config":"","custom_mode_name":"c","deck_count":2,"game_mode":"经典","game_name":"掼蛋",)"
            R"("play_mode":"p","player_count":3,"quick_black_screen_bypass":true,"reason":"tight",)"
            R"("show_played_card_record":true,"sub_mode":"s","votes":6,"window_stats":false})");
}

struct BusinessRefusal {
  const char* name;
  const char* script;
  const char* detail;
};

const BusinessRefusal kBusinessRefusals[] = {
    {"does not compile", "function main(", "windows_lua_compile_failed"},
    {"has no main", "answer = 1", "windows_lua_main_missing"},
};

// One handle goes through both rows, so the second also shows that a refusal leaves the engine
// ready for another set-game call.
TEST(BusinessApplication, ABusinessRefusalWithoutAnEarlierGameLeavesNoGame) {
  auto engine = makeEngine(EngineState::Initialised);
  for (const BusinessRefusal& c : kBusinessRefusals) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tallyrig_set_game(engine.get(), businessOverride(c.script).c_str()), 5);
    // Read before the feed below, which is itself refused for want of a game and would replace
    // this document.
    EXPECT_EQ(lastError(engine.get()), refusal("lua_failed", c.detail));
    EXPECT_FALSE(engine->gameSet);
    EXPECT_EQ(feedText(engine.get(), 0), "<null>");
  }
}

// Every frame adds one play for the dealer to what its checkpoint holds.
const char* const kTrackingScript = R"lua(
function main(input)
  local plays = (input.state and input.state.plays) or {}
  plays[#plays + 1] = { "A" }
  return { display = { played_cards = { dealer = plays } }, state = { plays = plays, script = "earlier" } }
end
)lua";

// dealerPlays(2) is {{"A"}, {"A"}}, what kTrackingScript has recorded for the dealer after two
// steps.
std::vector<std::vector<std::string>> dealerPlays(size_t count) {
  return std::vector<std::vector<std::string>>(count, std::vector<std::string>{"A"});
}

// Refusals by either engine, each through tallyrig_set_game.
struct RefusedGame {
  const char* name;
  std::string document;
  std::string error;
};

// The oversized script is valid Lua padded with 4 MiB of spaces, so its size alone is the reason
// for the refusal. The whole document stays below the 8 MiB document limit, which would have
// answered json_too_large instead.
std::vector<RefusedGame> refusedGames() {
  return {
      {"business script does not compile", businessOverride("function main("),
       refusal("lua_failed", "windows_lua_compile_failed")},
      {"business script has no main", businessOverride("answer = 1"),
       refusal("lua_failed", "windows_lua_main_missing")},
      {"business script above 4 MiB",
       businessOverride("function main(input) return {} end\n" + std::string(4u * 1024u * 1024u, ' ')),
       refusal("lua_failed", "lua_business_too_large")},
      // The business engine has taken the new game before the preprocessing engine
      // refuses it.
      {"preprocessing script does not compile",
       gameDocument({{"name", "新游戏"}}, {{"business", "function main(input) return {} end"},
                                          {"preprocess", "function main("}}),
       refusal("preprocess_lua_failed", "lua_compile_failed")},
      {"preprocessing parameters refused",
       gameDocument({{"name", "新游戏"}}, {{"preprocess", "function main(input) return 5 end"}}),
       refusal("preprocess_lua_failed", "output_not_table")},
  };
}

// The refusals run one after another on the same handle while the dealer's plays pile up: 2 before
// the loop and one more after each of the five refusals, 7 at the end. A rollback that lost the
// checkpoint would make the count fall behind plays.
TEST(BusinessApplication, ARolledBackSetGameKeepsTheEarlierGamesPlays) {
  auto engine = makeEngine(EngineState::Initialised);
  auto& handle = *engine;
  ASSERT_EQ(tallyrig_set_game(engine.get(),
                              gameDocument({{"name", "旧游戏"}}, {{"business", kTrackingScript}}).c_str()),
            0);
  ASSERT_TRUE(step(handle).ok);
  ASSERT_TRUE(step(handle).ok);
  size_t plays = 2;

  for (const RefusedGame& c : refusedGames()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tallyrig_set_game(engine.get(), c.document.c_str()), 5);
    EXPECT_EQ(lastError(engine.get()), c.error);
    ASSERT_TRUE(handle.gameSet);

    // Looked at before the next step, so this checks what the rollback itself left.
    const auto kept = handle.businessEngine->trackedState();
    ASSERT_TRUE(kept.lastGoodDisplay.has_value());
    EXPECT_EQ(kept.lastGoodDisplay->played_cards.at("dealer"), dealerPlays(plays));
    EXPECT_EQ(kept.stepCounter, static_cast<int64_t>(plays));

    // The earlier game's script carries on from its checkpoint.
    const BusinessStepResult next = step(handle);
    ASSERT_TRUE(next.ok) << next.error;
    ++plays;
    EXPECT_EQ(next.stepNumber, static_cast<int64_t>(plays));
    EXPECT_EQ(member(next.state, "script").stringValue, "earlier");
    EXPECT_EQ(next.display.played_cards.at("dealer"), dealerPlays(plays));
  }

  // A game that is accepted starts afresh.
  ASSERT_EQ(tallyrig_set_game(engine.get(),
                              gameDocument({{"name", "旧游戏"}}, {{"business", kTrackingScript}}).c_str()),
            0);
  // The document is the same as the first one, so the fresh count comes from the acceptance and
  // not from a different script.
  const BusinessStepResult first = step(handle);
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.stepNumber, 1);
  EXPECT_EQ(first.display.played_cards.at("dealer"), dealerPlays(1));
}

TEST(BusinessApplication, AFailingStepAfterARollbackShowsTheEarlierGamesDisplay) {
  // Fails every step after the second, so the kept display is what the overlay shows.
  const char* const script = R"lua(
function main(input)
  if input.frame_counter > 2 then error("stop") end
  return { display = { played_cards = { dealer = { { "K" } } } }, state = {} }
end
)lua";
  auto engine = makeEngine(EngineState::Initialised);
  ASSERT_EQ(tallyrig_set_game(engine.get(), gameDocument({{"name", "旧游戏"}}, {{"business", script}}).c_str()), 0);
  ASSERT_TRUE(step(*engine).ok);
  ASSERT_TRUE(step(*engine).ok);
  ASSERT_EQ(tallyrig_set_game(engine.get(), businessOverride("function main(").c_str()), 5);

  // This is the third step, so frame_counter must be 3 for the script to fail. Had the refused
  // set-game restarted the counter, the script would succeed and ok would be true.
  const BusinessStepResult failed = step(*engine);
  EXPECT_FALSE(failed.ok);
  EXPECT_TRUE(failed.reusedLastGoodDisplay);
  EXPECT_EQ(failed.display.played_cards.at("dealer"), (std::vector<std::vector<std::string>>{{"K"}}));
}

// The subject holds no b, so the twelve lazy a- items backtrack over 30000 letters inside one
// string.find call. The step has to end as a failure instead of hanging.
TEST(BusinessApplication, ARunawayPatternMatchFailsTheFrameAndKeepsTheLastGoodDisplay) {
  const char* const script = R"lua(
function main(input)
  if input.frame_counter >= 2 then string.find(string.rep('a', 30000), string.rep('a-', 12) .. 'b') end
  return { display = { played_cards = { dealer = { { "K" } } } }, state = {} }
end
)lua";
  auto engine = makeEngine(EngineState::Initialised);
  ASSERT_EQ(tallyrig_set_game(engine.get(), businessOverride(script).c_str()), 0);
  const std::string shown = R"("played_cards":{"dealer":[["K"]]})";
  EXPECT_NE(feedText(engine.get(), 0).find(shown), std::string::npos);
  // A second apart, so the frame-rate gate lets both frames through and the script runs for each.
  for (int64_t timestampMs : {1000, 2000}) {
    const std::string frame = feedText(engine.get(), timestampMs);
    EXPECT_NE(frame.find(shown), std::string::npos) << frame;
  }
  // The feed texts were checked only for the display; a direct step exposes the error fields.
  // frame_counter is past 2 by now, so the script fails again.
  const BusinessStepResult failed = step(*engine);
  EXPECT_EQ(failed.error, "main_failed");
  EXPECT_EQ(failed.errorCode, "windows_lua_execute_failed");
  EXPECT_TRUE(failed.reusedLastGoodDisplay);
}

}  // namespace
