// A pipeline over its own engines, with script texts chosen by the test: the
// preprocessing script decides the plan, the card-tracking script the display.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/game_config.h"
#include "pipeline/pipeline_orchestrator.h"
#include "prepro/preprocess_rules_engine.h"
#include "recognition/detector/card_detector.h"
#include "regions/region_analysis_state.h"
#include "tracking/business_engine.h"

namespace pipeline_test {

// A preprocessing script without parameters or colour rules of its own, whose planner
// answers every frame with the given Lua table constructor.
inline std::string plannerScript(const std::string& plan) {
  return "function preprocess_native_params() return {} end\n"
         "function active_region_color_rules() return {} end\n"
         "function main(input)\n  if input.frame_width == nil then return {} end\n  return " +
         plan + "\nend\n";
}

// A card-tracking script answering every frame with the given Lua table constructor.
inline std::string trackingScript(const std::string& output) {
  return "function main(input)\n  return " + output + "\nend\n";
}

inline const char* kNoActivePlan = R"({plan_type = "no_active", preprocess_fps = 15})";
inline const char* kEmptyDisplay = R"({display = {played_cards = {}}})";

struct PipelineUnderTest {
  explicit PipelineUnderTest(const std::string& plan = kNoActivePlan, const std::string& tracking = kEmptyDisplay,
                             tallyrig::config::GameConfig gameConfig = {}) {
    config = std::move(gameConfig);
    std::string error;
    EXPECT_TRUE(business->configure({}, {4, "default_no_complete_window"}, trackingScript(tracking), &error)) << error;
    EXPECT_TRUE(preprocess->configure(plannerScript(plan), &error)) << error;
    pipeline.resetForGame();
    pipeline.configureConfirmation({4, "default_no_complete_window"});
    pipeline.applyGameConfig(config);
  }

  tallyrig::pipeline::FrameResult feed(int64_t timestampMs, int32_t width = 64, int32_t height = 36) {
    if (pixels.size() != static_cast<size_t>(width) * height * 4) pixels.assign(static_cast<size_t>(width) * height * 4, 120);
    tallyrig::pipeline::FrameResult out;
    pipeline.processFrame(out, frameCounter, screenBlocked, config,
                          {pixels.data(), width, height, width * 4, timestampMs});
    return out;
  }

  tallyrig::regions::RegionAnalysisState regionAnalysis;
  std::unique_ptr<tallyrig::detector::CardDetector> detector = tallyrig::detector::CardDetector::create();
  std::unique_ptr<tallyrig::tracking::BusinessEngine> business = tallyrig::tracking::createBusinessEngine({});
  std::unique_ptr<tallyrig::prepro::PreprocessRulesEngine> preprocess =
      tallyrig::prepro::createPreprocessRulesEngine("");
  int64_t nextFrameDueMs = 0;
  tallyrig::pipeline::PipelineOrchestrator pipeline{&regionAnalysis,   detector.get(), business.get(),
                                                  preprocess.get(), &nextFrameDueMs, nullptr};
  tallyrig::config::GameConfig config;
  uint64_t frameCounter = 0;
  bool screenBlocked = false;
  std::vector<uint8_t> pixels;
};

}  // namespace pipeline_test
