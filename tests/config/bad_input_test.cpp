// Documents a hostile or broken page could send: each one gives either success with
// defaults or the failure code and detail of the document rules, never a crash.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "config/game_config.h"

namespace {

using tallyrig::config::GameConfig;
using tallyrig::config::parseEngineConfig;

const char* const kSections[] = {"schemaVersion", "game",   "areas",         "turnPrompt", "colorRules",
                                 "preprocess",    "inference", "runtimeConfig", "runtimeCapabilities",
                                 "models",        "lua"};

// Raw JSON text that is pasted into documents, so each entry has to be valid JSON by itself. The
// integers sit at the edges: one above the 32-bit signed maximum, the 64-bit signed minimum and
// the 64-bit unsigned maximum. The exponents stay within the range of a double, since an
// overflowing one would fail the parse instead of testing the readers.
const char* const kOddValues[] = {"null", "true", "0", "-1", "2147483648", "-9223372036854775808",
                                  "18446744073709551615", "1.5", "1e308", "-1e-308", "\"\"", "\"x\"",
                                  "[]", "[null]", "{}", "{\"\": null}"};

TEST(GameConfigBadInput, EverySectionOfEveryTypeIsAccepted) {
  for (const char* section : kSections) {
    for (const char* value : kOddValues) {
      const std::string document = std::string("{\"") + section + "\": " + value + "}";
      const GameConfig config = parseEngineConfig(document);
      // An empty "turnPrompt" object asks for a region the document does not give.
      const bool refused = std::string(section) == "turnPrompt" && value[0] == '{';
      // Two of the values, {} and {"": null}, start with a brace and are refused with code 3. A
      // "turnPrompt" of another type, such as null or an array, is accepted.
      EXPECT_EQ(config.ok, !refused) << document;
      EXPECT_EQ(config.code, refused ? 3 : 0) << document;
    }
  }
}

TEST(GameConfigBadInput, InnerMembersOfEveryTypeAreAccepted) {
  // Each % stands for one odd value, and all marks in a pattern get the same value. "turnPrompt"
  // is switched off in the last pattern, so that the missing region does not get the document
  // refused.
  const char* const inner[] = {
      R"("game": {"name": %}, "areas": {"areas": {"dealer": %}, "showCard": {"enabled": true, "position": %}})",
      R"("areas": {"showCard": {"enabled": true, "position": {"opposite": %}}, "blockAreas": [%, %]})",
      R"("colorRules": {"active": [%], "evidence": {"rules": [%], "minPoints": %}})",
      R"("runtimeConfig": {"confirmation": %, "card_suit": {"enabled": %, "max_mse_exclusive": %}})",
      R"("models": {"packed320": {"inputWidth": %}}, "lua": {"business": %}, "inference": {"numThreads": %})",
      R"("turnPrompt": {"enabled": false, "confirmFrames": %})",
  };
  for (const char* pattern : inner) {
    for (const char* value : kOddValues) {
      std::string document = std::string("{") + pattern + "}";
      // The search restarts at the beginning after each replacement. It ends because none of the
      // odd values contains a % itself.
      for (size_t at = document.find('%'); at != std::string::npos; at = document.find('%')) {
        document.replace(at, 1, value);
      }
      const GameConfig config = parseEngineConfig(document);
      EXPECT_TRUE(config.ok) << document << " -> " << config.detail;
    }
  }
}

TEST(GameConfigBadInput, HugeArraysStayWithinTheirLimits) {
  std::string rects;
  for (int i = 0; i < 80000; ++i) rects += R"({"x":0,"y":0,"w":0.1,"h":0.1},)";
  // Removes the comma after the last rectangle, which JSON does not allow before a closing
  // bracket.
  rects.pop_back();
  const std::string document = "{\"areas\": {\"blockAreas\": [" + rects + "], \"ocrAreasGong\": [" + rects +
                               "]}, \"colorRules\": {\"active\": [" + rects + "]}, \"turnPrompt\": {\"enabled\": "
                               "false}}";
  // A rectangle with its comma takes 30 bytes, so three copies of 80000 come to about 7.2 million
  // bytes. Raising the count much further would break this bound.
  ASSERT_LE(document.size(), 8388608u);
  const GameConfig config = parseEngineConfig(document);
  ASSERT_TRUE(config.ok);
  EXPECT_EQ(config.blockAreas.size(), 32u);
  EXPECT_EQ(config.ocrAreasGong.size(), 32u);
  // The colour rule list has a larger cap than the area lists and takes plain rectangle objects as
  // entries.
  EXPECT_EQ(config.active.size(), 256u);

  std::string keywords;
  for (int i = 0; i < 100000; ++i) keywords += "\"k\",";
  keywords += "5";
  const GameConfig many = parseEngineConfig(
      "{\"turnPrompt\": {\"roi\": {\"x\": 0, \"y\": 0, \"w\": 1, \"h\": 1}, \"ocr\": {\"keywords\": [" + keywords +
      "]}}}");
  ASSERT_TRUE(many.ok) << many.detail;
  // All the keywords are the same "k", so a count of 16 also shows that duplicates are kept and
  // use up places.
  EXPECT_EQ(many.turnPrompt.ocrKeywords.size(), 16u);
}

TEST(GameConfigBadInput, DeepNestingIsParsedOrRefusedWithoutOverflow) {
  // Code that recurses once per level, in parsing, reading or destroying the value, could exhaust
  // the stack at 200000 levels. Both depths must give the same outcome: a well-formed value of the
  // wrong type is ignored.
  for (const int depth : {1000, 200000}) {
    SCOPED_TRACE(depth);
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    const GameConfig inGame = parseEngineConfig("{\"game\": {\"name\": " + nested + "}}");
    EXPECT_TRUE(inGame.ok);
    const GameConfig inAreas = parseEngineConfig("{\"areas\": {\"areas\": {\"dealer\": " + nested + "}}}");
    EXPECT_TRUE(inAreas.ok);
    EXPECT_TRUE(inAreas.areas.empty());
    // The brackets are never closed, so this is a syntax error rather than a value of the wrong
    // type.
    const GameConfig unclosed = parseEngineConfig("{\"game\": " + std::string(depth, '['));
    EXPECT_EQ(unclosed.detail, "json_parse_failed");
  }
}

TEST(GameConfigBadInput, UnreadableTextIsRefusedAsUnparsable) {
  const std::string cases[] = {
      std::string("{\"game\": {\"name\": \"\xff\xfe\"}}"),                 // invalid UTF-8
      std::string("{\"game\": {\"name\": \"\xc3\"}}"),                     // truncated sequence
      std::string("{\"game\": {\"name\": \"\xed\xa0\x80\"}}"),             // encoded surrogate
      std::string("{\"game\": {\"name\": \"\\ud800\"}}"),                  // lone escaped surrogate
      std::string("{\"game\": {\"name\": \"a\0b\"}}", 23),                 // raw NUL in a string
      "{\"iouThreshold\": NaN}",
      "{\"a\": Infinity}",
      "{\"a\": 1e999}",
      "{\"a\": -1e999}",
      // The parser cannot hand a rectangle an infinity: the whole document fails.
      R"({"areas": {"dealer": {"x": 1e400, "y": 0, "w": 0.1, "h": 0.1}}})",
      R"({"areas": {"blockAreas": [{"x": 0, "y": -1e400, "w": 0.1, "h": 0.1}]}})",
      R"({"turnPrompt": {"roi": {"x": 0, "y": 0, "width": 1e400, "height": 0.1}}})",
      "{\"a\": 01}",
      "{\"a\": 1,}",
      "{'a': 1}",
      "",
      "   ",
      "/* only a comment */",
  };
  for (const std::string& text : cases) {
    const GameConfig config = parseEngineConfig(text);
    EXPECT_FALSE(config.ok) << text;
    // Code 2 means the text did not parse at all, unlike code 3, which is for a readable document
    // whose "turnPrompt" is refused.
    EXPECT_EQ(config.code, 2) << text;
    EXPECT_EQ(config.detail, "json_parse_failed") << text;
    EXPECT_TRUE(config.routes.empty());
  }
  // Valid UTF-8 from every plane passes through untouched.
  const GameConfig chinese = parseEngineConfig("{\"game\": {\"name\": \"掼蛋 \\u00e9 \xf0\x9f\x82\xa1\"}}");
  ASSERT_TRUE(chinese.ok);
  EXPECT_EQ(chinese.gameName, "掼蛋 \xc3\xa9 \xf0\x9f\x82\xa1");
}

// Random documents made of the keys the parser reads and values of every type.
TEST(GameConfigBadInput, RandomDocumentsNeverCrash) {
  const std::vector<std::string> keys = {
      "schemaVersion", "game", "name", "playerCount", "areas", "turnPrompt", "showCard", "enabled", "position",
      "opposite", "blockAreas", "dealer", "x", "y", "w", "h", "width", "colorRules", "active", "evidence",
      "rules", "rMin", "dominantChannel", "preprocess", "minRegionSamplePoints", "runtimeConfig",
      "confirmation", "card_suit", "capsuleProbe", "minW", "ocr", "keywords", "region", "roi", "lua",
      "business", "models", "packed320", "inference", "numThreads"};
  // The fixed seed gives the same documents on each run of a build, so a failure can be repeated.
  std::mt19937 random(20261231);
  // A named std::function rather than auto, because the lambda captures value by reference and
  // calls itself through it.
  std::function<std::string(int)> value = [&](int depth) -> std::string {
    // Below depth 5 all eight kinds are possible. From depth 5 on only kinds 0 to 5 remain, which
    // are scalars, so the recursion must end.
    const int kind = static_cast<int>(random() % (depth > 4 ? 6 : 8));
    switch (kind) {
      case 0: return "null";
      case 1: return random() % 2 ? "true" : "false";
      // The generator yields 0 to 4294967295, so the subtraction covers the whole signed 32-bit
      // range. It is done in 64 bits so that small draws become negative instead of wrapping.
      case 2: return std::to_string(static_cast<int64_t>(random()) - 2147483648LL);
      // Gives -0.5 to 1.499, so coordinates fall inside and outside 0 to 1; a draw of 700 becomes
      // 0.2.
      case 3: return std::to_string(static_cast<double>(random() % 2000) / 1000.0 - 0.5);
      case 4: return "\"" + keys[random() % keys.size()] + "\"";
      case 5: return "\"roi\"";
      case 6: {
        std::string array = "[";
        // The comma is left out when n is 1, the last element: n = 3 writes three values and two
        // commas.
        for (int n = static_cast<int>(random() % 4); n > 0; --n) array += value(depth + 1) + (n > 1 ? "," : "");
        return array + "]";
      }
      default: {
        std::string object = "{";
        for (int n = static_cast<int>(random() % 6); n > 0; --n) {
          object += "\"" + keys[random() % keys.size()] + "\":" + value(depth + 1) + (n > 1 ? "," : "");
        }
        return object + "}";
      }
    }
  };
  for (int i = 0; i < 2000; ++i) {
    std::string document = "{";
    for (int n = static_cast<int>(random() % 8); n > 0; --n) {
      document += "\"" + keys[random() % keys.size()] + "\":" + value(0) + (n > 1 ? "," : "");
    }
    document += "}";
    const GameConfig config = parseEngineConfig(document);
    if (config.ok) {
      EXPECT_EQ(config.code, 0);
      EXPECT_LE(config.areas.size(), 32u);
      EXPECT_LE(config.blockAreas.size(), 32u);
      EXPECT_LE(config.turnPrompt.ocrKeywords.size(), 16u);
      EXPECT_GE(config.preprocess.minRegionSamplePoints, 1);
      EXPECT_LE(config.preprocess.minRegionSamplePoints, 64);
    } else {
      // The generator writes only valid JSON, so code 2 would be wrong here. The one allowed
      // refusal is code 3 with a detail that starts with "turnPrompt", which rfind at position 0
      // checks.
      EXPECT_EQ(config.code, 3) << document;
      EXPECT_EQ(config.detail.rfind("turnPrompt", 0), 0u) << document;
    }
  }
}

}  // namespace
