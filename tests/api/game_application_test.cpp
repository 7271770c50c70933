/*
 * Feeds game documents to tallyrig_set_game and then reads the configuration stored in the handle
 * and the parameters held by its detector. The two places must agree: an accepted document
 * replaces both, and a refused one changes neither. The refusal cases also feed frames before and
 * after, to show that the earlier game keeps running with its numbering intact.
 */
#include <gtest/gtest.h>

#include <string>

#include "api/engine_handle.h"
#include "api/engine_test_support.h"
#include "tallyrig.h"

namespace {

using tallyrig::testing::EngineState;
using tallyrig::testing::feedText;
using tallyrig::testing::lastError;
using tallyrig::testing::makeEngine;

// The values differ from the defaults checked later (6 votes against 4, 0.01 against 0.005, 100 ms
// against 500, 3 players against 4), so a leftover from this game cannot be mistaken for a
// default.
const char* const kFirstGame = R"({
    "game": {"name": "斗地主", "playerCount": 3},
    "areas": {"areas": {"dealer_hand": {"x": 0.1, "y": 0.7, "w": 0.8, "h": 0.3}},
              "blockAreas": [{"x": 0, "y": 0, "w": 0.5, "h": 0.5}]},
    "runtimeConfig": {"confirmation": {"min_confirm_votes": 6}},
    "inference": {"inputReuseEps": 0.01, "inputReuseMaxMs": 100},
    "lua": {"business": "function main() end"}})";

TEST(GameApplication, ASuccessfulSetGameInstallsTheWholeConfiguration) {
  auto engine = makeEngine(EngineState::Initialised);
  auto& handle = *engine;
  ASSERT_EQ(tallyrig_set_game(engine.get(), kFirstGame), 0);
  EXPECT_EQ(handle.gameConfig.gameName, "斗地主");
  ASSERT_EQ(handle.gameConfig.areas.size(), 1u);
  // The area name is converted on the way in: dealer_hand in the document is stored as dealerHand.
  EXPECT_EQ(handle.gameConfig.areas[0].name, "dealerHand");
  EXPECT_EQ(handle.gameConfig.minConfirmVotes, 6);
  EXPECT_EQ(handle.gameConfig.lua.businessStatus, "accepted");

  // The next game replaces every member, lists and texts included.
  ASSERT_EQ(tallyrig_set_game(engine.get(), "{}"), 0);
  // An empty object is a valid game, so what follows are the defaults for missing sections, not
  // values kept from the first game.
  EXPECT_EQ(handle.gameConfig.gameName, "");
  EXPECT_EQ(handle.gameConfig.playerCount, 4);
  EXPECT_TRUE(handle.gameConfig.areas.empty());
  EXPECT_TRUE(handle.gameConfig.blockAreas.empty());
  EXPECT_EQ(handle.gameConfig.minConfirmVotes, 4);
  EXPECT_EQ(handle.gameConfig.lua.businessText, "");
  EXPECT_FLOAT_EQ(handle.detector->params().inputReuseEps, 0.005f);
  EXPECT_EQ(handle.detector->params().inputReuseMaxMs, 500);
}

// A document the parser refuses (a refused turn prompt included) leaves the running
// game as it was, the detector's input-reuse values too.
TEST(GameApplication, ARefusedDocumentChangesNothing) {
  struct Case {
    std::string document;
    int code;
    const char* error;
  };
  // Code 3 is for documents that are valid JSON but have a refused turnPrompt, code 2 for text
  // that is not valid JSON, a stray 0xFF byte included. Each case also carries an inputReuseEps
  // other than 0.01, so a value handed to the detector before the refusal would be noticed.
  const Case cases[] = {
      {R"({"game": {"name": "掼蛋"}, "inference": {"inputReuseEps": 0.2}, "turnPrompt": {"confirmFrames": 2.5}})",
       3, R"({"code":3,"message":"set_game_parse_failed","detail":"turnPrompt.confirmFrames_invalid"})"},
      {R"({"inference": {"inputReuseEps": 0.3}, "areas": {"blockAreas": []}, "turnPrompt": {}})", 3,
       R"({"code":3,"message":"set_game_parse_failed","detail":"turnPrompt_config_invalid"})"},
      {R"({"inference": {"inputReuseEps": 0.4}, "game": )", 2,
       R"({"code":2,"message":"set_game_parse_failed","detail":"json_parse_failed"})"},
      {"{\"game\": {\"name\": \"\xff\"}, \"inference\": {\"inputReuseEps\": 0.4}}", 2,
       R"({"code":2,"message":"set_game_parse_failed","detail":"json_parse_failed"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    // A new engine for each case starts the frame numbers at 0 again, which the fixed counts below
    // depend on.
    auto engine = makeEngine(EngineState::Initialised);
    auto& handle = *engine;
    ASSERT_EQ(tallyrig_set_game(engine.get(), kFirstGame), 0);
    EXPECT_NE(feedText(engine.get(), 0), "<null>");

    EXPECT_EQ(tallyrig_set_game(engine.get(), c.document.c_str()), c.code);
    EXPECT_EQ(lastError(engine.get()), c.error);
    EXPECT_TRUE(handle.gameSet);
    EXPECT_EQ(handle.gameConfig.gameName, "斗地主");
    EXPECT_EQ(handle.gameConfig.blockAreas.size(), 1u);
    EXPECT_EQ(handle.gameConfig.inference.inputReuseEps, 0.01);
    // The frame fed before the refusal took index 0 and moved the counter to 1. A refusal that
    // reset the counter would leave 0 here.
    EXPECT_EQ(handle.frameCounter, 1u);
    // The detector is compared with float tolerance, whereas the stored configuration must equal
    // the double 0.01 exactly.
    EXPECT_FLOAT_EQ(handle.detector->params().inputReuseEps, 0.01f);
    EXPECT_EQ(handle.detector->params().inputReuseMaxMs, 100);
    // Frames keep coming for the earlier game and continue its frame numbers.
    EXPECT_NE(feedText(engine.get(), 1000).find("\"frameIndex\":1,"), std::string::npos);
  }
}

TEST(GameApplication, EmptyGameTextsReachTheHandleUnchanged) {
  // The "windows" and "standard" stand-ins belong to the business engine's setup,
  // never to the stored configuration.
  auto engine = makeEngine(EngineState::Initialised);
  ASSERT_EQ(tallyrig_set_game(engine.get(), R"({"game": {"name": "", "mode": ""}})"), 0);
  EXPECT_EQ(engine->gameConfig.gameName, "");
  EXPECT_EQ(engine->gameConfig.gameMode, "");
}

}  // namespace
