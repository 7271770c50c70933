#include <gtest/gtest.h>

#include <vector>

#include "pipeline/pipeline_orchestrator.h"

namespace {

using tallyrig::engine::FrameResult;
using tallyrig::engine::PipelineOrchestrator;

struct Pipeline {
  int64_t nextFrameDueMs = 0;
  uint64_t frameCounter = 0;
  bool screenBlocked = false;
  tallyrig::config::GameConfig config;
  PipelineOrchestrator orchestrator{&nextFrameDueMs};
  std::vector<uint8_t> pixels = std::vector<uint8_t>(16 * 16 * 4, 90);

  FrameResult feed(int64_t timestampMs) {
    FrameResult out;
    out.detections.resize(3);  // must not survive the reset
    orchestrator.processFrame(out, frameCounter, screenBlocked, config,
                              {pixels.data(), 16, 16, 64, timestampMs});
    return out;
  }
};

TEST(PipelineOrchestrator, AcceptedFramesAdvanceTheCounterAndSkippedOnesDoNot) {
  Pipeline pipeline;
  pipeline.config.blockAreas = {{0, 0, 1, 1}};
  const FrameResult first = pipeline.feed(1000);
  EXPECT_EQ(first.frameIndex, 0);
  EXPECT_EQ(first.type, "no_active");
  EXPECT_EQ(first.routeKey, "no_active");
  EXPECT_EQ(first.code, "");
  EXPECT_TRUE(first.detections.empty());
  EXPECT_GT(first.frameMs, 0.0);
  EXPECT_EQ(pipeline.frameCounter, 1u);
  EXPECT_EQ(pipeline.nextFrameDueMs, 1056);

  const FrameResult skipped = pipeline.feed(1030);
  EXPECT_EQ(skipped.frameIndex, 1);
  EXPECT_EQ(skipped.timestampMs, 1030);
  EXPECT_EQ(skipped.type, "dropped");
  EXPECT_EQ(skipped.routeKey, "dropped");
  EXPECT_EQ(skipped.code, "cadence_skipped");
  EXPECT_EQ(skipped.nextFrameDelayMs, 66);
  EXPECT_EQ(pipeline.frameCounter, 1u);
  EXPECT_EQ(pipeline.nextFrameDueMs, 1056);

  EXPECT_EQ(pipeline.feed(1056).frameIndex, 1);
  EXPECT_EQ(pipeline.frameCounter, 2u);
  EXPECT_FALSE(pipeline.screenBlocked);
  EXPECT_EQ(pipeline.pixels[0], 90);  // the masked copy never writes the caller's pixels
}

}  // namespace
