#include "pipeline/pipeline_orchestrator.h"

#include "common/clock.h"
#include "pipeline/block_area_mask.h"
#include "pipeline/frame_rate_gate.h"

namespace tallyrig::engine {

PipelineOrchestrator::PipelineOrchestrator(int64_t* nextFrameDueMs) : nextFrameDueMs_(nextFrameDueMs) {}

void PipelineOrchestrator::processFrame(FrameResult& out, uint64_t& frameCounter, bool& screenBlocked,
                                        const config::GameConfig& config,
                                        const preprocess::FrameInput& frame) {
  const int64_t startNs = nowNs();
  out.reset();
  out.frameIndex = static_cast<int64_t>(frameCounter);
  out.timestampMs = frame.timestampMs;
  out.preprocessFps = kPipelineFrameRate;
  out.nextFrameDelayMs = 66;

  // Masked before the gate, so a skipped frame is masked too.
  const preprocess::FrameInput working = copyFrameMaskingBlockAreas(pixelBuffer_, frame, config.blockAreas);

  if (!isCadenceDue(*nextFrameDueMs_, kPipelineFrameRate, frame.timestampMs)) {
    out.type = "dropped";
    out.routeKey = "dropped";
    out.code = "cadence_skipped";
    out.nextFrameDelayMs = 66;
    out.frameMs = msSince(startNs);
    return;
  }

  // Region analysis, the planner, detection, the turn prompt, the card-tracking step
  // with the black-screen rule (screenBlocked) and the acknowledgement run here on
  // the working frame once they exist.
  (void)working;
  (void)screenBlocked;
  out.type = "no_active";
  out.routeKey = "no_active";
  out.frameMs = msSince(startNs);
  frameCounter += 1;
}

}  // namespace tallyrig::engine
