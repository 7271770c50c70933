// The one object behind the opaque pointer of the C-style interface.
//
// It holds the state the entry points read and write: the current game
// configuration, the lifecycle flags, the counters carried from frame to frame,
// the pipeline and the last-error document. The card detector, the shared text
// reader and the two script engines join it as they are built.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "config/game_config.h"
#include "pipeline/pipeline_orchestrator.h"
#include "recognition/card_detector.h"
#include "tallyrig.h"

namespace tallyrig::engine {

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

  std::unique_ptr<inference::CardDetector> detector = inference::CardDetector::create();
  config::GameConfig gameConfig;
  bool initialized = false;
  bool gameSet = false;
  uint64_t frameCounter = 0;
  bool screenBlocked = false;
  int64_t nextFrameDueMs = 0;  // the frame-rate gate's state
  PipelineOrchestrator pipeline{&nextFrameDueMs};
  std::string lastError;  // empty: no error
};

}  // namespace tallyrig::engine
