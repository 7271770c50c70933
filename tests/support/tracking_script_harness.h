// Drives the embedded card-tracking bundle frame by frame on a real LuaVm, the way the
// business engine does: each frame's input comes from buildScriptInput, its output is
// read with readScriptOutput and the checkpoint is carried to the next frame by the
// host's rules. A `native.perform_ocr` stand-in records every call and answers from a
// test-supplied function, so scenarios of several frames can be written as tables:
//
//   TrackingScriptHarness harness({.extraSource = kStandInModules});
//   auto outcomes = harness.runFrames({ScriptFrame::withCards({card("R5", 0.4f, 0.5f)}), {}});
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/norm_rect.h"
#include "lua/lua_value.h"
#include "lua/lua_vm.h"
#include "recognition/postprocess/card_detection.h"
#include "tracking/business_engine.h"
#include "tracking/script_input.h"
#include "tracking/script_output.h"

namespace tallyrig::testing {

inline postprocess::CardDetection card(std::string label, float x, float y, float w = 0.03f, float h = 0.06f) {
  postprocess::CardDetection detection;
  detection.label = std::move(label);
  detection.confidence = 0.9f;
  detection.x = x;
  detection.y = y;
  detection.w = w;
  detection.h = h;
  return detection;
}

// A four-seat table as the game configuration names its areas.
inline std::map<std::string, config::NormRect> defaultTableAreas() {
  return {
      {"dealer", {0.30, 0.50, 0.40, 0.15}},   {"dealerHand", {0.10, 0.75, 0.80, 0.20}},
      {"previous", {0.05, 0.25, 0.25, 0.25}}, {"next", {0.70, 0.25, 0.25, 0.25}},
      {"opposite", {0.30, 0.10, 0.40, 0.15}}, {"bottomCard", {0.40, 0.00, 0.20, 0.08}},
  };
}

struct OcrCall {
  int64_t frame = 0;
  std::vector<std::string> keywords;
  lua::LuaValue region;
};

// One frame of a scenario; everything left out is an empty frame.
//   ScriptFrame::withCards({card("R5", 0.4f, 0.5f)})
struct ScriptFrame {
  static ScriptFrame withCards(std::vector<postprocess::CardDetection> cards) {
    ScriptFrame frame;
    frame.cards = std::move(cards);
    return frame;
  }

  std::vector<postprocess::CardDetection> cards;
  std::optional<int64_t> monotonicNowMs;
  // native.perform_ocr answers true in this frame when asked for any of these keywords.
  std::vector<std::string> ocrHitKeywords;
  std::vector<std::string> observedAreaTypes;
  bool observedAllAreas = false;
  std::string observationSource;
};

struct ScriptFrameOutcome {
  lua::LuaValue input;  // what main received, without the VM's reset reason
  lua::LuaCallResult call;
  tracking::ScriptOutput output;  // read only when the call succeeded

  // A member of the raw output table (null when absent), e.g. "lua_perf".
  const lua::LuaValue* raw(std::string_view key) const { return call.value.find(key); }
  std::optional<std::string> failureStage() const { return tracking::scriptModuleFailure(call.value); }
};

class TrackingScriptHarness {
 public:
  struct Options {
    tracking::BusinessGameSetup setup;
    tracking::ConfirmationSettings confirmation;
    std::map<std::string, config::NormRect> areas = defaultTableAreas();
    // Lua run after the bundle in the same chunk, e.g. stand-ins for modules not
    // written yet or probe functions a test calls through vm().
    std::string extraSource;
    std::vector<config::NormRect> ocrAreasGong;
    std::vector<config::NormRect> ocrAreasLiangPai;
    int32_t imageWidth = 1920;
    int32_t imageHeight = 1080;
    bool ocrAvailable = true;
    int64_t instructionLimit = lua::LuaVm::kDefaultInstructionLimit;
  };

  TrackingScriptHarness() : TrackingScriptHarness(Options{}) {}
  explicit TrackingScriptHarness(Options options)
      : options_(std::move(options)),
        context_(tracking::makeScriptInputContext(tracking::BusinessGameSetup(options_.setup),
                                                  tracking::ConfirmationSettings(options_.confirmation))) {
    lua::LuaHooks hooks;
    hooks.log = [this](const std::string& level, const std::string& message) {
      logLines_.push_back(level + ": " + message);
    };
    hooks.performOcrAvailable = [this] { return options_.ocrAvailable; };
    hooks.performOcr = [this](const std::vector<std::string>& keywords, const lua::LuaValue& region) {
      ocrCalls_.push_back({frameCounter_, keywords, region});
      for (const std::string& keyword : keywords) {
        for (const std::string& hit : frameOcrHits_) {
          if (keyword == hit) return true;
        }
      }
      return ocrAnswer_ ? ocrAnswer_(keywords, region) : false;
    };
    vm_ = lua::LuaVm::create(std::move(hooks), options_.instructionLimit, "=lua_scripts", true);
    source_ = std::string(tracking::embeddedTrackingBundle());
    if (!options_.extraSource.empty()) source_ += "\n" + options_.extraSource + "\n";
    std::string error;
    loaded_ = vm_->setSource(source_.data(), source_.size(), &error);
    EXPECT_TRUE(loaded_) << "the card-tracking bundle did not load: " << error;
  }

  // How native.perform_ocr answers; without one it answers false.
  void answerOcr(std::function<bool(const std::vector<std::string>&, const lua::LuaValue&)> answer) {
    ocrAnswer_ = std::move(answer);
  }

  ScriptFrameOutcome runFrame(const ScriptFrame& frame) {
    ScriptFrameOutcome outcome;
    frameCounter_ += 1;
    tracking::ScriptFrameInput input;
    input.detections = frame.cards;
    input.areas = options_.areas;
    input.ocrAreasGong = options_.ocrAreasGong;
    input.ocrAreasLiangPai = options_.ocrAreasLiangPai;
    frameOcrHits_ = frame.ocrHitKeywords;
    input.imageWidth = options_.imageWidth;
    input.imageHeight = options_.imageHeight;
    input.frameCounter = frameCounter_;
    input.monotonicNowMs = frame.monotonicNowMs;
    input.ocrAvailable = options_.ocrAvailable;
    input.state = checkpoint_;
    input.observedAreaTypes = frame.observedAreaTypes;
    input.observedAllAreas = frame.observedAllAreas;
    input.observationSource = frame.observationSource;
    outcome.input = tracking::buildScriptInput(context_, std::move(input));
    outcome.call = vm_->call("main", outcome.input);
    if (!outcome.call.ok) return outcome;  // the host keeps its checkpoint
    outcome.output = tracking::readScriptOutput(outcome.call.value);
    if (outcome.output.hasState) {
      checkpoint_ = outcome.output.state;
    } else {
      checkpoint_.reset();
    }
    return outcome;
  }

  std::vector<ScriptFrameOutcome> runFrames(const std::vector<ScriptFrame>& frames) {
    std::vector<ScriptFrameOutcome> outcomes;
    for (const auto& frame : frames) outcomes.push_back(runFrame(frame));
    return outcomes;
  }

  bool loaded() const { return loaded_; }
  const std::map<std::string, config::NormRect>& areas() const { return options_.areas; }
  int64_t frameCounter() const { return frameCounter_; }
  const std::optional<lua::LuaValue>& checkpoint() const { return checkpoint_; }
  void setCheckpoint(std::optional<lua::LuaValue> checkpoint) { checkpoint_ = std::move(checkpoint); }
  const std::vector<OcrCall>& ocrCalls() const { return ocrCalls_; }
  // Every native.log line as "level: message".
  const std::vector<std::string>& logLines() const { return logLines_; }
  lua::LuaVm& vm() { return *vm_; }

 private:
  Options options_;
  tracking::ScriptInputContext context_;
  std::unique_ptr<lua::LuaVm> vm_;
  std::string source_;
  bool loaded_ = false;
  int64_t frameCounter_ = 0;
  std::optional<lua::LuaValue> checkpoint_;
  std::function<bool(const std::vector<std::string>&, const lua::LuaValue&)> ocrAnswer_;
  std::vector<std::string> frameOcrHits_;
  std::vector<OcrCall> ocrCalls_;
  std::vector<std::string> logLines_;
};

}  // namespace tallyrig::testing
