// The per-frame pipeline inside the engine handle. Every fed frame is copied with its
// block areas painted black and passed through the 15-per-second gate; an accepted
// frame then runs the preprocessing script's parameters and colour rules, the native
// region-analysis pass, the planner, detection by the planned mode, post-processing,
// the card-tracking step, the black-screen rule and the acknowledgement of sampled
// areas, in this fixed order.
//
// The object holds pointers into the engine handle (which outlives it) and owns the
// state that spans frames and games. Single-threaded: the host serialises every call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/active_region.h"
#include "config/norm_rect.h"
#include "config/turn_prompt_config.h"
#include "pipeline/active_region_probe.h"
#include "pipeline/area_sample_summary.h"
#include "pipeline/confirmation_tracker.h"
#include "pipeline/dealer_hand_frame_context.h"
#include "pipeline/frame_result.h"
#include "pipeline/region_cadence_tracker.h"
#include "pipeline/turn_prompt_detector.h"
#include "regions/hand_observation_tracker.h"
#include "regions/hand_play_area_connection.h"
#include "tracking/script_input_context.h"

// The stages' own types are only named here; each stage's header or source brings
// them in, so that this header stays the short list of what the pipeline holds.
namespace tallyrig {
struct ColorRule;
struct FrameInput;
}  // namespace tallyrig
namespace tallyrig::config {
struct ActiveRegionColorRules;
struct CardSuitSettings;
struct GameConfig;
}  // namespace tallyrig::config
namespace tallyrig::detector {
class CardDetector;
}  // namespace tallyrig::detector
namespace tallyrig::planning {
struct DetectorInputPlan;
struct PlanTile;
}  // namespace tallyrig::planning
namespace tallyrig::prepro {
struct NativeParamsResult;
class PreprocessRulesEngine;
}  // namespace tallyrig::prepro
namespace tallyrig::regions {
struct RegionAnalysisState;
}  // namespace tallyrig::regions
namespace tallyrig::text {
class OcrService;
}  // namespace tallyrig::text
namespace tallyrig::tracking {
class BusinessEngine;
struct BusinessFrameRequest;
struct ConfirmationSettings;
}  // namespace tallyrig::tracking

namespace tallyrig::pipeline {

struct UniversalCandidates;

// What the dealer-hand connection and the hand-colour bootstrap leave for the frame
// being processed.
struct PerFrameContext {
  int64_t frameIndex = 0;
  DealerHandFrameContext dealerHand;
  std::vector<ActiveRegion> bootstrapRegions;
  std::vector<std::string> bootstrapCandidateIds;
  std::string handObservationReason;
  bool useHandCandidates = false;
};

class PipelineOrchestrator {
 public:
  // Every pointer must outlive the orchestrator; ocrService may be null.
  PipelineOrchestrator(regions::RegionAnalysisState* regionAnalysisState,
                       detector::CardDetector* cardDetector, tracking::BusinessEngine* businessEngine,
                       prepro::PreprocessRulesEngine* preprocessRules, int64_t* nextFrameDueMs,
                       text::OcrService* ocrService);

  PipelineOrchestrator(const PipelineOrchestrator&) = delete;
  PipelineOrchestrator& operator=(const PipelineOrchestrator&) = delete;

  // out.frameIndex is frameCounter on entry; frameCounter advances for every
  // processed frame, never for a skipped one. screenBlocked is the handle's sticky
  // screen-blocked state. Exceptions of a stage leave the call with the counters as
  // they were.
  void processFrame(FrameResult& out, uint64_t& frameCounter, bool& screenBlocked,
                    const config::GameConfig& config, const FrameInput& frame);

  // Game set-up, in this order after a successful set-game: resetForGame,
  // configureConfirmation, applyGameConfig. applyGameConfig also runs after a
  // rolled-back set-game and before the first frame when no game was applied.
  void applyGameConfig(const config::GameConfig& config);
  std::vector<ActiveRegionProbe> rebuildActiveRegionProbes(const config::GameConfig& config) const;
  bool applyTurnPromptConfig(const config::TurnPromptConfig& turnPromptConfig);
  void configureConfirmation(const tracking::ConfirmationSettings& settings);
  void resetForGame();
  void reset();
  void resetOnFrameSizeChange();

  // The per-frame colour-rule set-up.
  static std::vector<ColorRule> buildDarkGlyphEvidenceRules(
      const std::vector<ColorRule>& evidenceRules,
      const std::vector<ColorRule>& activeRules);
  static config::CardSuitSettings resolveCardSuitSettings(const config::GameConfig& config,
                                                              const prepro::NativeParamsResult& nativeParams);
  static UniversalCandidates buildUniversalCandidates(const config::GameConfig& config,
                                                      const config::ActiveRegionColorRules& scriptRules,
                                                      const std::vector<std::string>& learnedRuleIds);

  // Snake_case ids of the areas the detector tiles cover, and the tiles' area types.
  static std::set<std::string> areasHitByDetections(const std::vector<planning::PlanTile>& tiles,
                                                    const std::map<std::string, config::NormRect>& areaRects,
                                                    const tracking::AreaNameMap& areaNameMap, int32_t width,
                                                    int32_t height);
  void applyLuaDetectionMode(tracking::BusinessFrameRequest& request, const std::string& type,
                             const std::string& routeKey,
                             const std::optional<planning::DetectorInputPlan>& inputPlan) const;

  // Special areas: the dealer-hand connection of the frame, and the summaries of the
  // areas whose scans a successful card-tracking step takes up, sorted by region id.
  void evaluateDealerHandConnection(const config::GameConfig& config, const FrameInput& frame,
                                    DealerHandFrameContext& out);
  static std::vector<AreaSampleSummary> buildAreaSampleSummaries(
      const std::vector<RegionSampleStatus>& outcomes, const std::vector<ActiveRegion>& regions,
      int64_t timestampMs);

  // Read access for tests and the handle.
  const ConfirmationTracker& confirmation() const { return confirmation_; }
  const std::map<std::string, config::NormRect>& areaRects() const { return areaRects_; }
  const tracking::AreaNameMap& areaNameMap() const { return areaNameMap_; }
  const std::vector<ActiveRegionProbe>& probes() const { return probes_; }
  const std::set<std::string>& learnedHandRuleIds() const { return learnedHandRuleIds_; }
  const regions::HandObservationTracker& handObservation() const { return handObservation_; }
  bool playedHistoryKnown() const { return playedHistoryKnown_; }
  int32_t playedHistoryCount() const { return playedHistoryCount_; }
  bool configApplied() const { return configApplied_; }
  const RegionCadenceTracker& cadence() const { return cadence_; }
  const regions::HandConnectionHold& handConnectionHold() const { return handConnectionHold_; }
  const PerFrameContext& frameContext() const { return context_; }

 private:
  struct FrameWork;

  void startFrame(FrameResult& out, uint64_t frameCounter, const config::GameConfig& config,
                  const FrameInput& frame);
  void readScriptRules(FrameWork& work, FrameResult& out);
  void runRegionAnalysis(FrameWork& work, FrameResult& out, const config::GameConfig& config);
  void runSpecialAreas(FrameWork& work, FrameResult& out, const config::GameConfig& config);
  void scanSpecialAreas(FrameWork& work, const config::GameConfig& config);
  void mergeShowCards(FrameWork& work);
  void runHandColorBootstrap(FrameWork& work);
  void learnHandRules(const FrameWork& work, const FrameResult& out);
  void acknowledgeAreaSamples(FrameWork& work, const FrameResult& out);
  bool planFrame(FrameWork& work, FrameResult& out, uint64_t& frameCounter, int64_t frameStartNs);
  void detect(FrameWork& work, FrameResult& out);
  void postprocess(FrameWork& work, FrameResult& out, const config::GameConfig& config);
  void checkTurnPrompt(FrameWork& work, FrameResult& out, const config::GameConfig& config);
  void confirmTurnPromptText(TurnPromptResult& result, const FrameInput& frame,
                             const config::TurnPromptConfig& settings);
  void runCardTracking(FrameWork& work, FrameResult& out, const config::GameConfig& config);
  void takeStepResults(FrameWork& work, FrameResult& out, bool& screenBlocked,
                       const FrameInput& callerFrame);
  void acknowledge(FrameWork& work, FrameResult& out);

  // Members in the order of their construction.
  regions::RegionAnalysisState* regionAnalysisState_;
  detector::CardDetector* cardDetector_;
  tracking::BusinessEngine* businessEngine_;
  prepro::PreprocessRulesEngine* preprocessRules_;
  std::vector<uint8_t> frameBuffer_;  // the working frame's pixels, reused across frames
  int64_t* nextFrameDueMs_;
  text::OcrService* ocrService_;
  PerFrameContext context_;
  ConfirmationTracker confirmation_;
  TurnPromptDetector turnPromptDetector_;
  int32_t playedHistoryCount_ = 0;
  bool playedHistoryKnown_ = false;
  regions::HandConnectionHold handConnectionHold_;
  regions::HandObservationTracker handObservation_{3, 500, 4};
  RegionCadenceTracker cadence_;
  int32_t lastFrameWidth_ = 0;
  int32_t lastFrameHeight_ = 0;
  // The universal candidate rules whose candidate rectangles held a recognised card:
  // they mark the user's hand for the rest of the game.
  std::set<std::string> learnedHandRuleIds_;
  std::map<std::string, config::NormRect> areaRects_;
  std::vector<ActiveRegionProbe> probes_;
  tracking::AreaNameMap areaNameMap_;  // the business engine points at it: never replaced
  bool configApplied_ = false;
};

}  // namespace tallyrig::pipeline
