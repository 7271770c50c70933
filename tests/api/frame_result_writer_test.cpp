/*
 * Pins the text that serializeFrameResult produces for hand-filled FrameResult records, with no
 * engine involved. Key order, number format and optional keys are checked by searching or
 * comparing the raw text, because parsing would hide such differences. Where only structure
 * matters, the text is parsed back into an ordered document. Together the cases separate keys that
 * are written even when empty from keys that appear only when their field carries something.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "api/frame_result_writer.h"

namespace {

using tallyrig::pipeline::FrameResult;
using tallyrig::api::serializeFrameResult;
using Json = nlohmann::ordered_json;

// Parsing throws on malformed text, so a caller also proves that the output is valid JSON. The
// ordered type lets callers check the sequence of keys.
Json written(const FrameResult& result) { return Json::parse(serializeFrameResult(result)); }

TEST(FrameResultWriter, ResetRecordHasNoDiagnosticAndDefaultPlan) {
  FrameResult result;
  result.type = "x";
  // Both fields are set before reset() so that leftovers would show: a surviving type would appear
  // in the plan, and a frame time of 3.0 would bring in a diagnostic object. In the expected text
  // an empty type is still written, while an empty routeKey is left out.
  result.frameMs = 3.0;
  result.reset();
  EXPECT_EQ(serializeFrameResult(result),
            R"({"frameIndex":0,"timestampMs":0,"nextFrameDelayMs":66,"plan":{"type":"","preprocess_fps":15,)"
            R"("target_size":0,"min_region_sample_points":304,"max_roi_upscale":2.0,"overlay_split":0},)"
            R"("preprocess":{"rawRegionCount":0,"stableRegionCount":0,"samplePointCount":0,)"
            R"("evidencePointCountTotal":0,"evidenceMaxPointCount":0,"regions":[]},"recognized":[],)"
            R"("display":{"played_cards":{},"da_da_a_cards_to_restore":[],"dealer_eaten_danzi_cards":[]},)"
            R"("events":[],"sessionLogs":[],"state":{}})");
}

// The diagnostic object appears when code is not empty or frameMs is greater than zero. NaN fails
// that comparison just as 0.0 and -1.0 do. A detail alone is not enough: "why" is lost at 0.0 and
// written at 0.5.
TEST(FrameResultWriter, DiagnosticAppearsForACodeOrAPositiveFrameTime) {
  struct Case {
    const char* code;
    const char* detail;
    double frameMs;
    bool hasDiagnostic;
    // Holds the complete key list of the diagnostic object, joined with commas, and is empty where
    // no object is expected.
    const char* firstKeys;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"", "", 0.0, false, ""},
      {"", "", nan, false, ""},
      {"", "", -1.0, false, ""},
      {"cadence_skipped", "", 0.0, true, "code,timings"},
      {"", "why", 0.0, false, ""},
      {"", "why", 0.5, true, "detail,timings"},
      {"c", "d", 0.5, true, "code,detail,timings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + "/" + c.detail + "/" + std::to_string(c.frameMs));
    FrameResult result;
    result.code = c.code;
    result.detail = c.detail;
    result.frameMs = c.frameMs;
    const Json document = written(result);
    // This has to be an ASSERT: document is const, and operator[] on a const nlohmann object
    // requires the key to exist.
    ASSERT_EQ(document.contains("diagnostic"), c.hasDiagnostic);
    if (!c.hasDiagnostic) continue;
    std::string keys;
    for (const auto& [key, value] : document["diagnostic"].items()) keys += (keys.empty() ? "" : ",") + key;
    EXPECT_EQ(keys, c.firstKeys);
    EXPECT_EQ(document["diagnostic"]["timings"].size(), 22u);
  }
}

TEST(FrameResultWriter, PlanRegionsAndNumbers) {
  FrameResult result;
  result.type = "packed";
  result.routeKey = "packed_640";
  // A small value is written with an exponent, as 1e-05, whereas the default 2.0 keeps its decimal
  // part.
  result.maxRoiUpscale = 1e-05;
  result.overlaySplit = 1;
  // The last two texts, source and areaType, are empty here and their keys are left out, while the
  // empty trackId is still written as "".
  tallyrig::ActiveRegion bare{"region-1", "", 1, 2, 3, 4, 0.5, 2, "active", 40, 0, "", ""};
  // Infinity has no JSON form, so this supportRatio comes out as null.
  tallyrig::ActiveRegion full{"dealer_hand", "track-2", 5, 6, 7, 8,
                                          std::numeric_limits<double>::infinity(), 1, "active", 9, 3,
                                          "hand_active_region_1fps", "dealer_hand"};
  result.preprocess.regions = {bare, full};
  // Deliberately different from the two regions in the list: the writer copies this field and does
  // not count the regions.
  result.preprocess.stableRegionCount = 1;
  result.ppMergeMs = -0.0;
  result.frameMs = std::nan("");
  // A NaN frame time does not bring in the diagnostic object by itself. The code does, which makes
  // the null written for frameMs visible.
  result.code = "x";
  const std::string text = serializeFrameResult(result);
  EXPECT_NE(text.find(R"("plan":{"type":"packed","routeKey":"packed_640","preprocess_fps":15,"target_size":0,)"
                      R"("min_region_sample_points":304,"max_roi_upscale":1e-05,"overlay_split":1})"),
            std::string::npos);
  EXPECT_NE(text.find(R"("regions":[{"id":"region-1","trackId":"","bbox":{"x":1,"y":2,"width":3,"height":4},)"
                      R"("supportRatio":0.5,"stableFrameCount":2,"recordState":"active","samplePointCount":40,)"
                      R"("evidencePointCount":0},{"id":"dealer_hand","trackId":"track-2",)"
                      R"("bbox":{"x":5,"y":6,"width":7,"height":8},"supportRatio":null,"stableFrameCount":1,)"
                      R"("recordState":"active","samplePointCount":9,"evidencePointCount":3,)"
                      R"("source":"hand_active_region_1fps","areaType":"dealer_hand"}]})"),
            std::string::npos);
  EXPECT_NE(text.find(R"("stableRegionCount":1,)"), std::string::npos);
  EXPECT_NE(text.find(R"("frameMs":null,)"), std::string::npos);
  // The sign of negative zero survives, so a comparison by value, where -0.0 equals 0.0, would not
  // be strict enough here.
  EXPECT_NE(text.find(R"("ppMergeMs":-0.0,)"), std::string::npos);
}

TEST(FrameResultWriter, DisplayMembersInOrderAndOnlyWhenCarried) {
  FrameResult result;
  auto& display = result.display;
  // Filled in a different order from the expected text, which sorts the names by byte value.
  // Capitals come first, giving Opposite, next, previous.
  display.played_cards["previous"] = {{"3", "3"}, {"K"}};
  display.played_cards["next"] = {};
  display.played_cards["Opposite"] = {{"大王"}};
  display.player_init_hands = std::vector<std::string>{"A"};
  // An empty list that has been assigned is written as [], whereas an unassigned one has no key at
  // all, as the default document shows.
  display.opposite_init_show_cards = std::vector<std::string>{};
  display.teammate_hand_cards = std::vector<std::string>{"2"};
  display.remaining_cards_override = std::map<std::string, int32_t>{{"K", 3}, {"A", -1}};
  display.clear_remaining_cards_override = true;
  // Presence decides, not the value: once set, false is written too. By contrast,
  // dealer_eaten_danzi_cards is never set here and still appears as [].
  display.screen_blocked = false;
  display.da_da_a_cards_to_restore = {"5"};
  display.available_card_labels_override = std::vector<std::string>{"RA"};
  display.clear_available_card_labels_override = true;
  EXPECT_NE(serializeFrameResult(result).find(
                R"("display":{"played_cards":{"Opposite":[["大王"]],"next":[],"previous":[["3","3"],["K"]]},)"
                R"("player_init_hands":["A"],"opposite_init_show_cards":[],"teammate_hand_cards":["2"],)"
                R"("remaining_cards_override":{"A":-1,"K":3},"clear_remaining_cards_override":true,)"
                R"("screen_blocked":false,"da_da_a_cards_to_restore":["5"],"dealer_eaten_danzi_cards":[],)"
                R"("available_card_labels_override":["RA"],"clear_available_card_labels_override":true})"),
            std::string::npos);
}

TEST(FrameResultWriter, ScriptValuesThatDoNotParseAreDropped) {
  struct Case {
    std::vector<std::string> events;
    // When false, the state text is ignored even if it is valid JSON, and {} is written.
    bool hasState;
    std::string state;
    const char* expected;
  };
  // Each event is JSON text that is parsed and then embedded, so "null" becomes a real null, key
  // order is kept and 2.0 stays 2.0. Text that is cut short or holds a byte that is not UTF-8 is
  // dropped, and an unparsable state falls back to {}.
  const Case cases[] = {
      {{}, false, "{\"a\":1}", R"("events":[],"sessionLogs":[],"state":{})"},
      {{"\"hi\"", "null", "{\"b\":1,\"a\":2.5}"}, true, "null",
       R"("events":["hi",null,{"b":1,"a":2.5}],"sessionLogs":[],"state":null)"},
      {{"\"\xff\"", "[1,"}, true, "{\"x\"", R"("events":[],"sessionLogs":[],"state":{})"},
      {{"3"}, true, "{\"k\":[1,2.0]}", R"("events":[3],"sessionLogs":[],"state":{"k":[1,2.0]})"},
  };
  for (const Case& c : cases) {
    FrameResult result;
    result.events = c.events;
    result.hasState = c.hasState;
    result.state = c.state;
    const std::string text = serializeFrameResult(result);
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
  }
  FrameResult logs;
  // Dropping works entry by entry: the bad entry goes and its valid neighbour stays.
  logs.sessionLogs = {"{\"m\":\"x\"}", "bad"};
  EXPECT_NE(serializeFrameResult(logs).find(R"("sessionLogs":[{"m":"x"}])"), std::string::npos);
}

TEST(FrameResultWriter, ControlCharactersAreEscapedAndInvalidUtf8Throws) {
  FrameResult result;
  result.code = "a\tb\x01";
  EXPECT_NE(serializeFrameResult(result).find(R"("code":"a\tb\u0001")"), std::string::npos);

  FrameResult invalid;
  tallyrig::postprocess::CardDetection card;
  // The byte 0xFF never occurs in UTF-8. Unlike script text, which is dropped when it does not
  // parse, a bad label makes the whole call throw.
  card.label = "R\xff";
  invalid.detections = {card};
  try {
    serializeFrameResult(invalid);
    // Without this line the test would pass when nothing is thrown.
    FAIL() << "no exception";
  } catch (const nlohmann::json::type_error& error) {
    // 316 is the id nlohmann gives to invalid UTF-8 met while dumping, so a type_error with
    // another cause does not pass.
    EXPECT_EQ(error.id, 316);
  }
}

}  // namespace
