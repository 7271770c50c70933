// The one object behind the opaque pointer of the C-style interface.
//
// It owns every piece of engine state: the region-analysis state, the card
// detector, the shared text reader, both script engines, the current game
// configuration, the lifecycle flags, the counters carried from frame to frame, the
// pipeline and the last-error document. Members are built in declaration order and
// released in reverse, so the pipeline goes before everything it points into.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "api/ocr_business_engine_config.h"
#include "config/game_config.h"
#include "pipeline/pipeline_orchestrator.h"
#include "prepro/preprocess_rules_engine.h"
#include "recognition/detector/card_detector.h"
#include "recognition/text/ocr_embedded_models.h"
#include "recognition/text/ocr_service.h"
#include "regions/region_analysis_state.h"
#include "tallyrig.h"
#include "tracking/business_engine.h"

namespace tallyrig::api {

// The confirmation votes and reason of a game, without window statistics.
tracking::ConfirmationSettings confirmationSettingsOf(const config::GameConfig& config);

struct EngineHandle {
  EngineHandle() = default;
  EngineHandle(const EngineHandle&) = delete;
  EngineHandle& operator=(const EngineHandle&) = delete;

  // Applies a parsed game to the script engines: 0, or 5 with message and detail.
  // Touches neither gameConfig nor the flags and counters.
  int applyGameConfig(const config::GameConfig& config, std::string& message, std::string& detail);

  // Counters back to a fresh start (the next frame passes the frame-rate gate) and
  // no last-error document.
  void resetCounters();

  regions::RegionAnalysisState regionAnalysis;  // reset by the pipeline on game start and size change
  std::unique_ptr<detector::CardDetector> detector = detector::CardDetector::create();
  // Shared with the card-tracking script's text hooks; nothing is loaded until init.
  std::shared_ptr<text::OcrService> ocrService = std::make_shared<text::OcrService>(text::makeEmbeddedOcrModelSource());
  // No script is loaded until the first set-game; its text hooks share the reader.
  std::unique_ptr<tracking::BusinessEngine> businessEngine =
      tracking::createBusinessEngine(makeOcrBusinessEngineConfig(ocrService));
  // Starts with the built-in preprocessing script.
  std::unique_ptr<prepro::PreprocessRulesEngine> preprocessEngine = prepro::createPreprocessRulesEngine("");
  // Hands both script engines to their destroy functions when the handle goes: after
  // everything declared below it, before the text reader.
  struct ScriptEngineRelease {
    EngineHandle& handle;
    ~ScriptEngineRelease();
  } scriptEngineRelease{*this};
  config::GameConfig gameConfig;  // replaced as a whole by every successful set-game
  bool initialized = false;
  bool gameSet = false;
  uint64_t frameCounter = 0;
  bool screenBlocked = false;
  int64_t nextFrameDueMs = 0;  // the frame-rate gate's state
  pipeline::PipelineOrchestrator pipeline{&regionAnalysis,         detector.get(),  businessEngine.get(),
                                preprocessEngine.get(),  &nextFrameDueMs, ocrService.get()};
  std::string lastError;  // empty: no error
};

}  // namespace tallyrig::api
