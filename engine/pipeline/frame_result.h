// Everything one fed frame produces, collected by the pipeline and written as the
// frame result document by serializeFrameResult.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/active_region.h"
#include "pipeline/turn_prompt_detector.h"
#include "recognition/postprocess/card_detection.h"
#include "tracking/display_model.h"

namespace tallyrig::pipeline {

// The region report of the frame, copied from the native region-analysis pass.
struct PreprocessBlock {
  std::vector<ActiveRegion> regions;
  int32_t rawRegionCount = 0;
  int32_t stableRegionCount = 0;
  int32_t samplePointCount = 0;
  int32_t evidencePointCountTotal = 0;
  int32_t evidenceMaxPointCount = 0;
};

struct FrameResult {
  int64_t frameIndex = 0;
  int64_t timestampMs = 0;
  int64_t nextFrameDelayMs = 66;
  // The plan.
  std::string type;      // "dropped", "no_active", "full_frame" or "packed"
  std::string routeKey;  // "dropped", "no_active" or the detector route; empty: not written
  int32_t preprocessFps = 15;
  int32_t targetSize = 0;
  int32_t minRegionSamplePoints = 304;
  double maxRoiUpscale = 2.0;
  int32_t overlaySplit = 0;
  PreprocessBlock preprocess;
  std::vector<postprocess::CardDetection> detections;
  TurnPromptResult turnPrompt;  // after the text check
  tracking::DisplayModel display;
  // The card-tracking step's script values, each held as the compact JSON text its
  // LuaValue::toJson wrote; the writer parses them back and drops what does not parse.
  std::vector<std::string> events;
  std::vector<std::string> sessionLogs;
  std::string state;
  bool hasState = false;
  std::string code;
  std::string detail;
  // Timings in milliseconds; modelInputDiff is the detector's input difference.
  double ppSampleMs = 0.0;
  double ppClassifyMs = 0.0;
  double ppSuppressMs = 0.0;
  double ppRingFitMs = 0.0;
  double ppRegionsMs = 0.0;
  double ppSplitMs = 0.0;
  double ppMergeMs = 0.0;
  double ppSnapshotMs = 0.0;
  double ppTrackMs = 0.0;
  double ppAssembleMs = 0.0;
  double modelInputDiff = 0.0;
  double preprocessMs = 0.0;
  double inferenceMs = 0.0;
  double postprocessMs = 0.0;
  double luaMs = 0.0;
  double ocrMs = 0.0;
  double frameMs = 0.0;
  double luaResolveMs = 0.0;
  double specialAreaMs = 0.0;
  double turnPromptMs = 0.0;
  double ackMs = 0.0;

  void reset() { *this = FrameResult(); }
};

}  // namespace tallyrig::pipeline
