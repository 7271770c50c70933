#include <gtest/gtest.h>

#include <string>

#include "config/game_config.h"

namespace {

using tallyrig::config::parseEngineConfig;

std::string paddedObject(size_t totalBytes) { return "{}" + std::string(totalBytes - 2, ' '); }

TEST(GameConfig, SizeLimitAndUnparsableDocuments) {
  struct Case {
    std::string text;
    bool ok;
    const char* detail;
  };
  const Case cases[] = {
      {paddedObject(8388608), true, ""},
      {paddedObject(8388609), false, "json_too_large"},
      {"[]", false, "json_parse_failed"},
      {"null", false, "json_parse_failed"},
      {"{\"game\":", false, "json_parse_failed"},
      {"/* a game */ {\"lua\": {} // trailing\n}", true, ""},
  };
  for (const Case& c : cases) {
    const auto config = parseEngineConfig(c.text);
    EXPECT_EQ(config.ok, c.ok) << c.text.substr(0, 40);
    EXPECT_EQ(config.code, c.ok ? 0 : 2);
    EXPECT_EQ(config.detail, c.detail);
    EXPECT_EQ(config.routes.size(), c.ok ? 3u : 0u);
  }
}

TEST(GameConfig, EmptyObjectGivesDefaults) {
  const auto config = parseEngineConfig("{}");
  ASSERT_TRUE(config.ok);
  EXPECT_TRUE(config.blockAreas.empty());
  EXPECT_EQ(config.inference.numThreads, 0);
  EXPECT_EQ(config.inference.inputReuseEps, 0.005);
  EXPECT_EQ(config.inference.inputReuseMaxMs, 500);
  EXPECT_EQ(config.lua.businessText, "");
  EXPECT_EQ(config.lua.preprocessText, "");
  EXPECT_EQ(config.lua.businessStatus, "builtin");
  EXPECT_EQ(config.lua.preprocessStatus, "builtin");
  ASSERT_EQ(config.routes.size(), 3u);
  EXPECT_EQ(config.routes[2].name, "full_fallback");
}

TEST(GameConfig, InferenceSectionUsesTheEngineConfigurationReader) {
  const auto config =
      parseEngineConfig(R"({"inference":{"numThreads":512,"inputReuseEps":0.02,"inputReuseMaxMs":250.5}})");
  ASSERT_TRUE(config.ok);
  EXPECT_EQ(config.inference.numThreads, 256);
  EXPECT_EQ(config.inference.inputReuseEps, 0.02);
  EXPECT_EQ(config.inference.inputReuseMaxMs, 500);
}

TEST(GameConfig, LuaOverrides) {
  struct Case {
    std::string lua;
    std::string business;
    const char* businessStatus;
    const char* businessReason;
    const char* preprocessStatus;
  };
  const std::string huge(4194305, 'x');
  const std::string largest(4194304, 'y');
  const Case cases[] = {
      {R"({"business":"","preprocess":""})", "", "builtin", "", "builtin"},
      {R"({"business":"function main() end"})", "function main() end", "accepted", "", "builtin"},
      {R"({"business":42,"preprocess":"p"})", "", "builtin", "", "accepted"},
      {R"("not an object")", "", "builtin", "", "builtin"},
      {"{\"business\":\"" + largest + "\"}", largest, "accepted", "", "builtin"},
      {"{\"business\":\"" + huge + "\"}", huge, "compile_failed", "lua_business_too_large", "builtin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lua.substr(0, 40));
    const auto config = parseEngineConfig("{\"lua\":" + c.lua + "}");
    ASSERT_TRUE(config.ok);
    EXPECT_EQ(config.lua.businessText, c.business);
    EXPECT_EQ(config.lua.businessStatus, c.businessStatus);
    EXPECT_EQ(config.lua.businessReason, c.businessReason);
    EXPECT_EQ(config.lua.preprocessStatus, c.preprocessStatus);
  }
  const auto tooLarge = parseEngineConfig("{\"lua\":{\"preprocess\":\"" + huge + "\"}}");
  EXPECT_EQ(tooLarge.lua.preprocessStatus, "compile_failed");
  EXPECT_EQ(tooLarge.lua.preprocessReason, "lua_preprocess_too_large");
}

TEST(GameConfig, CopyIsIndependentOfTheOriginal) {
  auto original = parseEngineConfig(R"({"lua":{"business":"a"}})");
  original.blockAreas.push_back({0.1, 0.1, 0.2, 0.2});
  auto copy = original;
  original.lua.businessText = "changed";
  original.blockAreas.clear();
  EXPECT_EQ(copy.lua.businessText, "a");
  EXPECT_EQ(copy.blockAreas.size(), 1u);
}

}  // namespace
