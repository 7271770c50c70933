// A game that a script engine refuses: the code-5 answers of tallyrig_set_game, the
// rollback to the earlier game and the rollback that fails in turn.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "api/engine_handle.h"
#include "api/engine_test_support.h"
#include "prepro/preprocess_rules_engine.h"
#include "tallyrig.h"

namespace {

using tallyrig::prepro::PreprocessRulesEngine;
using tallyrig::testing::EngineState;
using tallyrig::testing::feedText;
using tallyrig::testing::lastError;
using tallyrig::testing::makeEngine;

// A game document with the given game block and "lua" section.
std::string gameDocument(const std::string& name, const nlohmann::json& lua) {
  nlohmann::json document = {{"game", {{"name", name}, {"mode", "经典"}, {"playerCount", 3}, {"deckCount", 2}}}};
  if (!lua.is_null()) document["lua"] = lua;
  return document.dump();
}

std::string preprocessOverride(const std::string& script) { return gameDocument("新游戏", {{"preprocess", script}}); }

std::string refusal(const std::string& message, const std::string& detail) {
  return R"({"code":5,"message":")" + message + R"(","detail":")" + detail + R"("})";
}

bool frameHasIndex(const std::string& frame, int index) {
  return frame.find("\"frameIndex\":" + std::to_string(index) + ",") != std::string::npos;
}

// The earlier game runs a replacement preprocessing script whose parameters show
// whether it is the one loaded.
const char* const kEarlierPreprocessScript = "function main(input) return {min_region_sample_points = 500} end";

struct PreprocessRefusal {
  const char* name;
  const char* script;
  const char* detail;
};

const PreprocessRefusal kPreprocessRefusals[] = {
    {"does not compile", "function main(", "lua_compile_failed"},
    {"has no main", "answer = 1", "lua_main_missing"},
    {"answers with a number", "function main(input) return 5 end", "output_not_table"},
    {"raises an error", "function main(input) error('refused') end", "parse_failed"},
    // Pattern matching spends the script's instruction budget like its own instructions.
    {"runs away inside a pattern match",
     "function main(input) string.find(string.rep('a', 30000), string.rep('a-', 12) .. 'b') return {} end",
     "parse_failed"},
    {"runs away inside a pattern match while loading",
     "string.find(string.rep('a', 30000), string.rep('a-', 12) .. 'b') function main(input) return {} end",
     "lua_compile_failed"},
};

TEST(ScriptRefusal, APreprocessingRefusalWithoutAnEarlierGameLeavesNoGame) {
  // Each refusal leaves the engine without a game, ready for the next case.
  auto engine = makeEngine(EngineState::Initialised);
  for (const PreprocessRefusal& c : kPreprocessRefusals) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tallyrig_set_game(engine.get(), preprocessOverride(c.script).c_str()), 5);
    EXPECT_EQ(lastError(engine.get()), refusal("preprocess_lua_failed", c.detail));
    EXPECT_FALSE(engine->gameSet);
    EXPECT_EQ(engine->gameConfig.gameName, "");
    EXPECT_EQ(feedText(engine.get(), 0), "<null>");
    EXPECT_EQ(lastError(engine.get()), R"({"code":8,"message":"not_ready","detail":"feed_before_set_game"})");
  }
}

TEST(ScriptRefusal, APreprocessingRefusalRollsBackToTheEarlierGame) {
  auto engine = makeEngine(EngineState::Initialised);
  ASSERT_EQ(tallyrig_set_game(engine.get(), gameDocument("旧游戏", {{"preprocess", kEarlierPreprocessScript}}).c_str()),
            0);
  int nextFrameIndex = 0;
  int64_t timestampMs = 0;
  EXPECT_TRUE(frameHasIndex(feedText(engine.get(), timestampMs), nextFrameIndex++));
  // Each refusal leaves the earlier game running, ready for the next case.
  for (const PreprocessRefusal& c : kPreprocessRefusals) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tallyrig_set_game(engine.get(), preprocessOverride(c.script).c_str()), 5);
    const std::string document = refusal("preprocess_lua_failed", c.detail);
    EXPECT_EQ(lastError(engine.get()), document);
    EXPECT_TRUE(engine->gameSet);
    EXPECT_EQ(engine->gameConfig.gameName, "旧游戏");
    // The preprocessing engine runs the earlier game's script again, for that game.
    const PreprocessRulesEngine& preprocess = *engine->preprocessEngine;
    EXPECT_FALSE(preprocess.usesBuiltinScript());
    EXPECT_EQ(preprocess.scriptText(), kEarlierPreprocessScript);
    EXPECT_EQ(preprocess.gameContext().game_name, "旧游戏");
    EXPECT_EQ(preprocess.loadedNativeParams().min_region_sample_points, 500);

    // Counters are not reset: frames continue the earlier game's numbering, and the
    // refusal stays readable until a frame succeeds.
    EXPECT_EQ(lastError(engine.get()), document);
    timestampMs += 1000;
    EXPECT_TRUE(frameHasIndex(feedText(engine.get(), timestampMs), nextFrameIndex++));
    EXPECT_EQ(lastError(engine.get()), "<null>");
  }
}

TEST(ScriptRefusal, TheBuiltinPreprocessingScriptComesBackForAnEarlierGameWithoutReplacement) {
  auto engine = makeEngine(EngineState::Initialised);
  ASSERT_EQ(tallyrig_set_game(engine.get(), gameDocument("旧游戏", nullptr).c_str()), 0);
  EXPECT_EQ(tallyrig_set_game(engine.get(), preprocessOverride(kEarlierPreprocessScript).c_str()), 0);
  EXPECT_EQ(engine->preprocessEngine->loadedNativeParams().min_region_sample_points, 500);
  ASSERT_EQ(tallyrig_set_game(engine.get(), gameDocument("旧游戏", nullptr).c_str()), 0);

  EXPECT_EQ(tallyrig_set_game(engine.get(), preprocessOverride("function main(").c_str()), 5);
  const PreprocessRulesEngine& preprocess = *engine->preprocessEngine;
  EXPECT_TRUE(preprocess.usesBuiltinScript());
  EXPECT_TRUE(preprocess.isLoaded());
  EXPECT_EQ(preprocess.gameContext().game_name, "旧游戏");
  EXPECT_TRUE(preprocess.loadedNativeParams().valid);
}

TEST(ScriptRefusal, ThePreprocessingScriptSeesTheGameAsTheDocumentGivesIt) {
  auto engine = makeEngine(EngineState::Initialised);
  ASSERT_EQ(tallyrig_set_game(engine.get(), R"({"game": {"name": "", "mode": "", "playerCount": 3, "deckCount": 2}})"),
            0);
  const auto& context = engine->preprocessEngine->gameContext();
  EXPECT_EQ(context.game_name, "");
  EXPECT_EQ(context.game_mode, "");
  EXPECT_EQ(context.strategy_id, "");
  EXPECT_EQ(context.strategy_version, "");
  EXPECT_EQ(context.player_count, 3);
  EXPECT_EQ(context.deck_count, 2);

  ASSERT_EQ(tallyrig_set_game(engine.get(), preprocessOverride(kEarlierPreprocessScript).c_str()), 0);
  EXPECT_EQ(engine->preprocessEngine->gameContext().game_name, "新游戏");
  EXPECT_EQ(engine->preprocessEngine->gameContext().game_mode, "经典");
}

// The rollback re-applies the earlier game; it fails only when an engine cannot load
// what worked before. A built-in preprocessing script that does not compile stands in
// for that.
class BrokenBuiltinPreprocessing {
 public:
  explicit BrokenBuiltinPreprocessing(tallyrig::api::EngineHandle& handle) : handle_(handle) {
    kept_ = std::exchange(handle_.preprocessEngine, std::make_unique<PreprocessRulesEngine>("", "function main("));
  }
  ~BrokenBuiltinPreprocessing() { handle_.preprocessEngine = std::move(kept_); }

 private:
  tallyrig::api::EngineHandle& handle_;
  std::unique_ptr<PreprocessRulesEngine> kept_;
};

TEST(ScriptRefusal, AFailedRollbackLeavesNoGame) {
  auto engine = makeEngine(EngineState::Initialised);
  ASSERT_EQ(tallyrig_set_game(engine.get(), gameDocument("旧游戏", nullptr).c_str()), 0);
  EXPECT_TRUE(frameHasIndex(feedText(engine.get(), 0), 0));
  {
    BrokenBuiltinPreprocessing broken(*engine);
    EXPECT_EQ(tallyrig_set_game(engine.get(), preprocessOverride("function main(").c_str()), 5);
    // The rollback's own reason, the built-in script's load failure, replaces the
    // first application's "lua_compile_failed".
    EXPECT_EQ(lastError(engine.get()), refusal("set_game_rollback_failed", "load_bytecode_failed"));
    EXPECT_FALSE(engine->gameSet);
    EXPECT_EQ(engine->gameConfig.gameName, "旧游戏");
    EXPECT_EQ(feedText(engine.get(), 1000), "<null>");
  }
  // A new game starts afresh.
  ASSERT_EQ(tallyrig_set_game(engine.get(), gameDocument("新游戏", nullptr).c_str()), 0);
  EXPECT_TRUE(frameHasIndex(feedText(engine.get(), 2000), 0));
}

}  // namespace
