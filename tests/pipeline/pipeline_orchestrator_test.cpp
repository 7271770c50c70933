/*
 * Feeds single frames through processFrame and checks what the result, the frame counter and the
 * due time say afterwards. The fixture's two script texts steer it: the plan text picks the route,
 * the tracking text picks the display. A frame first passes the cadence gate, then the region pass
 * and the planner, and it reaches the card-tracking step only with a usable plan. Gate and counter
 * carry over between the feeds of one fixture, so the timestamps and the order of feeds within a
 * test matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include <spdlog/sinks/ostream_sink.h>

#include "common/log.h"

#include "pipeline/detection_mode.h"
#include "pipeline_fixture.h"

namespace {

using pipeline_test::PipelineUnderTest;
using tallyrig::pipeline::FrameResult;

TEST(ProcessFrame, SkippedFramesAnswerCadenceSkippedAndRepeatTheNextIndex) {
  PipelineUnderTest under;
  // Masks the whole frame, which gives the check of pixels[0] at the end its meaning: the 120
  // would be lost if masking wrote into the caller's buffer.
  under.config.blockAreas = {{0, 0, 1, 1}};
  const FrameResult first = under.feed(1000);
  EXPECT_EQ(first.frameIndex, 0);
  EXPECT_EQ(first.type, "no_active");
  EXPECT_EQ(first.routeKey, "no_active");
  EXPECT_EQ(first.code, "");
  EXPECT_EQ(under.frameCounter, 1u);
  // A rate of 15 gives 1000 / 15 = 66 whole milliseconds, and the gate opens 10 ms before 1000 +
  // 66, so a frame arriving slightly early still counts.
  EXPECT_EQ(under.nextFrameDueMs, 1056);

  const FrameResult skipped = under.feed(1030);
  EXPECT_EQ(skipped.frameIndex, 1);
  EXPECT_EQ(skipped.timestampMs, 1030);
  EXPECT_EQ(skipped.type, "dropped");
  EXPECT_EQ(skipped.routeKey, "dropped");
  EXPECT_EQ(skipped.code, "cadence_skipped");
  // The delay is that of the planned rate, not the 26 ms left until 1056.
  EXPECT_EQ(skipped.nextFrameDelayMs, 66);
  EXPECT_GT(skipped.frameMs, 0.0);
  EXPECT_EQ(skipped.luaMs, 0.0);  // nothing after the gate ran
  EXPECT_TRUE(skipped.display.played_cards.empty());
  EXPECT_EQ(under.frameCounter, 1u);

  // The due time is inclusive. This frame takes index 1, which the skipped frame reported without
  // using it up.
  const FrameResult next = under.feed(1056);
  EXPECT_EQ(next.frameIndex, 1);
  EXPECT_EQ(under.frameCounter, 2u);
  EXPECT_EQ(under.pixels[0], 120);  // the masked copy never writes the caller's pixels
}

TEST(ProcessFrame, FrameDelayFollowsThePlannedRate) {
  struct Case {
    int rate;
    int64_t delay;
  };
  // The delay is 1000 / rate in whole milliseconds: 30 gives 33, 7 gives 142 and 1000 gives 1. A
  // rate of 0 cannot be divided by and falls back to the 66 ms of rate 15.
  for (const Case c : {Case{0, 66}, Case{30, 33}, Case{7, 142}, Case{1000, 1}}) {
    SCOPED_TRACE(c.rate);
    PipelineUnderTest under("{plan_type = \"no_active\", preprocess_fps = " + std::to_string(c.rate) + "}");
    const FrameResult out = under.feed(1000);
    EXPECT_EQ(out.type, "no_active");
    EXPECT_EQ(out.nextFrameDelayMs, c.delay);
    if (c.rate > 0) {
      EXPECT_EQ(out.preprocessFps, c.rate);
    }
    EXPECT_EQ(tallyrig::pipeline::nextFrameDelayForRate(c.rate), c.delay);
  }
}

TEST(ProcessFrame, PlannerExitsAndTheirCodes) {
  struct Case {
    const char* plan;
    const char* type;
    const char* routeKey;
    const char* code;
    int64_t delay;
  };
  const Case cases[] = {
      // The script's own "dropped" decision carries no reason.
      {R"({plan_type = "dropped", preprocess_fps = 10})", "dropped", "dropped", "preprocess_lua_failed", 100},
      // An unknown plan type is no mode.
      {R"({plan_type = "sideways", preprocess_fps = 0})", "dropped", "dropped", "preprocess_lua_failed", 66},
      // A script that answers nothing.
      {"nil", "dropped", "dropped", nullptr, 66},
      // A script error is the failure word of the VM.
      {R"(error("boom"))", "dropped", "dropped", nullptr, 66},
      // Detecting plans without an eligible region are answered as no_active.
      {R"({plan_type = "full_frame"})", "no_active", "no_active", "", 66},
      {R"({plan_type = "packed_640"})", "no_active", "no_active", "", 66},
  };
  // Each plan gets a fixture of its own, so the gate is open, the counter starts at 0 and no
  // earlier plan can leak into the result.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plan);
    PipelineUnderTest under(c.plan);
    const FrameResult out = under.feed(1000);
    EXPECT_EQ(out.type, c.type);
    EXPECT_EQ(out.routeKey, c.routeKey);
    // A null code means the exact word comes from the script layer; only its presence is pinned.
    if (c.code != nullptr) {
      EXPECT_EQ(out.code, c.code);
    } else {
      EXPECT_FALSE(out.code.empty());
    }
    EXPECT_EQ(out.nextFrameDelayMs, c.delay);
    EXPECT_EQ(under.frameCounter, 1u);  // both processed exits count the frame
    EXPECT_GT(out.frameMs, 0.0);
    // The region pass ran before the planner; the card-tracking step runs only after
    // a successful plan.
    EXPECT_GT(out.ppClassifyMs, 0.0);
    EXPECT_GE(out.preprocessMs, out.luaResolveMs);
    EXPECT_EQ(out.luaMs > 0.0, std::string(c.type) != "dropped");
    if (std::string(c.type) == "dropped") {
      // In the first case the script asks for 10 fps: the delay follows it (1000 / 10 = 100), yet
      // the reported rate stays at 15. Delay and plan fields must not be derived from each other
      // on a dropped frame.
      EXPECT_EQ(out.preprocessFps, 15);  // the plan values keep their reset values
      EXPECT_EQ(out.overlaySplit, 0);
    }
  }
}

TEST(ProcessFrame, DetectionModeOfEveryPlanType) {
  using tallyrig::pipeline::detectionModeForPlanType;
  EXPECT_EQ(detectionModeForPlanType("packed"), "packed");
  EXPECT_EQ(detectionModeForPlanType("packed_320"), "packed");
  EXPECT_EQ(detectionModeForPlanType("packed_640"), "packed");
  EXPECT_EQ(detectionModeForPlanType("no_active"), "no_active");
  EXPECT_EQ(detectionModeForPlanType("full_frame"), "full_frame");
  EXPECT_EQ(detectionModeForPlanType("full_fallback"), "full_frame");
  // No mode is an empty optional, which is how callers tell a type without detection from the
  // no_active mode. Matching is case-sensitive, so "Packed" has no mode either.
  EXPECT_FALSE(detectionModeForPlanType("dropped"));
  EXPECT_FALSE(detectionModeForPlanType("Packed"));
}

TEST(ProcessFrame, NoActiveFrameStillRunsTheCardTrackingStep) {
  PipelineUnderTest under(pipeline_test::kNoActivePlan,
                          R"({display = {played_cards = {next = {{"H3", "S3"}}, previous = {{"RA"}, {"B5"}}}},
                             events = {{name = "seen"}}, state = {n = 1}})");
  const FrameResult out = under.feed(1000);
  EXPECT_EQ(out.type, "no_active");
  // The detector is not run on this route, so its time stays exactly zero while the tracking step
  // below still has a measurable one.
  EXPECT_EQ(out.inferenceMs, 0.0);
  EXPECT_TRUE(out.detections.empty());
  ASSERT_EQ(out.display.played_cards.size(), 2u);
  EXPECT_EQ(out.display.played_cards.at("next")[0][1], "S3");
  ASSERT_EQ(out.events.size(), 1u);
  EXPECT_NE(out.events[0].find("seen"), std::string::npos);
  EXPECT_TRUE(out.hasState);
  EXPECT_TRUE(under.pipeline.playedHistoryKnown());
  // The history counts plays, not cards: one play of two cards for next plus two single-card plays
  // for previous makes 3, although four cards are shown.
  EXPECT_EQ(under.pipeline.playedHistoryCount(), 3);
  EXPECT_GT(out.luaMs, 0.0);
  EXPECT_GE(out.frameMs, out.luaMs);
}

// A tracking script that answers nil fails after the plan has succeeded. The frame is still
// counted, and a history that was unknown before stays unknown instead of becoming an empty known
// one.
TEST(ProcessFrame, AFailedStepKeepsThePlayedHistoryAndReportsItsCode) {
  PipelineUnderTest under(pipeline_test::kNoActivePlan, "nil");
  const FrameResult out = under.feed(1000);
  EXPECT_FALSE(out.code.empty());
  EXPECT_FALSE(under.pipeline.playedHistoryKnown());
  EXPECT_EQ(under.frameCounter, 1u);
}

TEST(ProcessFrame, FrameSizeChangeReopensTheGateButKeepsTheGame) {
  PipelineUnderTest under;
  under.feed(1000);
  EXPECT_EQ(under.nextFrameDueMs, 1056);
  // The same size 10 ms later is skipped; another size resets the gate first.
  EXPECT_EQ(under.feed(1010).code, "cadence_skipped");
  // At 1020 the gate would still be closed until 1056, so only the reset on the new width lets
  // this frame through. The index goes on from 1 because the counter belongs to the game, not to
  // the frame size.
  const FrameResult resized = under.feed(1020, 80, 36);
  EXPECT_EQ(resized.type, "no_active");
  EXPECT_EQ(resized.frameIndex, 1);
  EXPECT_TRUE(under.pipeline.configApplied());
  // A change of height alone counts as a change too.
  EXPECT_EQ(under.feed(1030, 80, 40).type, "no_active");
}

TEST(ProcessFrame, AFrameFromAClockThatWentBackIsProcessed) {
  PipelineUnderTest under;
  // The largest timestamp leaves no room for adding a delay to it. The next frame, at 1000, must
  // neither be held back by the due time this one leaves nor need a manual reset, and from there
  // the gate works as usual: 1030 is skipped, 1066 is past 1056.
  EXPECT_EQ(under.feed(std::numeric_limits<int64_t>::max()).type, "no_active");
  const FrameResult after = under.feed(1000);
  EXPECT_EQ(after.type, "no_active");
  EXPECT_EQ(after.code, "");
  EXPECT_EQ(after.frameIndex, 1);
  EXPECT_EQ(under.feed(1030).code, "cadence_skipped");
  EXPECT_EQ(under.feed(1066).frameIndex, 2);
}

TEST(ProcessFrame, AppliesTheGameBeforeTheFirstFrameWhenNobodyDid) {
  tallyrig::regions::RegionAnalysisState regions;
  auto detector = tallyrig::detector::CardDetector::create();
  auto business = tallyrig::tracking::createBusinessEngine({});
  auto preprocess = tallyrig::prepro::createPreprocessRulesEngine("");
  int64_t due = 0;
  // Built by hand because the fixture's constructor already applies a game. The engines are
  // declared first, since the pipeline holds plain pointers to them and has to be destroyed before
  // they are.
  tallyrig::pipeline::PipelineOrchestrator pipeline{&regions, detector.get(), business.get(), preprocess.get(), &due,
                                                  nullptr};
  tallyrig::config::GameConfig config;
  config.areas = {{"dealerHand", {0.1, 0.6, 0.8, 0.3}}};
  std::vector<uint8_t> pixels(32 * 32 * 4, 50);
  FrameResult out;
  uint64_t counter = 0;
  bool blocked = false;
  pipeline.processFrame(out, counter, blocked, config, {pixels.data(), 32, 32, 128, 5});
  EXPECT_TRUE(pipeline.configApplied());
  EXPECT_EQ(pipeline.areaNameMap().at("dealerHand"), "dealer_hand");
  EXPECT_EQ(counter, 1u);
}

// The trace records a frame writes at debug severity, one per line.
std::string tracesOfOneFrame(const char* traceValue, tallyrig::log::Severity threshold) {
  // The switch is set before the pipeline is built, so it holds for construction as well as for
  // the frame.
  if (traceValue != nullptr) {
    setenv("TALLYRIG_DECIDE_TRACE", traceValue, 1);
  } else {
    unsetenv("TALLYRIG_DECIDE_TRACE");
  }
  PipelineUnderTest under;
  std::ostringstream out;
  auto logger = std::make_shared<spdlog::logger>("trace", std::make_shared<spdlog::sinks::ostream_sink_mt>(out));
  logger->set_level(spdlog::level::trace);
  // Installed only after construction, so lines logged during setup cannot end up in the text that
  // is counted.
  tallyrig::log::setSharedLogger(logger, threshold);
  under.feed(1000);
  // The sink writes to the local stream by reference, so the shared logger has to let go of it
  // before this function returns.
  tallyrig::log::setSharedLogger(nullptr);
  unsetenv("TALLYRIG_DECIDE_TRACE");
  return out.str();
}

TEST(ProcessFrame, DecideTracesUnderAnyValueOfTheSwitch) {
  // The value "0" is chosen on purpose: the presence of the variable turns the traces on, not its
  // content.
  const std::string lines = tracesOfOneFrame("0", tallyrig::log::Severity::Debug);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3) << lines;
  EXPECT_NE(lines.find("[tallyrig::pipeline::PipelineOrchestrator::processFrame] [pre-own] f=0 normal=0 outcomes=0 |"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("[masks] f=0 active="), std::string::npos);
  EXPECT_NE(lines.find("[decide] f=0 lua=no_active minSpp="), std::string::npos);
  // Both conditions are needed: without the variable nothing is written even at debug severity,
  // and with it an info threshold still hides the records.
  EXPECT_EQ(tracesOfOneFrame(nullptr, tallyrig::log::Severity::Debug), "");
  EXPECT_EQ(tracesOfOneFrame("1", tallyrig::log::Severity::Info), "");
}

}  // namespace
