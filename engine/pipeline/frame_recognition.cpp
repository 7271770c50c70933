// processFrame from the detection-mode decision on: detection by mode, post-processing,
// the turn-prompt check, the card-tracking step, the black-screen rule and the
// acknowledgement of sampled areas.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/clock.h"
#include "config/game_config.h"
#include "pipeline/black_screen_rule.h"
#include "pipeline/frame_work.h"
#include "pipeline/pipeline_orchestrator.h"
#include "pipeline/turn_prompt_stage.h"
#include "recognition/detector/card_detector.h"
#include "recognition/planning/detector_input_region.h"
#include "recognition/postprocess/postprocess_detections.h"
#include "recognition/text/ocr_service.h"
#include "tracking/business_engine.h"

namespace tallyrig::pipeline {
namespace {

using detector::ModelRouteKind;

// Runs the second half of a frame as stages that share one FrameWork and one FrameResult. detect
// picks the detector image and settles out.type and out.routeKey, postprocess turns the raw output
// into out.detections, and runCardTracking hands those to the business engine. takeStepResults
// copies the step into the result, then acknowledge feeds a successful step back into the sampling
// and hand-colour state. The order matters because later stages read what earlier ones left in
// work. A "no_active" frame skips detection and post-processing but still reaches the
// card-tracking step.
std::vector<planning::DetectorInputRegion> detectorInputRegions(const std::vector<ActiveRegion>& regions,
                                                                  int32_t minSamplePoints) {
  std::vector<planning::DetectorInputRegion> inputs;
  for (const ActiveRegion& region : regions) {
    // The same threshold and comparison as hasEligibleRegion in planFrame, so a packed frame that
    // got past that test yields at least one input. With a minimum of 304, a region of 303 points
    // is left out and one of 304 is kept.
    if (region.samplePointCount < minSamplePoints) continue;
    planning::DetectorInputRegion input;
    input.regionId = region.regionId;
    input.x1 = region.x;
    input.y1 = region.y;
    // Regions hold a size, detector inputs a far corner: x 100 with w 50 becomes x1 100 and x2
    // 150.
    input.x2 = region.x + region.w;
    input.y2 = region.y + region.h;
    input.sourceProbe = region.sourceProbe;
    input.areaType = region.areaType;
    input.trackId = region.trackId;
    input.recordState = region.recordState;
    inputs.push_back(std::move(input));
  }
  return inputs;
}

ModelRouteKind routeKindFor(const char* route) {
  if (std::strcmp(route, "packed_320") == 0) return ModelRouteKind::Packed320;
  if (std::strcmp(route, "packed_640") == 0) return ModelRouteKind::Packed640;
  // Any other route name, known or not, selects the full-frame model route.
  return ModelRouteKind::FullFallback;
}

bool packsOnCanvas(const planning::DetectorInputPlan& plan, const char* route) {
  // All conditions must hold before a canvas is composed; if one fails, detect falls back to the
  // whole working frame.
  return plan.mode == 0 && plan.layout.canvasSize > 0 && !plan.layout.tiles.empty() &&
         std::strcmp(route, "full_fallback") != 0;
}

// "TALLYRIG_CONFIRMATION_OBSERVE" exactly "1", read once per process.
bool confirmationObserveEnabled() {
  static const bool enabled = [] {
    const char* value = std::getenv("TALLYRIG_CONFIRMATION_OBSERVE");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return enabled;
}

int32_t countPlays(const tracking::DisplayModel& display) {
  size_t plays = 0;
  for (const auto& [seat, seatPlays] : display.played_cards) plays += seatPlays.size();
  // The sum is kept in size_t and capped at INT32_MAX, so the narrowing cast cannot overflow.
  return static_cast<int32_t>(std::min<size_t>(plays, INT32_MAX));
}

bool isDetectingMode(const std::string& type) { return type == "full_frame" || type == "packed"; }

}  // namespace

void PipelineOrchestrator::detect(FrameWork& work, FrameResult& out) {
  // Default input for the detector: it stays the whole working frame unless a packed canvas
  // replaces it below.
  work.detectorFrame = work.frame;
  if (out.type == "no_active") {
    out.routeKey = "no_active";
    out.inferenceMs = 0.0;
    // work.detector keeps its default value here, and postprocess returns early for this type, so
    // no detections reach the tracking step.
    return;
  }
  const int64_t startNs = nowNs();
  ModelRouteKind kind = ModelRouteKind::FullFallback;
  if (out.type == "packed") {
    const std::vector<planning::DetectorInputRegion> inputs =
        detectorInputRegions(work.pass.regions, work.plan.min_region_sample_points);
    planning::DetectorInputPlan plan = planning::planDetectorInput(
        inputs, work.frame.width, work.frame.height,
        planning::pipelineDetectorInputOptions(work.plan.target_size, work.plan.max_roi_upscale,
                                               work.plan.overlay_split_enabled, work.frame.width,
                                               work.frame.height));
    const char* route = plan.routeName();
    if (packsOnCanvas(plan, route)) {
      work.canvas = planning::composePackedCanvas(work.frame, plan.layout);
      work.detectorFrame = work.canvas.view;
      // The canvas view is a different image, so it is given the time of the frame it was cut
      // from.
      work.detectorFrame.timestampMs = work.frame.timestampMs;
      out.routeKey = route;
      kind = routeKindFor(route);
      // Moved last, once the layout and route have been used. inputPlan stays empty on every other
      // path, which tells the later stages that the detector saw no packed canvas.
      work.inputPlan = std::move(plan);
    } else {
      // The result must say what was really detected: applyLuaDetectionMode later reads this type
      // and reports all areas as observed.
      out.type = "full_frame";
    }
  }
  if (out.type == "full_frame") out.routeKey = "full_fallback";
  work.detector = cardDetector_->detect(work.detectorFrame, kind, &work.detectorTrace);
  // The time covers planning and composing the canvas as well as the detector call.
  out.inferenceMs = msSince(startNs);
  // The cast drops the fraction, so 12.9 ms is stored as 12.
  work.detector.inferenceMs = static_cast<int64_t>(out.inferenceMs);
  out.modelInputDiff = work.detector.inputDiff;
}

void PipelineOrchestrator::postprocess(FrameWork& work, FrameResult& out, const config::GameConfig& config) {
  if (!isDetectingMode(out.type)) return;
  const int64_t startNs = nowNs();
  postprocess::PostprocessInput input;
  // For a packed frame this is the canvas while input.frame is the full working frame; packedPlan
  // carries the layout that relates the two.
  input.detectorImage = work.detectorFrame;
  input.frame = work.frame;
  input.detector = work.detector;
  input.packedPlan = work.inputPlan;
  input.frameWidth = work.frame.width;
  input.frameHeight = work.frame.height;
  input.recordSuitDetails = false;
  out.detections = postprocess::postprocessDetections(input, resolveCardSuitSettings(config, work.nativeParams)).detections;
  out.postprocessMs = msSince(startNs);
}

void PipelineOrchestrator::runCardTracking(FrameWork& work, FrameResult& out, const config::GameConfig& config) {
  const int64_t startNs = nowNs();
  tracking::BusinessFrameRequest request;
  request.detections = out.detections;
  request.areas = areaRects_;
  request.ocrAreasGong = config.ocrAreasGong;
  request.ocrAreasLiangPai = config.ocrAreasLiangPai;
  request.imageWidth = work.frame.width;
  request.imageHeight = work.frame.height;
  request.monotonicNowMs = work.frame.timestampMs;
  request.ocrAvailable = ocrService_ != nullptr && ocrService_->isAvailable();
  // A pointer into work, which lives in processFrame until after the step has run.
  request.frame = &work.frame;
  // Must follow the assignments above, because it reads the request's areas and image size to find
  // the areas each tile covers.
  applyLuaDetectionMode(request, out.type, out.routeKey, work.inputPlan);

  if (confirmationObserveEnabled() && isDetectingMode(out.type)) {
    confirmation_.recordInference(static_cast<int32_t>(work.detector.routeKind),
                                  static_cast<int64_t>(out.inferenceMs), work.frame.timestampMs);
  }
  // Runs before each step, whether or not an inference was recorded, so the step works with the
  // current settings.
  businessEngine_->updateConfirmation(confirmation_.settings());
  work.step = businessEngine_->step(request);
  out.luaMs = msSince(startNs);
}

void PipelineOrchestrator::takeStepResults(FrameWork& work, FrameResult& out, bool& screenBlocked,
                                           const FrameInput& callerFrame) {
  tracking::BusinessStepResult& step = work.step;
  out.display = step.display;
  out.events.clear();
  for (const lua::LuaValue& event : step.events) out.events.push_back(event.toJson());
  // The turn prompt's event follows the step's own, also after a failed step.
  if (out.turnPrompt.emitted) out.events.push_back(turnPromptEventJson(out.turnPrompt));
  for (const lua::LuaValue& log : step.sessionLogs) out.sessionLogs.push_back(log.toJson());
  out.hasState = step.hasState;
  out.state = step.hasState ? step.state.toJson() : std::string();

  // A failed step leaves the played-card count and its known flag as the last good step set them.
  if (step.ok) {
    playedHistoryKnown_ = true;
    playedHistoryCount_ = countPlays(out.display);
  }

  // The caller's frame, not the working one: block areas painted black must not
  // read as a blanked screen.
  applyBlackScreenRule(!out.detections.empty(), step.needsBlackScreenCheck, callerFrame, out.display, screenBlocked);
  // Starts the clock that processFrame reads for ackMs, so it has to be set even when acknowledge
  // returns at once.
  work.ackStartNs = nowNs();
}

void PipelineOrchestrator::acknowledge(FrameWork& work, FrameResult& out) {
  // After a failed step no samples are acknowledged and no hand rules are learned; the next
  // bootstrap discards the pending candidate rectangles.
  if (!work.step.ok) return;
  acknowledgeAreaSamples(work, out);
  learnHandRules(work, out);
}

}  // namespace tallyrig::pipeline
