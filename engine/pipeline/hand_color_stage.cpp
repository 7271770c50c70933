// The hand-colour step of a frame: whether to look for the colour that marks the
// user's own cards, the bootstrap over the universal candidate rules not yet learned,
// its candidate regions joining the frame's regions, and at the end of the frame the
// rules whose candidate rectangles held a recognised card joining the learned set.
#include <algorithm>
#include <cmath>

#include "config/norm_rect.h"
#include "pipeline/frame_work.h"
#include "pipeline/pipeline_orchestrator.h"
#include "pipeline/region_cadence_tracker.h"
#include "regions/hand_color_bootstrap.h"
#include "regions/hand_rule_selection.h"
#include "regions/region_analysis_state.h"

namespace tallyrig::pipeline {
namespace {

constexpr const char* kDealerHandArea = "dealerHand";

int32_t roundedPixel(float fraction, int32_t size) {
  const double value = std::floor(static_cast<double>(fraction) * size + 0.5);
  if (std::isnan(value)) return 0;
  return static_cast<int32_t>(std::clamp(value, -1e9, 1e9));
}

PixelRect cardBox(const postprocess::CardDetection& card, int32_t width, int32_t height) {
  const int32_t left = roundedPixel(card.x, width);
  const int32_t top = roundedPixel(card.y, height);
  return {left, top, roundedPixel(card.x + card.w, width) - left, roundedPixel(card.y + card.h, height) - top};
}

bool hasDealerHandProbe(const std::vector<ActiveRegionProbe>& probes) {
  return std::any_of(probes.begin(), probes.end(),
                     [](const ActiveRegionProbe& probe) { return probe.id == kDealerHandRegionId; });
}

}  // namespace

void PipelineOrchestrator::runHandColorBootstrap(FrameWork& work) {
  // Rectangles of a frame that never reached its end (a dropped plan, a failed
  // card-tracking step) must not be judged by this frame's cards.
  handObservation_.pruneCandidateRects({});

  const regions::HandRuleSelection& first = work.candidates.selection;
  const DealerHandFrameContext& dealerHand = context_.dealerHand;
  const bool handProbe = hasDealerHandProbe(probes_);
  regions::HandObservationOutcome outcome{false, "no_hand_or_candidate_rules"};
  if (handProbe && !first.candidateRuleIds.empty()) {
    outcome = handObservation_.observeHandRegionCount(work.frame.timestampMs,
                                                      dealerHand.handRegionCountSet ? dealerHand.handRegionCount : 0);
  }
  context_.handObservationReason = outcome.reason;

  regions::HandRuleSelectionInput input;
  input.guandanLike = first.guandanLike;
  input.keywordDirectMatched = first.keywordDirectMatched;
  input.forcedObservation = outcome.observe;
  input.candidateRuleIds = work.candidates.candidateIds;
  input.keywordDirectRuleIds = work.candidates.keywordIds;
  input.learnedRuleIds.assign(learnedHandRuleIds_.begin(), learnedHandRuleIds_.end());
  const regions::HandRuleSelection selection = regions::selectHandRuleKeywords(input);
  context_.useHandCandidates = selection.useHandCandidates;
  if (!selection.useHandCandidates || !handProbe || !outcome.observe) return;

  const auto area = areaRects_.find(kDealerHandArea);
  if (area == areaRects_.end()) return;

  // Only the script's own candidates carry colour rules the bootstrap can test.
  std::vector<ColorRule> rules;
  std::vector<std::string> names;
  if (work.scriptRules.ok) {
    for (const ColorRule& rule : work.scriptRules.universal_candidates.rules) {
      if (learnedHandRuleIds_.count(rule.id) != 0) continue;
      rules.push_back(rule);
      names.push_back(rule.id);
    }
  }
  regions::HandColorBootstrapParams params;
  params.guandanLike = selection.guandanLike;
  const PixelRect handRect = config::toPixelRectFloorCeil(area->second, work.frame.width, work.frame.height);
  const regions::HandColorBootstrapResult result = regions::detectHandColorCandidates(
      work.frame, handRect, rules, names, params, context_.frameIndex + 1, &work.settings.excludedRects,
      &regionAnalysisState_->current);
  regions::HandCandidateRegions candidates = handObservation_.addHandColorCandidates(result);

  // Without a scan of the hand in this frame its regions are not watched by the
  // hand's cadence: the rectangles are still checked at the end of the frame.
  for (const ActiveRegion& region : candidates.regions) context_.bootstrapCandidateIds.push_back(region.regionId);
  if (!dealerHand.handRegionCountSet) return;
  for (ActiveRegion& region : candidates.regions) {
    context_.bootstrapRegions.push_back(region);
    work.pass.regions.push_back(std::move(region));
  }
}

void PipelineOrchestrator::learnHandRules(const FrameWork& work, const FrameResult& out) {
  std::vector<PixelRect> cards;
  cards.reserve(out.detections.size());
  for (const postprocess::CardDetection& card : out.detections) {
    cards.push_back(cardBox(card, work.frame.width, work.frame.height));
  }
  for (const regions::CandidateRectItem& item : handObservation_.pruneCandidateRects(cards)) {
    // The rule id, not the item's key: the key names one rectangle of one frame.
    if (item.found && !item.ruleId.empty()) learnedHandRuleIds_.insert(item.ruleId);
  }
}

}  // namespace tallyrig::pipeline
