// The orchestrator's turn-prompt wiring: the detector takes the game's settings,
// sees the working frame with its block areas painted out, and starts over when the
// frame size changes.
#include <gtest/gtest.h>

#include "pipeline/frame_result.h"
#include "pipeline/pipeline_fixture.h"
#include "support/synthetic_frame.h"

namespace {

using tallyrig::config::TurnPromptConfig;
using namespace tallyrig::testing;

// Draws one orange capsule whose size and place scale with the frame, and feeds it through
// processFrame to read the turn-prompt part of the result. PromptPipeline hands the same search
// rectangle to the detector and to the config passed with each frame. Its clock and the fixture's
// frame counter live across calls, so the hit counts depend on the order of the frames within a
// test.
SyntheticFrame buttonFrame(int width, int height) {
  SyntheticFrame frame(width, height, kBackdropDark);
  // Centred in the rectangle (0.2, 0.5, 0.6, 0.2); 0.09 x 0.042 of the frame width.
  const int w = width * 9 / 100;
  const int h = width * 42 / 1000;
  frame.fillCapsule(width / 2 - w / 2, height * 6 / 10 - h / 2, w, h, kButtonOrange);
  return frame;
}

struct PromptPipeline : pipeline_test::PipelineUnderTest {
  explicit PromptPipeline(tallyrig::config::GameConfig game) : PipelineUnderTest(pipeline_test::kNoActivePlan,
                                                                                 pipeline_test::kEmptyDisplay, game) {
    TurnPromptConfig prompt;
    prompt.roi = {0.2, 0.5, 0.6, 0.2};
    config.turnPrompt = prompt;
    EXPECT_TRUE(pipeline.applyTurnPromptConfig(prompt));
  }

  tallyrig::pipeline::FrameResult feedFrame(const SyntheticFrame& frame) {
    tallyrig::pipeline::FrameResult out;
    pipeline.processFrame(out, frameCounter, screenBlocked, config, frame.input(timestampMs));
    timestampMs += 67;
    return out;
  }

  int64_t timestampMs = 1000;
};

TEST(TurnPromptPipeline, ANewFrameSizeStartsTheConfirmationOver) {
  PromptPipeline pipeline({});
  EXPECT_EQ(pipeline.feedFrame(buttonFrame(640, 360)).turnPrompt.hitCount, 1);
  EXPECT_EQ(pipeline.feedFrame(buttonFrame(640, 360)).turnPrompt.hitCount, 2);
  const tallyrig::pipeline::FrameResult resized = pipeline.feedFrame(buttonFrame(1280, 720));
  // The capsule grows from 57 x 26 to 115 x 53 pixels and is still found at once, so a count of 1
  // instead of 3 comes from the restart and not from a miss.
  EXPECT_EQ(resized.turnPrompt.hitCount, 1);
  EXPECT_EQ(resized.turnPrompt.reason, "below_confirm");
}

TEST(TurnPromptPipeline, ABlockAreaOverTheButtonHidesIt) {
  tallyrig::config::GameConfig game;
  // The same rectangle as the prompt's: at 640 x 360 it covers x 128 to 512 and y 180 to 252, and
  // the capsule at (292, 203) lies wholly within it.
  game.blockAreas.push_back({0.2, 0.5, 0.6, 0.2});
  PromptPipeline pipeline(game);
  const tallyrig::pipeline::FrameResult result = pipeline.feedFrame(buttonFrame(640, 360));
  EXPECT_EQ(result.turnPrompt.reason, "armed");
  EXPECT_FALSE(result.turnPrompt.hasCandidates);
}

}  // namespace
