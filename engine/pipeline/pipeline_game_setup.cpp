// The pipeline object's construction, what it builds when a game is set and its resets.
#include <string_view>

#include "config/game_config.h"
#include "pipeline/pipeline_orchestrator.h"
#include "prepro/preprocess_rules_engine.h"
#include "regions/region_analysis_state.h"
#include "tracking/area_names.h"
#include "tracking/business_engine.h"

namespace tallyrig::pipeline {
namespace {

// Prepares the state that frames rely on. applyGameConfig turns the configured areas into a
// rectangle map, the probes to scan and the script-side area names, while the three resets drop
// different amounts of what earlier frames left behind. reset clears the running state,
// resetForGame also restarts the initial hand observations, and resetOnFrameSizeChange clears only
// what depends on pixel positions or timing.
struct ShowCardArea {
  const char* name;
  const char* id;
};

constexpr ShowCardArea kShowCardAreas[] = {
    {"oppositeShowCard", "opposite_show_card"}, {"left1ShowCard", "left1_show_card"},
    {"left2ShowCard", "left2_show_card"},       {"right1ShowCard", "right1_show_card"},
    {"right2ShowCard", "right2_show_card"},
};

// The "showCard" section's own "enabled" decides when it was given; otherwise a game
// whose mode names a double show-card game shows cards.
bool gameShowsCards(const config::GameConfig& config) {
  if (config.showCardEnabledSet) return config.showCardEnabled;
  return std::string_view(config.gameMode).find("双明") != std::string_view::npos;
}

}  // namespace

// ocrService may be null, in which case the step is told that OCR is unavailable and ocrMs is 0.
// The other pointers must be set before processFrame runs, since it dereferences them without a
// test.
PipelineOrchestrator::PipelineOrchestrator(regions::RegionAnalysisState* regionAnalysisState,
                                           detector::CardDetector* cardDetector,
                                           tracking::BusinessEngine* businessEngine,
                                           prepro::PreprocessRulesEngine* preprocessRules,
                                           int64_t* nextFrameDueMs, text::OcrService* ocrService)
    : regionAnalysisState_(regionAnalysisState),
      cardDetector_(cardDetector),
      businessEngine_(businessEngine),
      preprocessRules_(preprocessRules),
      nextFrameDueMs_(nextFrameDueMs),
      ocrService_(ocrService) {}

void PipelineOrchestrator::applyGameConfig(const config::GameConfig& config) {
  std::map<std::string, config::NormRect> rects;
  // When two areas share a name, the later one wins.
  for (const config::AreaConfig& area : config.areas) rects[area.name] = area.rect;
  areaRects_ = std::move(rects);
  // Must come after areaRects_ is replaced, because the probes are looked up in that map rather
  // than in config.
  probes_ = rebuildActiveRegionProbes(config);
  // Refilled in place: the business engine keeps a pointer to this map.
  areaNameMap_.clear();
  for (const auto& [name, rect] : areaRects_) areaNameMap_.emplace(name, tracking::camelToSnake(name));
  if (businessEngine_ != nullptr) businessEngine_->setAreaNameMap(&areaNameMap_);
  if (preprocessRules_ != nullptr) preprocessRules_->refreshForGame();
  // Keeps startFrame from applying the configuration again on the next frame.
  configApplied_ = true;
}

std::vector<ActiveRegionProbe> PipelineOrchestrator::rebuildActiveRegionProbes(
    const config::GameConfig& config) const {
  std::vector<ActiveRegionProbe> probes;
  if (const auto hand = areaRects_.find("dealerHand"); hand != areaRects_.end()) {
    // The hand probe depends only on the area being configured, not on whether the game shows
    // cards.
    probes.push_back({"dealer_hand", kHandProbeName, hand->second});
  }
  if (!gameShowsCards(config)) return probes;
  for (const ShowCardArea& area : kShowCardAreas) {
    // Areas the game does not configure are skipped, so the probes follow the table's order but
    // may be fewer than its rows.
    if (const auto found = areaRects_.find(area.name); found != areaRects_.end()) {
      probes.push_back({area.id, kShowCardProbeName, found->second});
    }
  }
  return probes;
}

bool PipelineOrchestrator::applyTurnPromptConfig(const config::TurnPromptConfig& turnPromptConfig) {
  return turnPromptDetector_.configure(turnPromptConfig);
}

void PipelineOrchestrator::configureConfirmation(const tracking::ConfirmationSettings& settings) {
  confirmation_.configure(settings);
}

// Leaves the configuration side alone: areas, probes, area names and configApplied_ stay valid, so
// frames can continue without applying the game again.
void PipelineOrchestrator::reset() {
  if (regionAnalysisState_ != nullptr) regionAnalysisState_->reset();
  cadence_.reset();
  handConnectionHold_.reset();
  handObservation_.clear();
  learnedHandRuleIds_.clear();
  context_ = PerFrameContext{};
  confirmation_.reset();
  turnPromptDetector_.reset();
  playedHistoryCount_ = 0;
  playedHistoryKnown_ = false;
}

void PipelineOrchestrator::resetForGame() {
  reset();
  // The extra step over reset: clear() does not stand in for it, and the size-change path makes
  // the same pair of calls.
  handObservation_.resetInitialObservations();
}

void PipelineOrchestrator::resetOnFrameSizeChange() {
  *nextFrameDueMs_ = 0;
  // Region history is tied to the pixel grid of the old size and cannot be carried over to the new
  // one.
  if (regionAnalysisState_ != nullptr) regionAnalysisState_->reset();
  cadence_.reset();
  handConnectionHold_.reset();
  // A new size moves the hand: look for its colour again, with what was learned kept.
  handObservation_.clear();
  // learnedHandRuleIds_, the confirmation state and the played-card history are left untouched
  // here, unlike in reset.
  handObservation_.resetInitialObservations();
  turnPromptDetector_.reset();
  context_.bootstrapRegions.clear();
  context_.bootstrapCandidateIds.clear();
}

}  // namespace tallyrig::pipeline
