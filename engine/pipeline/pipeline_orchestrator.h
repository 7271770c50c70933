// The per-frame pipeline inside the engine handle. Every fed frame is copied with
// its block areas painted black and passed through the 15-per-second gate; frames
// the gate refuses are answered as "cadence_skipped".
//
// Region analysis, planning, recognition and the card-tracking step are not part of
// the sequence yet: every accepted frame is answered as a frame without active
// regions ("no_active").
#pragma once

#include <cstdint>
#include <vector>

#include "api/frame_result.h"
#include "config/game_config.h"
#include "pipeline/frame_input.h"

namespace tallyrig::engine {

class PipelineOrchestrator {
 public:
  // nextFrameDueMs is the engine handle's frame-rate gate state; it must outlive
  // the orchestrator.
  explicit PipelineOrchestrator(int64_t* nextFrameDueMs);

  PipelineOrchestrator(const PipelineOrchestrator&) = delete;
  PipelineOrchestrator& operator=(const PipelineOrchestrator&) = delete;

  // out.frameIndex is frameCounter on entry; frameCounter advances for every
  // processed frame, never for a skipped one. screenBlocked is the handle's sticky
  // screen-blocked state.
  void processFrame(FrameResult& out, uint64_t& frameCounter, bool& screenBlocked,
                    const config::GameConfig& config, const preprocess::FrameInput& frame);

 private:
  int64_t* nextFrameDueMs_;
  std::vector<uint8_t> pixelBuffer_;  // the working frame's pixels, reused across frames
};

}  // namespace tallyrig::engine
