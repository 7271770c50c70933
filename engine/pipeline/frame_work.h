// The records that live for one processFrame call only; the orchestrator's stage
// functions hand them on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/color_rule.h"
#include "common/frame_input.h"
#include "common/pixel_rect.h"
#include "config/color_rule_groups.h"
#include "config/preprocess_settings.h"
#include "pipeline/decide_trace.h"
#include "pipeline/frame_colour_rules.h"
#include "pipeline/pipeline_orchestrator.h"
#include "prepro/preprocess_native_params.h"
#include "prepro/preprocess_planner.h"
#include "recognition/detector/detector_result.h"
#include "recognition/planning/detector_input_plan.h"
#include "recognition/planning/region_packing_canvas.h"
#include "regions/preprocess_pass_result.h"
#include "tracking/business_step_result.h"

namespace tallyrig::pipeline {

// Carries one frame's intermediate data from stage to stage: the masked frame and script rules
// feed region analysis, its regions feed the planner, and the plan feeds detection and tracking.
// processFrame creates a fresh one per call, so nothing here survives to the next frame.
struct PipelineOrchestrator::FrameWork {
  int64_t startNs = 0;
  int64_t ackStartNs = 0;
  FrameInput frame;  // the working frame
  prepro::NativeParamsResult nativeParams;
  config::ActiveRegionColorRules scriptRules;
  config::PreprocessSettings settings;
  UniversalCandidates candidates;
  std::vector<ColorRule> evidenceRules;
  bool evidenceEnabled = false;
  std::vector<ColorRule> ringRules;
  // Its regions are not final after the analysis pass: the hand-colour bootstrap can append more
  // before the planner reads them.
  regions::PreprocessPassResult pass;
  std::vector<RegionSampleStatus> probeOutcomes;  // one per probe, in probe order
  prepro::PreprocessPlan plan;
  // Detection.
  detector::DetectorResult detector;
  detector::DetectorTrace detectorTrace;
  FrameInput detectorFrame;
  planning::PackedCanvas canvas;
  // Has a value only when detect composed a packed canvas.
  std::optional<planning::DetectorInputPlan> inputPlan;
  tracking::BusinessStepResult step;
};

}  // namespace tallyrig::pipeline
