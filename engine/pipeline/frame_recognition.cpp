// processFrame from the detection-mode decision on: detection by mode, post-processing,
// the turn-prompt check, the card-tracking step, the black-screen rule and the
// acknowledgement of sampled areas.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/clock.h"
#include "pipeline/black_screen_rule.h"
#include "pipeline/frame_work.h"
#include "pipeline/pipeline_orchestrator.h"
#include "recognition/card_detector.h"
#include "recognition/detector_input_region.h"
#include "recognition/ocr_service.h"
#include "recognition/postprocess_detections.h"
#include "scripting/business_engine.h"

namespace tallyrig::engine {
namespace {

using inference::ModelRouteKind;

// The planner's options for the packed canvas; the numbers are the tuned values of
// the packed routes.
preprocess::DetectorInputOptions detectorInputOptions(const preprocess::PreprocessPlan& plan, int32_t width,
                                                      int32_t height) {
  preprocess::DetectorInputOptions options;
  options.targetSize = plan.target_size > 0 ? plan.target_size : 640;
  options.canvasMargin = 8;
  options.tileGap = 8;
  options.regionPaddingPx = 20;
  options.maxRoiUpscale = plan.max_roi_upscale;
  options.overlaySplitEnabled = plan.overlay_split_enabled;
  options.splitAspectThreshold = 4.0;
  options.splitMinWidthRatio = 0.45;
  options.splitOverlapPx = 48;
  options.handSplitAspectThreshold = 2.0;
  options.handSplitMinWidthRatio = 0.2;
  options.handPartWidthRatio = 0.34;
  options.handMaxParts = 6;
  options.fullFrameShape = preprocess::fullFrameShape(width, height);
  options.hasFullFrameShape = true;
  return options;
}

std::vector<preprocess::DetectorInputRegion> detectorInputRegions(const std::vector<preprocess::ActiveRegion>& regions,
                                                                  int32_t minSamplePoints) {
  std::vector<preprocess::DetectorInputRegion> inputs;
  for (const preprocess::ActiveRegion& region : regions) {
    if (region.samplePointCount < minSamplePoints) continue;
    preprocess::DetectorInputRegion input;
    input.regionId = region.regionId;
    input.x1 = region.x;
    input.y1 = region.y;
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
  return ModelRouteKind::FullFallback;
}

bool packsOnCanvas(const preprocess::DetectorInputPlan& plan, const char* route) {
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

int32_t countPlays(const business::DisplayModel& display) {
  size_t plays = 0;
  for (const auto& [seat, seatPlays] : display.played_cards) plays += seatPlays.size();
  return static_cast<int32_t>(std::min<size_t>(plays, INT32_MAX));
}

bool isDetectingMode(const std::string& type) { return type == "full_frame" || type == "packed"; }

}  // namespace

void PipelineOrchestrator::detect(FrameWork& work, FrameResult& out) {
  work.detectorFrame = work.frame;
  if (out.type == "no_active") {
    out.routeKey = "no_active";
    out.inferenceMs = 0.0;
    return;
  }
  const int64_t startNs = nowNs();
  ModelRouteKind kind = ModelRouteKind::FullFallback;
  if (out.type == "packed") {
    const std::vector<preprocess::DetectorInputRegion> inputs =
        detectorInputRegions(work.pass.regions, work.plan.min_region_sample_points);
    preprocess::DetectorInputPlan plan = preprocess::planDetectorInput(
        inputs, work.frame.width, work.frame.height,
        detectorInputOptions(work.plan, work.frame.width, work.frame.height));
    const char* route = plan.routeName();
    if (packsOnCanvas(plan, route)) {
      work.canvas = preprocess::composePackedCanvas(work.frame, plan.layout);
      work.detectorFrame = work.canvas.view;
      work.detectorFrame.timestampMs = work.frame.timestampMs;
      out.routeKey = route;
      kind = routeKindFor(route);
      work.inputPlan = std::move(plan);
    } else {
      out.type = "full_frame";
    }
  }
  if (out.type == "full_frame") out.routeKey = "full_fallback";
  work.detector = cardDetector_->detect(work.detectorFrame, kind, &detectorTrace_);
  out.inferenceMs = msSince(startNs);
  work.detector.inferenceMs = static_cast<int64_t>(out.inferenceMs);
  out.modelInputDiff = work.detector.inputDiff;
}

void PipelineOrchestrator::postprocess(FrameWork& work, FrameResult& out, const config::GameConfig& config) {
  if (!isDetectingMode(out.type)) return;
  const int64_t startNs = nowNs();
  PostprocessInput input;
  input.detectorImage = work.detectorFrame;
  input.frame = work.frame;
  input.detector = work.detector;
  input.packedPlan = work.inputPlan;
  input.frameWidth = work.frame.width;
  input.frameHeight = work.frame.height;
  input.recordSuitDetails = false;
  out.detections = postprocessDetections(input, resolveCardSuitSettings(config, work.nativeParams)).detections;
  out.postprocessMs = msSince(startNs);
}

void PipelineOrchestrator::checkTurnPrompt(FrameWork& work, FrameResult& out, const config::GameConfig& config) {
  (void)config;
  const int64_t startNs = nowNs();
  // The turn-prompt detector's update (with whether cards lie in the "dealer" area and
  // the played-history values) and the text confirmation of an emitted prompt run
  // here; until the detector exists no prompt is emitted.
  work.turnPrompt = TurnPromptOutcome{};
  out.turnPromptMs = msSince(startNs);
}

void PipelineOrchestrator::runCardTracking(FrameWork& work, FrameResult& out, const config::GameConfig& config) {
  const int64_t startNs = nowNs();
  business::BusinessFrameRequest request;
  request.detections = out.detections;
  request.areas = areaRects_;
  request.ocrAreasGong = config.ocrAreasGong;
  request.ocrAreasLiangPai = config.ocrAreasLiangPai;
  request.imageWidth = work.frame.width;
  request.imageHeight = work.frame.height;
  request.monotonicNowMs = work.frame.timestampMs;
  request.ocrAvailable = ocrService_ != nullptr && ocrService_->isAvailable();
  request.frame = &work.frame;
  applyLuaDetectionMode(request, out.type, out.routeKey, work.inputPlan);

  if (confirmationObserveEnabled() && isDetectingMode(out.type)) {
    confirmation_.recordInference(static_cast<int32_t>(work.detector.routeKind),
                                  static_cast<int64_t>(out.inferenceMs), work.frame.timestampMs);
  }
  businessEngine_->updateConfirmation(confirmation_.settings());
  work.step = businessEngine_->step(request);
  out.luaMs = msSince(startNs);
}

void PipelineOrchestrator::takeStepResults(FrameWork& work, FrameResult& out, bool& screenBlocked,
                                           const preprocess::FrameInput& callerFrame) {
  business::BusinessStepResult& step = work.step;
  out.display = step.display;
  out.events.clear();
  for (const business::LuaValue& event : step.events) out.events.push_back(event.toJson());
  // An emitted turn prompt appends its "Game_MyTurn_Detected" event here.
  for (const business::LuaValue& log : step.sessionLogs) out.sessionLogs.push_back(log.toJson());
  out.hasState = step.hasState;
  out.state = step.hasState ? step.state.toJson() : std::string();

  if (step.ok) {
    playedHistoryKnown_ = true;
    playedHistoryCount_ = countPlays(out.display);
  }

  // The caller's frame, not the working one: block areas painted black must not
  // read as a blanked screen.
  applyBlackScreenRule(!out.detections.empty(), step.needsBlackScreenCheck, callerFrame, out.display, screenBlocked);
  work.ackStartNs = nowNs();
}

void PipelineOrchestrator::acknowledge(FrameWork& work, FrameResult& out) {
  if (!work.step.ok) return;
  acknowledgeAreaSamples(work, out);
  // The hand-observation tracker drops candidate rectangles without a recognised
  // card here, adding their ids to rejectedCandidateIds_.
}

}  // namespace tallyrig::engine
