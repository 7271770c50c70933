// The frame result document as tallyrig_feed returns it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_test_support.h"

namespace {

using tallyrig::testing::EngineState;
using tallyrig::testing::feedText;
using tallyrig::testing::makeEngine;

// The two timings that measure real time, replaced by "T" after checking that they
// are positive numbers.
std::string withMeasuredTimesMasked(std::string document) {
  // The key text includes the opening quote, so a longer timing name that merely ends in frameMs
  // cannot match. The mask is applied to the first match of each key.
  for (const std::string key : {"\"frameMs\":", "\"serializeMs\":"}) {
    const size_t start = document.find(key);
    EXPECT_NE(start, std::string::npos) << key;
    // EXPECT_NE records a failure but does not stop the function. Without this continue, npos plus
    // the key length would wrap round to a meaningless offset.
    if (start == std::string::npos) continue;
    const size_t valueStart = start + key.size();
    // The value runs up to the comma or closing brace, whichever comes first:
    // "frameMs":1.25,"luaResolveMs" yields 1.25 and leaves the comma in place. A null here would
    // make std::stod throw, which also fails the test.
    const size_t valueEnd = document.find_first_of(",}", valueStart);
    EXPECT_GT(std::stod(document.substr(valueStart, valueEnd - valueStart)), 0.0) << key;
    document = document.substr(0, valueStart) + "T" + document.substr(valueEnd);
  }
  return document;
}

// Builds text to compare, not JSON to parse, since the bare T stands where numbers belong.
// frameHead must be an object left open after its last value, because the next piece starts with a
// comma. planType fills both type and routeKey, and a null diagnosticCode leaves the code key out.
std::string expectedDocument(const char* frameHead, const char* planType, const char* diagnosticCode) {
  // The piece carries its own trailing comma because timings always follows it: "cadence_skipped"
  // becomes "code":"cadence_skipped", and null becomes nothing.
  std::string code = diagnosticCode != nullptr ? std::string(R"("code":")") + diagnosticCode + "\"," : "";
  return std::string(frameHead) + R"(,"nextFrameDelayMs":66,"plan":{"type":")" + planType + R"(","routeKey":")" +
         planType +
         R"(","preprocess_fps":15,"target_size":0,"min_region_sample_points":304,"max_roi_upscale":2.0,)"
         R"("overlay_split":0},"preprocess":{"rawRegionCount":0,"stableRegionCount":0,"samplePointCount":0,)"
         R"("evidencePointCountTotal":0,"evidenceMaxPointCount":0,"regions":[]},"recognized":[],)"
         R"("display":{"played_cards":{},"da_da_a_cards_to_restore":[],"dealer_eaten_danzi_cards":[]},)"
         R"("events":[],"sessionLogs":[],"state":{},"diagnostic":{)" +
         code +
         R"("timings":{"preprocessMs":0.0,"inferenceMs":0.0,"postprocessMs":0.0,"luaMs":0.0,"ocrMs":0.0,)"
         R"("frameMs":T,"luaResolveMs":0.0,"specialAreaMs":0.0,"turnPromptMs":0.0,"ackMs":0.0,)"
         R"("serializeMs":T,"ppSampleMs":0.0,"ppClassifyMs":0.0,"ppSuppressMs":0.0,"ppRingFitMs":0.0,)"
         R"("ppRegionsMs":0.0,"ppSplitMs":0.0,"ppMergeMs":0.0,"ppSnapshotMs":0.0,"ppTrackMs":0.0,)"
         R"("ppAssembleMs":0.0,"modelInputDiff":0.0}}})";
}

TEST(FrameDocument, CadenceSkippedFrameHasItsExactText) {
  auto handle = makeEngine(EngineState::GameSet);
  feedText(handle.get(), 1000);
  // 1030 is 30 ms after the accepted frame, short of the 66 ms delay, so the frame is dropped. It
  // still uses up a frame number, hence frameIndex 1.
  const std::string skipped = feedText(handle.get(), 1030);
  EXPECT_EQ(withMeasuredTimesMasked(skipped),
            expectedDocument(R"({"frameIndex":1,"timestampMs":1030)", "dropped", "cadence_skipped"));
}

TEST(FrameDocument, AcceptedFrameRunsEveryStage) {
  auto handle = makeEngine(EngineState::GameSet);
  // ordered_json keeps the keys as written. Plain nlohmann::json would sort them, and the order
  // check below would no longer see the document's own order.
  const nlohmann::ordered_json accepted = nlohmann::ordered_json::parse(feedText(handle.get(), 1000));
  std::vector<std::string> keys;
  for (const auto& item : accepted.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"frameIndex", "timestampMs", "nextFrameDelayMs", "plan", "preprocess",
                                            "recognized", "display", "events", "sessionLogs", "state",
                                            "diagnostic"}));
  // A plain frame has no active region: the built-in planner's values, no detection.
  EXPECT_EQ(accepted["plan"]["type"], "no_active");
  EXPECT_EQ(accepted["plan"]["routeKey"], "no_active");
  EXPECT_EQ(accepted["plan"]["preprocess_fps"], 15);
  EXPECT_TRUE(accepted["recognized"].empty());
  const auto& timings = accepted["diagnostic"]["timings"];
  // 21 durations plus modelInputDiff, the same set that expectedDocument spells out.
  EXPECT_EQ(timings.size(), 22u);
  EXPECT_EQ(timings["inferenceMs"], 0.0);
  // The region pass and the card-tracking step ran and were timed.
  EXPECT_GT(timings["ppClassifyMs"].get<double>(), 0.0);
  EXPECT_GT(timings["luaMs"].get<double>(), 0.0);
  // preprocessMs must cover at least the luaResolveMs share. Equality is allowed, so two very
  // short readings that come out the same still pass.
  EXPECT_GE(timings["preprocessMs"].get<double>(), timings["luaResolveMs"].get<double>());
  EXPECT_GT(accepted["preprocess"]["samplePointCount"].get<int>(), 0);
}

TEST(FrameDocument, NegativeFirstTimestampWaitsForTheGateStart) {
  auto handle = makeEngine(EngineState::GameSet);
  // The gate starts at 0: a negative first timestamp is not due until time reaches 0.
  const std::string early = feedText(handle.get(), -5);
  EXPECT_NE(early.find(R"("timestampMs":-5,)"), std::string::npos);
  EXPECT_NE(early.find(R"("type":"dropped")"), std::string::npos);
  // The same engine accepts time 0 straight after the drop, so the start of the gate is inclusive.
  EXPECT_NE(feedText(handle.get(), 0).find(R"("type":"no_active")"), std::string::npos);
}

}  // namespace
