/*
 * Runs JSON documents through parseEngineConfig and checks the result, from the ok flag with its
 * code and detail down to single settings. The reader is strict about the document and lenient
 * about its contents: an oversized, unparsable or non-object text fails as a whole, while a wrong
 * type inside a section leaves the default. Some values are limited while parsing; others are
 * stored as given, and the card suit values are limited later by resolveCardSuitSettings. One test
 * replaces the shared logger during the call to count warning lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>

#include <spdlog/sinks/ostream_sink.h>

#include "common/log.h"
#include "config/game_config.h"

namespace {

using tallyrig::config::parseEngineConfig;

// Builds a valid document of an exact byte count by adding spaces after the braces, so that size
// alone decides the outcome. totalBytes must be at least 2, as the subtraction is unsigned and
// would wrap.
std::string paddedObject(size_t totalBytes) { return "{}" + std::string(totalBytes - 2, ' '); }

TEST(GameConfig, SizeLimitAndUnparsableDocuments) {
  struct Case {
    std::string text;
    bool ok;
    const char* detail;
  };
  // The limit is inclusive: 8388608 bytes (8 MiB) pass and one more is refused. An array or null
  // is valid JSON but not an object, and gets the same detail as broken syntax. Block and line
  // comments are both accepted.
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
    // Keeps the failure message short for the rows that are 8 MiB long.
    EXPECT_EQ(config.ok, c.ok) << c.text.substr(0, 40);
    EXPECT_EQ(config.code, c.ok ? 0 : 2);
    EXPECT_EQ(config.detail, c.detail);
    // A refused document has no routes at all, so ok must be looked at before a route is indexed.
    EXPECT_EQ(config.routes.size(), c.ok ? 3u : 0u);
  }
}

TEST(GameConfig, EmptyObjectGivesDefaults) {
  const auto config = parseEngineConfig("{}");
  ASSERT_TRUE(config.ok);
  EXPECT_EQ(config.code, 0);
  EXPECT_EQ(config.detail, "");
  EXPECT_EQ(config.schemaVersion, 1);
  EXPECT_EQ(config.schemaVersionWarning, "");
  EXPECT_EQ(config.gameName, "");
  EXPECT_EQ(config.gameMode, "");
  EXPECT_EQ(config.playMode, "");
  EXPECT_EQ(config.subMode, "");
  EXPECT_EQ(config.customModeName, "");
  EXPECT_EQ(config.playerCount, 4);
  EXPECT_EQ(config.deckCount, 1);
  EXPECT_TRUE(config.areas.empty());
  EXPECT_FALSE(config.showCardPresent);
  EXPECT_FALSE(config.showCardEnabled);
  EXPECT_FALSE(config.showCardEnabledSet);
  for (const auto* rect : {&config.oppositeShowCard, &config.left1ShowCard, &config.left2ShowCard,
                           &config.right1ShowCard, &config.right2ShowCard}) {
    EXPECT_FALSE(rect->set);
  }
  EXPECT_TRUE(config.turnPrompt.enabled);
  EXPECT_EQ(config.turnPrompt.confirmFrames, 3);
  EXPECT_EQ(config.turnPrompt.roi.w, 0.0);
  EXPECT_EQ(config.turnPrompt.fallbackRoi.w, 0.0);
  EXPECT_EQ(config.turnPrompt.ocrKeywords.size(), 2u);
  // Valid and usable are separate answers: with both regions of zero width, the default prompt
  // passes isValid but not isUsable, although it is enabled.
  EXPECT_TRUE(config.turnPrompt.isValid());
  EXPECT_FALSE(config.turnPrompt.isUsable());
  EXPECT_TRUE(config.blockAreas.empty());
  EXPECT_TRUE(config.ocrAreasGong.empty());
  EXPECT_TRUE(config.ocrAreasLiangPai.empty());
  EXPECT_TRUE(config.active.empty());
  EXPECT_TRUE(config.keywordDirect.empty());
  EXPECT_TRUE(config.universalCandidates.empty());
  EXPECT_TRUE(config.negativeUiRing.empty());
  EXPECT_TRUE(config.evidence.enabled);
  EXPECT_EQ(config.evidence.min_points, 1);
  EXPECT_TRUE(config.evidence.apply_to_hand);
  EXPECT_TRUE(config.evidence.include_defaults);
  EXPECT_TRUE(config.evidence.rules.empty());
  EXPECT_EQ(config.preprocess.sampleLongSidePoints, 378);
  EXPECT_EQ(config.preprocess.minRegionSamplePoints, 35);
  // The exact comparison needs a double field: 0.4f widened to double differs from 0.4.
  EXPECT_EQ(config.preprocess.stableMinSupportRatio, 0.4);
  EXPECT_EQ(config.preprocess.trackTtlFrames, 45);
  EXPECT_EQ(config.minConfirmVotes, 4);
  EXPECT_EQ(config.confirmationReason, "default_no_complete_window");
  // Without a card_suit section the script values are marked not valid, while the two capabilities
  // default to on.
  EXPECT_FALSE(config.cardSuit.valid);
  EXPECT_TRUE(config.capabilityCardSuit);
  EXPECT_TRUE(config.capabilityWildJoker);
  EXPECT_EQ(config.inference.numThreads, 0);
  EXPECT_EQ(config.inference.inputReuseEps, 0.005);
  EXPECT_EQ(config.inference.inputReuseMaxMs, 500);
  EXPECT_EQ(config.packed320.inputWidth, 0);
  EXPECT_EQ(config.fullFallback.path, "");
  EXPECT_EQ(config.modelsWarning, "");
  EXPECT_EQ(config.lua.businessText, "");
  EXPECT_EQ(config.lua.preprocessText, "");
  EXPECT_EQ(config.lua.businessStatus, "builtin");
  EXPECT_EQ(config.lua.preprocessStatus, "builtin");
  // The routes exist without any models section, and their order is fixed, as code such as the
  // lines below reaches them by index.
  ASSERT_EQ(config.routes.size(), 3u);
  EXPECT_EQ(config.routes[0].name, "packed_320");
  EXPECT_EQ(config.routes[1].name, "packed_640");
  EXPECT_EQ(config.routes[2].name, "full_fallback");
}

TEST(GameConfig, GameSectionAndIntegerLeniency) {
  struct Case {
    const char* document;
    int32_t playerCount;
    int32_t deckCount;
    const char* gameName;
  };
  // An integer is taken as it is, even 0 or -2. A number written with a point or an exponent is
  // floating point to the JSON parser, so 2.0 and 1e1 leave the defaults 1 and 4. 4294967299 is
  // 2^32 + 3 and is cut to 3. A game section that is an array is skipped as a whole.
  const Case cases[] = {
      {R"({"game": {"name": "斗地主", "playerCount": 3, "deckCount": 2}})", 3, 2, "斗地主"},
      {R"({"game": {"playerCount": "4", "deckCount": 2.0, "name": 5}})", 4, 1, ""},
      {R"({"game": {"playerCount": 0, "deckCount": -2}})", 0, -2, ""},
      {R"({"game": {"playerCount": 1e1, "deckCount": true}})", 4, 1, ""},
      {R"({"game": {"playerCount": 4294967299}})", 3, 1, ""},  // a plain cast to int32
      {R"({"game": {"playerCount": null, "name": null}})", 4, 1, ""},
      {R"({"game": [1, 2]})", 4, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    const auto config = parseEngineConfig(c.document);
    ASSERT_TRUE(config.ok);
    EXPECT_EQ(config.playerCount, c.playerCount);
    EXPECT_EQ(config.deckCount, c.deckCount);
    EXPECT_EQ(config.gameName, c.gameName);
  }
  const auto texts = parseEngineConfig(
      R"({"game": {"mode": "双明", "playMode": "p", "subMode": "s", "customModeName": "c"}})");
  EXPECT_EQ(texts.gameMode, "双明");
  EXPECT_EQ(texts.playMode, "p");
  EXPECT_EQ(texts.subMode, "s");
  EXPECT_EQ(texts.customModeName, "c");
}

TEST(GameConfig, SchemaVersionWarnings) {
  // A version below 1 or of another type is replaced by 1 and explained in the warning, yet the
  // document stays ok. The two warning texts tell a bad range from a bad type.
  const std::tuple<const char*, int32_t, const char*> cases[] = {
      {R"({"schemaVersion": 2})", 2, ""},
      {R"({"schemaVersion": 0})", 1, "schemaVersion_not_positive"},
      {R"({"schemaVersion": -3})", 1, "schemaVersion_not_positive"},
      {R"({"schemaVersion": 1.5})", 1, "schemaVersion_not_integer"},
      {R"({"schemaVersion": "2"})", 1, "schemaVersion_not_integer"},
  };
  for (const auto& [document, version, warning] : cases) {
    const auto config = parseEngineConfig(document);
    ASSERT_TRUE(config.ok) << document;
    EXPECT_EQ(config.schemaVersion, version) << document;
    EXPECT_EQ(config.schemaVersionWarning, warning) << document;
  }
}

TEST(GameConfig, PreprocessSettingsAndSamplePointsGate) {
  struct Case {
    const char* preprocess;
    int32_t minRegionSamplePoints;
    const char* warnedValue;  // null: no warning line
  };
  // The accepted range is 1 to 64. A value above it is swapped for 35 with a warning, one below it
  // becomes 1 in silence, and a non-integer leaves the default 35, also in silence. The cast comes
  // before the range check: 4294967296 is 2^32 and turns into 0, so it ends as 1 instead of
  // causing a warning.
  const Case cases[] = {
      {R"({"minRegionSamplePoints": 304})", 35, "304"},
      {R"({"minRegionSamplePoints": 65})", 35, "65"},
      {R"({"minRegionSamplePoints": 4294967296})", 1, nullptr},  // wraps to 0 first
      {R"({"minRegionSamplePoints": 64})", 64, nullptr},
      {R"({"minRegionSamplePoints": 1})", 1, nullptr},
      {R"({"minRegionSamplePoints": 0})", 1, nullptr},
      {R"({"minRegionSamplePoints": -5})", 1, nullptr},
      {R"({"minRegionSamplePoints": 20.5})", 35, nullptr},
      {R"({"minRegionSamplePoints": "40"})", 35, nullptr},
      {R"({})", 35, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preprocess);
    // A fresh stream for each row keeps the lines of one row from counting for the next. The sink
    // holds a reference to it, so the stream is declared before the logger and destroyed after it.
    std::ostringstream out;
    auto logger = std::make_shared<spdlog::logger>("gate", std::make_shared<spdlog::sinks::ostream_sink_mt>(out));
    // spdlog loggers start at info level; trace lets lower levels through, so a row that expects
    // silence would catch a debug line too.
    logger->set_level(spdlog::level::trace);
    tallyrig::log::setSharedLogger(logger, tallyrig::log::Severity::Verbose);
    const auto config = parseEngineConfig(std::string("{\"preprocess\": ") + c.preprocess + "}");
    // Done right after the call and before the ASSERT, which can leave the test early: the sink
    // refers to out, and out is gone when this iteration ends.
    tallyrig::log::setSharedLogger(nullptr);
    ASSERT_TRUE(config.ok);
    EXPECT_EQ(config.preprocess.minRegionSamplePoints, c.minRegionSamplePoints);
    const std::string lines = out.str();
    if (c.warnedValue != nullptr) {
      // The newline count checks that the value is warned about once and not repeated.
      EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
      EXPECT_NE(lines.find("[tallyrig::config::parseEngineConfig] preprocess.minRegionSamplePoints="), std::string::npos);
      EXPECT_NE(lines.find(" looks like the Lua effective threshold; using native component gate 35"),
                std::string::npos);
      // The space after the value makes the match exact: without it, 65 would also be found in
      // 650.
      EXPECT_NE(lines.find(std::string("minRegionSamplePoints=") + c.warnedValue + " "), std::string::npos) << lines;
    } else {
      EXPECT_EQ(lines, "");
    }
  }
}

TEST(GameConfig, PreprocessValuesAreTakenInTheirTypesWithoutRanges) {
  // Fields in seconds and ratios accept integers as well, so holdSeconds 2 becomes 2.0. Negative
  // numbers and a ratio of 7 are stored unchanged. Integer fields refuse 8.0 and "60", which
  // leaves maxTracks at 32 and trackTtlFrames at 45.
  const auto config = parseEngineConfig(R"({"preprocess": {
      "sampleLongSidePoints": 500, "holdSeconds": 2, "suppressionPropagationSeconds": 1.5,
      "cooldownSeconds": -1, "minRegionAreaPx": 0, "stableMinSupportRatio": 7,
      "regionConfirmFrames": -2, "horizontalMergeGapSamplePoints": 3, "maxTracks": 8.0,
      "missingGraceFrames": 9, "trackTtlFrames": "60", "mergeGapMinPx": 99, "applyToHand": true}})");
  ASSERT_TRUE(config.ok);
  const auto& p = config.preprocess;
  EXPECT_EQ(p.sampleLongSidePoints, 500);
  EXPECT_EQ(p.holdSeconds, 2.0);
  EXPECT_EQ(p.suppressionPropagationSeconds, 1.5);
  EXPECT_EQ(p.cooldownSeconds, -1.0);
  EXPECT_EQ(p.minRegionAreaPx, 0);
  EXPECT_EQ(p.stableMinSupportRatio, 7.0);
  EXPECT_EQ(p.regionConfirmFrames, -2);
  EXPECT_EQ(p.horizontalMergeGapSamplePoints, 3);
  EXPECT_EQ(p.maxTracks, 32);
  EXPECT_EQ(p.missingGraceFrames, 9);
  EXPECT_EQ(p.trackTtlFrames, 45);
  // Keys the document does not offer stay at their defaults.
  EXPECT_EQ(p.mergeGapMinPx, 10);
  EXPECT_FALSE(p.applyToHand);
}

TEST(GameConfig, RuntimeSections) {
  // Flags must be JSON booleans: wild_joker_enabled 1 stays unset, and the capability "no" leaves
  // the default true. An empty reason is still a string, so it replaces the default text.
  const auto config = parseEngineConfig(R"({
      "runtimeConfig": {"confirmation": {"min_confirm_votes": 9, "reason": ""},
                        "card_suit": {"enabled": false, "wild_joker_enabled": 1, "max_mse_exclusive": 500,
                                      "red_min_margin": -2, "below_width_factor": "1.5",
                                      "boundary_expansion_enabled": true, "black_min_margin": 0}},
      "runtimeCapabilities": {"card_suit": false, "wild_joker": "no"}})");
  ASSERT_TRUE(config.ok);
  EXPECT_EQ(config.minConfirmVotes, 9);
  EXPECT_EQ(config.confirmationReason, "");
  const auto& suit = config.cardSuit;
  EXPECT_TRUE(suit.valid);
  EXPECT_EQ(suit.enabled, false);
  EXPECT_FALSE(suit.wild_joker_enabled.has_value());
  EXPECT_EQ(suit.boundary_expansion_enabled, true);
  EXPECT_EQ(suit.max_mse_exclusive, 500.0);  // stored unchanged; matching clamps it
  EXPECT_EQ(suit.red_min_margin, -2.0);
  EXPECT_EQ(suit.black_min_margin, 0.0);
  EXPECT_FALSE(suit.below_width_factor.has_value());
  EXPECT_FALSE(suit.dealer_hand_scan_right.has_value());
  EXPECT_FALSE(config.capabilityCardSuit);
  EXPECT_TRUE(config.capabilityWildJoker);
  // Carries the parsed section on through the merge: the 500 that parsing kept is cut to 225 here.
  const auto resolved = tallyrig::config::resolveCardSuitSettings(
      suit, config.gameName, config.gameMode,
      tallyrig::config::compatibilityCardSuitSettings(config.gameName, config.gameMode));
  EXPECT_EQ(resolved.max_mse_exclusive, 225.0);

  // valid tells that card_suit is an object, not that it holds anything: {} is valid with its
  // fields unset, [] is not valid. The 2.0 votes are floating point, so the default 4 stays.
  const auto empty = parseEngineConfig(R"({"runtimeConfig": {"card_suit": {}, "confirmation": {"min_confirm_votes": 2.0}}})");
  EXPECT_TRUE(empty.cardSuit.valid);
  EXPECT_FALSE(empty.cardSuit.enabled.has_value());
  EXPECT_EQ(empty.minConfirmVotes, 4);
  EXPECT_FALSE(parseEngineConfig(R"({"runtimeConfig": {"card_suit": []}})").cardSuit.valid);
}

TEST(GameConfig, ModelsAreRecordedOnly) {
  // The stated width 640 disagrees with the 320 of the packed_320 route. It is stored and leads to
  // a warning, but the route keeps its own size.
  const auto config = parseEngineConfig(R"({"models": {"packed320": {"inputWidth": 640, "path": "x.onnx"},
                                                      "fullFallback": {"inputHeight": 640}}})");
  ASSERT_TRUE(config.ok);
  EXPECT_EQ(config.packed320.inputWidth, 640);
  EXPECT_EQ(config.packed320.path, "x.onnx");
  EXPECT_EQ(config.fullFallback.inputHeight, 640);
  EXPECT_EQ(config.modelsWarning, "models_packed320_inputWidth_mismatch");
  ASSERT_EQ(config.routes.size(), 3u);
  EXPECT_EQ(config.routes[0].inputWidth, 320);
}

TEST(GameConfig, InferenceSectionUsesTheEngineConfigurationReader) {
  // Range and type are handled differently: 512 threads are clamped to 256, but 250.5 is no
  // integer and falls back to 500 instead of being rounded.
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
  // The limit for one script is 4194304 bytes (4 MiB), inclusive. Both texts fit within the 8 MiB
  // allowed for the document, so it is the script's own limit that decides.
  const std::string huge(4194305, 'x');
  const std::string largest(4194304, 'y');
  // Accepted means a non-empty string within the limit, not working Lua: a lone p or a run of y is
  // no Lua program and still passes. An oversized text stays in businessText beside
  // compile_failed, so the status has to be read along with the text. An empty string or a
  // non-string counts as no override.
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
  // The reason names the script concerned, so the preprocess side is checked with the same
  // oversized text.
  const auto tooLarge = parseEngineConfig("{\"lua\":{\"preprocess\":\"" + huge + "\"}}");
  EXPECT_EQ(tooLarge.lua.preprocessStatus, "compile_failed");
  EXPECT_EQ(tooLarge.lua.preprocessReason, "lua_preprocess_too_large");
}

TEST(GameConfig, CopyIsIndependentOfTheOriginal) {
  // The copy is taken before the original changes, so text or areas shared between the two objects
  // would show up in the checks on the copy.
  auto original = parseEngineConfig(R"({"lua":{"business":"a"}})");
  original.blockAreas.push_back({0.1, 0.1, 0.2, 0.2});
  auto copy = original;
  original.lua.businessText = "changed";
  original.blockAreas.clear();
  EXPECT_EQ(copy.lua.businessText, "a");
  EXPECT_EQ(copy.blockAreas.size(), 1u);
}

}  // namespace
