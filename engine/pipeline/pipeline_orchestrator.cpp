// processFrame up to the detection-mode decision: bookkeeping, masking, the gate,
// the script's parameters and colour rules, region analysis, the special areas and
// the planner. Detection onwards is in frame_recognition.cpp.
#include "pipeline/pipeline_orchestrator.h"

#include "common/clock.h"
#include "config/game_config.h"
#include "config/norm_rect.h"
#include "pipeline/block_area_mask.h"
#include "pipeline/decide_trace.h"
#include "pipeline/detection_mode.h"
#include "pipeline/frame_rate_gate.h"
#include "pipeline/frame_work.h"
#include "prepro/preprocess_planner.h"
#include "prepro/preprocess_rules_engine.h"
#include "recognition/text/ocr_service.h"
#include "regions/preprocess_pass.h"
#include "regions/region_analysis_state.h"

namespace tallyrig::pipeline {
namespace {

// Drives one frame from arrival to result. The rate gate may end it early; otherwise script rules
// feed region analysis, special areas and the hand-colour bootstrap extend the regions, and the
// planner picks the detection mode for the stages that follow. FrameWork carries data between
// stages, FrameResult collects the report, and context_ is renewed per frame. Region analysis
// state, cadence and learned hand rules persist across frames, so calls must follow frame order.
// The frame counter advances for planned and planner-dropped frames, not for those stopped at the
// gate.
void copyPreprocessBlock(const regions::PreprocessPassResult& pass, FrameResult& out) {
  out.preprocess.regions = pass.regions;
  out.preprocess.rawRegionCount = pass.mergedRegionCount;
  out.preprocess.stableRegionCount = pass.regionCount;
  out.preprocess.samplePointCount = pass.samplePointCount;
  out.preprocess.evidencePointCountTotal = pass.evidenceTotal;
  out.preprocess.evidenceMaxPointCount = pass.evidenceMax;
}

void copyPassStageTimes(const regions::RegionAnalysisState& state, FrameResult& out) {
  using regions::PassStage;
  // The stage value itself is the index into stageTimes.
  const auto at = [&state](PassStage stage) { return state.stageTimes[static_cast<size_t>(stage)]; };
  out.ppSampleMs = at(PassStage::Sample);
  out.ppClassifyMs = at(PassStage::Classify);
  out.ppSuppressMs = at(PassStage::Suppress);
  out.ppRingFitMs = at(PassStage::RingFit);
  out.ppRegionsMs = at(PassStage::Regions);
  out.ppSplitMs = at(PassStage::Split);
  out.ppMergeMs = at(PassStage::Merge);
  out.ppSnapshotMs = at(PassStage::Snapshot);
  out.ppTrackMs = at(PassStage::Track);
  out.ppAssembleMs = at(PassStage::Assemble);
}

bool hasEligibleRegion(const std::vector<ActiveRegion>& regions, int32_t minSamplePoints) {
  for (const ActiveRegion& region : regions) {
    // Reaching the minimum is enough; an empty list gives false.
    if (region.samplePointCount >= minSamplePoints) return true;
  }
  return false;
}

}  // namespace

void PipelineOrchestrator::processFrame(FrameResult& out, uint64_t& frameCounter, bool& screenBlocked,
                                        const config::GameConfig& config, const FrameInput& frame) {
  FrameWork work;
  work.startNs = nowNs();
  startFrame(out, frameCounter, config, frame);

  // Masked before the gate, so a skipped frame is masked too.
  work.frame = copyFrameMaskingBlockAreas(frameBuffer_, frame, config.blockAreas);

  // A skipped frame leaves through here without touching the region analysis or frameCounter, so
  // the next frame gets the same index.
  if (!isCadenceDue(*nextFrameDueMs_, kPipelineFrameRate, frame.timestampMs)) {
    out.type = "dropped";
    out.routeKey = "dropped";
    out.code = "cadence_skipped";
    out.nextFrameDelayMs = 66;
    out.frameMs = msSince(work.startNs);
    return;
  }

  // Region analysis, the planner timing and post-processing all use what this reads, so it comes
  // first.
  readScriptRules(work, out);
  runRegionAnalysis(work, out, config);
  runSpecialAreas(work, out, config);
  // On false, planFrame has already filled in the result and advanced the counter.
  if (!planFrame(work, out, frameCounter, work.startNs)) return;

  detect(work, out);
  postprocess(work, out, config);
  // Has to precede takeStepResults, which appends the turn prompt's event to the step's events.
  checkTurnPrompt(work, out, config);
  runCardTracking(work, out, config);
  // work.frame has its block areas masked, so the unmasked caller's frame is passed along for the
  // black-screen check.
  takeStepResults(work, out, screenBlocked, frame);
  acknowledge(work, out);

  out.ackMs = msSince(work.ackStartNs);
  out.code = work.step.errorCode;
  out.frameMs = msSince(work.startNs);
  out.ocrMs = ocrService_ != nullptr ? static_cast<double>(ocrService_->lastOcrMs()) : 0.0;
  frameCounter += 1;
}

void PipelineOrchestrator::startFrame(FrameResult& out, uint64_t frameCounter, const config::GameConfig& config,
                                      const FrameInput& frame) {
  // Clears the previous frame's values first, so an early return cannot leave old detections or
  // timings in out.
  out.reset();
  if (!configApplied_) applyGameConfig(config);

  out.frameIndex = static_cast<int64_t>(frameCounter);
  out.timestampMs = frame.timestampMs;
  out.preprocessFps = kPipelineFrameRate;
  out.nextFrameDelayMs = 66;

  // A stored size of zero means there is nothing to compare with, so the first frame triggers no
  // reset.
  if (lastFrameWidth_ > 0 && lastFrameHeight_ > 0 &&
      (frame.width != lastFrameWidth_ || frame.height != lastFrameHeight_)) {
    resetOnFrameSizeChange();
  }
  // Stored after the comparison and before the gate, so a skipped frame also updates the size and
  // a change is handled once.
  lastFrameWidth_ = frame.width;
  lastFrameHeight_ = frame.height;

  context_ = PerFrameContext{};
  context_.frameIndex = static_cast<int64_t>(frameCounter);
}

void PipelineOrchestrator::readScriptRules(FrameWork& work, FrameResult& out) {
  const int64_t startNs = nowNs();
  work.nativeParams = preprocessRules_->nativeParams();
  work.scriptRules = preprocessRules_->activeRegionColorRules();
  out.luaResolveMs = msSince(startNs);
}

void PipelineOrchestrator::runRegionAnalysis(FrameWork& work, FrameResult& out, const config::GameConfig& config) {
  const int64_t startNs = nowNs();
  const int32_t width = work.frame.width;
  const int32_t height = work.frame.height;

  // A copy, so the overrides and excluded rectangles added below last for this frame only and do
  // not pile up in config.
  work.settings = config.preprocess;
  if (work.scriptRules.ok) {
    // The script's evidence limits replace the configured ones only when its rules were read
    // successfully.
    work.settings.evidenceMinPoints = work.scriptRules.evidence.min_points;
    work.settings.applyToHand = work.scriptRules.evidence.apply_to_hand;
  } else {
    work.settings.evidenceMinPoints = config.evidence.min_points;
    work.settings.applyToHand = config.evidence.apply_to_hand;
  }
  // Comes from the native parameters on both paths, replacing whatever the configuration held.
  work.settings.stableMinSupportRatio = work.nativeParams.stable_min_support_ratio;
  for (const config::NormRect& area : config.blockAreas) {
    // Block areas are already masked in the pixels; listing them here also gives the analysis
    // their rectangles to exclude.
    work.settings.excludedRects.push_back(config::toPixelRect(area, width, height));
  }

  work.evidenceRules = config.evidence.rules;
  work.evidenceEnabled = config.evidence.enabled;
  const std::vector<std::string> learned(learnedHandRuleIds_.begin(), learnedHandRuleIds_.end());
  // Built before the evidence rules are finished, because the dark-glyph step below takes the
  // candidate rules as input.
  work.candidates = buildUniversalCandidates(config, work.scriptRules, learned);
  if (work.scriptRules.ok) {
    work.evidenceEnabled = work.scriptRules.evidence.enabled;
    work.evidenceRules = config::buildEvidenceRules(work.scriptRules.evidence);
  }
  if (work.evidenceEnabled) {
    // Runs last, so it works on whichever rule set was chosen, the script's or the configured one.
    work.evidenceRules = buildDarkGlyphEvidenceRules(work.evidenceRules, work.candidates.rules);
  }
  work.ringRules = preprocessRules_->isLoaded()
                       ? toNativeColorRules(work.scriptRules.negative_ui_rings.rules)
                       : toNativeColorRules(config.negativeUiRing);

  regions::runPreprocessPass(*regionAnalysisState_, work.pass, work.frame, work.settings, work.candidates.rules,
                                work.evidenceRules, work.evidenceEnabled, work.ringRules);

  out.preprocessMs = msSince(startNs);
  // The pass leaves its stage times in the shared state, so they are copied before another pass
  // can replace them.
  copyPassStageTimes(*regionAnalysisState_, out);
}

void PipelineOrchestrator::runSpecialAreas(FrameWork& work, FrameResult& out, const config::GameConfig& config) {
  const int64_t startNs = nowNs();
  scanSpecialAreas(work, config);
  mergeShowCards(work);
  copyPreprocessBlock(work.pass, out);
  runHandColorBootstrap(work);
  // The bootstrap may have appended regions to work.pass, so the report is copied again to include
  // them.
  copyPreprocessBlock(work.pass, out);
  out.specialAreaMs = msSince(startNs);
}

bool PipelineOrchestrator::planFrame(FrameWork& work, FrameResult& out, uint64_t& frameCounter,
                                     int64_t frameStartNs) {
  const int64_t startNs = nowNs();
  work.plan = prepro::runPreprocessPlanner(*preprocessRules_, work.frame.width, work.frame.height,
                                               context_.frameIndex, work.frame.timestampMs, work.pass.regions,
                                               false);
  // Added to the region analysis time; the time spent reading the script rules is counted here
  // too, although it is also reported as luaResolveMs.
  out.preprocessMs += msSince(startNs) + out.luaResolveMs;

  const std::optional<std::string> mode = detectionModeForPlanType(work.plan.plan_type);
  out.type = mode.value_or("dropped");
  // A planner failure and a plan type with no detection mode both end the frame as dropped.
  if (!work.plan.ok || !mode) {
    out.type = "dropped";
    out.routeKey = "dropped";
    out.code = work.plan.reason.empty() ? "preprocess_lua_failed" : work.plan.reason;
    // Integer division: 30 fps gives 33 ms, and a missing or non-positive rate falls back to 1000
    // / 15, which is 66 ms.
    out.nextFrameDelayMs = work.plan.preprocess_fps > 0 ? 1000 / work.plan.preprocess_fps : 1000 / 15;
    copyPreprocessBlock(work.pass, out);
    out.frameMs = msSince(frameStartNs);
    // Unlike a frame stopped at the gate, a frame the planner dropped uses up its index.
    frameCounter += 1;
    return false;
  }

  out.preprocessFps = work.plan.preprocess_fps;
  out.targetSize = work.plan.target_size;
  out.minRegionSamplePoints = work.plan.min_region_sample_points;
  out.maxRoiUpscale = work.plan.max_roi_upscale;
  out.overlaySplit = work.plan.overlay_split_enabled ? 1 : 0;
  out.nextFrameDelayMs = nextFrameDelayForRate(work.plan.preprocess_fps);
  copyPreprocessBlock(work.pass, out);

  // Tested after special areas and the bootstrap have run, so regions they added can make a frame
  // eligible.
  const bool eligible = hasEligibleRegion(work.pass.regions, work.plan.min_region_sample_points);
  if (decideTraceEnabled()) {
    writeDecideTrace(masksTraceText(context_.frameIndex, regionAnalysisState_->current, work.settings.applyToHand));
    writeDecideTrace(decideTraceText(context_.frameIndex, work.plan.plan_type, work.plan.min_region_sample_points,
                                     work.pass.regions, eligible));
  }
  // Overrides the planner: even a full-frame or packed plan becomes "no_active" when no region has
  // enough sample points, which spares the detector run.
  if (out.type == "no_active" || !eligible) {
    out.type = "no_active";
    out.routeKey = "no_active";
  }
  // True for "no_active" as well, so the turn-prompt check and the card-tracking step still run.
  return true;
}

}  // namespace tallyrig::pipeline
