// The records that live for one processFrame call only; the orchestrator's stage
// functions hand them on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/preprocess_settings.h"
#include "pipeline/decide_trace.h"
#include "pipeline/frame_input.h"
#include "pipeline/pipeline_orchestrator.h"
#include "pipeline/pixel_rect.h"
#include "recognition/detector_input_plan.h"
#include "recognition/detector_result.h"
#include "recognition/region_packing_canvas.h"
#include "regions/preprocess_pass_result.h"
#include "scripting/business_step_result.h"
#include "scripting/color_rule.h"
#include "scripting/color_rule_groups.h"
#include "scripting/preprocess_native_params.h"
#include "scripting/preprocess_planner.h"

namespace tallyrig::engine {

// The turn-prompt result of the frame; stays not emitted until the detector exists.
struct TurnPromptOutcome {
  bool emitted = false;
  std::string eventName;
  std::string probeSource;
  PixelRect hitBox;
};

struct PipelineOrchestrator::FrameWork {
  int64_t startNs = 0;
  int64_t ackStartNs = 0;
  preprocess::FrameInput frame;  // the working frame
  preprocess::NativeParamsResult nativeParams;
  preprocess::ActiveRegionColorRules scriptRules;
  config::PreprocessSettings settings;
  UniversalCandidates candidates;
  std::vector<preprocess::ColorRule> evidenceRules;
  bool evidenceEnabled = false;
  std::vector<preprocess::ColorRule> ringRules;
  preprocess::PreprocessPassResult pass;
  std::vector<RegionSampleStatus> probeOutcomes;  // one per probe, in probe order
  preprocess::PreprocessPlan plan;
  // Detection.
  inference::DetectorResult detector;
  preprocess::FrameInput detectorFrame;
  preprocess::PackedCanvas canvas;
  std::optional<preprocess::DetectorInputPlan> inputPlan;
  TurnPromptOutcome turnPrompt;
  business::BusinessStepResult step;
};

}  // namespace tallyrig::engine
