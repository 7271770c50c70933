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

#include "common/color_rule.h"
#include "common/frame_input.h"
#include "config/card_suit_settings.h"
#include "config/color_rule_groups.h"
#include "config/game_config.h"
#include "config/norm_rect.h"
#include "config/turn_prompt_config.h"
#include "pipeline/active_region_probe.h"
#include "pipeline/confirmation_tracker.h"
#include "pipeline/frame_result.h"
#include "pipeline/turn_prompt_detector.h"
#include "prepro/preprocess_native_params.h"
#include "recognition/detector/detector_result.h"
#include "recognition/planning/detector_input_plan.h"
#include "regions/hand_rule_selection.h"
#include "tracking/business_frame_request.h"
#include "tracking/confirmation_settings.h"
#include "tracking/script_input_context.h"

namespace tallyrig::detector {
class CardDetector;
}  // namespace tallyrig::detector
namespace tallyrig::tracking {
class BusinessEngine;
}  // namespace tallyrig::tracking
namespace tallyrig::text {
class OcrService;
}  // namespace tallyrig::text
namespace tallyrig::prepro {
class PreprocessRulesEngine;
}  // namespace tallyrig::prepro
namespace tallyrig::regions {
struct RegionAnalysisState;
}  // namespace tallyrig::regions

namespace tallyrig::pipeline {

// The universal candidate rules of a frame with the hand-rule keyword selection.
struct UniversalCandidates {
  std::vector<ColorRule> rules;  // the pass's active rules
  size_t configuredActiveCount = 0;
  size_t appendedCount = 0;
  regions::HandRuleSelection selection;
  std::vector<std::string> candidateIds;
  std::vector<std::string> keywordIds;
};

// What the dealer-hand connection and the hand-colour bootstrap leave for the frame
// being processed.
struct PerFrameContext {
  int64_t frameIndex = 0;
  std::vector<ActiveRegion> bootstrapRegions;
  std::vector<std::string> bootstrapCandidateIds;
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
                                                      const std::vector<std::string>& rejectedIds);

  // Snake_case ids of the areas the detector tiles cover, and the tiles' area types.
  static std::set<std::string> areasHitByDetections(const std::vector<planning::PlanTile>& tiles,
                                                    const std::map<std::string, config::NormRect>& areaRects,
                                                    const tracking::AreaNameMap& areaNameMap, int32_t width,
                                                    int32_t height);
  void applyLuaDetectionMode(tracking::BusinessFrameRequest& request, const std::string& type,
                             const std::string& routeKey,
                             const std::optional<planning::DetectorInputPlan>& inputPlan) const;

  // Read access for tests and the handle.
  const ConfirmationTracker& confirmation() const { return confirmation_; }
  const std::map<std::string, config::NormRect>& areaRects() const { return areaRects_; }
  const tracking::AreaNameMap& areaNameMap() const { return areaNameMap_; }
  const std::vector<ActiveRegionProbe>& probes() const { return probes_; }
  const std::set<std::string>& rejectedCandidateIds() const { return rejectedCandidateIds_; }
  bool playedHistoryKnown() const { return playedHistoryKnown_; }
  int32_t playedHistoryCount() const { return playedHistoryCount_; }
  bool configApplied() const { return configApplied_; }
  const TurnPromptDetector& turnPromptDetector() const { return turnPromptDetector_; }

 private:
  struct FrameWork;

  void startFrame(FrameResult& out, uint64_t frameCounter, const config::GameConfig& config,
                  const FrameInput& frame);
  void readScriptRules(FrameWork& work, FrameResult& out);
  void runRegionAnalysis(FrameWork& work, FrameResult& out, const config::GameConfig& config);
  void runSpecialAreas(FrameWork& work, FrameResult& out, const config::GameConfig& config);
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
  detector::DetectorTrace detectorTrace_;
  ConfirmationTracker confirmation_;
  TurnPromptDetector turnPromptDetector_;
  int32_t playedHistoryCount_ = 0;
  bool playedHistoryKnown_ = false;
  // The dealer-hand connection hold, the hand-observation tracker and the region
  // cadence tracker join here.
  int32_t lastFrameWidth_ = 0;
  int32_t lastFrameHeight_ = 0;
  std::set<std::string> rejectedCandidateIds_;
  std::map<std::string, config::NormRect> areaRects_;
  std::vector<ActiveRegionProbe> probes_;
  tracking::AreaNameMap areaNameMap_;  // the business engine points at it: never replaced
  bool configApplied_ = false;
};

}  // namespace tallyrig::pipeline
