#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "api/engine_handle.h"
#include "recognition/card_labels.h"
#include "tallyrig.h"

namespace {
using tallyrig::engine::EngineHandle;
using tallyrig::inference::ModelRouteKind;

// A successful init must leave the handle's detector with the three embedded
// routes: a red block on a black 320 x 320 frame comes back as a red card.
TEST(InitDetector, InitLoadsTheEmbeddedRoutesIntoTheHandlesDetector) {
  std::unique_ptr<EngineHandle> handle(tallyrig_create());
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(tallyrig_init(handle.get(), R"({"schemaVersion":1,"inference":{"numThreads":2}})"), 0);
  EXPECT_EQ(handle->detector->params().numThreads, 2);

  std::vector<uint8_t> pixels(320 * 320 * 4, 0);
  for (int y = 128; y < 160; ++y) {
    for (int x = 64; x < 96; ++x) pixels[(y * 320 + x) * 4] = 255;
  }
  const tallyrig::preprocess::FrameInput frame{pixels.data(), 320, 320, 320 * 4, 100};
  const auto result = handle->detector->detect(frame, ModelRouteKind::Packed320, nullptr);
  EXPECT_EQ(result.routeKind, ModelRouteKind::Packed320);
  ASSERT_FALSE(result.detections.empty());
  EXPECT_STREQ(tallyrig::inference::cardLabelOf(result.detections.front().classId), "RA");
}

TEST(InitDetector, SetGameHandsTheInputReuseValuesToTheDetector) {
  std::unique_ptr<EngineHandle> handle(tallyrig_create());
  ASSERT_EQ(tallyrig_init(handle.get(), "{}"), 0);
  ASSERT_EQ(tallyrig_set_game(handle.get(), R"({"inference":{"inputReuseEps":0.25,"inputReuseMaxMs":40}})"), 0);
  EXPECT_FLOAT_EQ(handle->detector->params().inputReuseEps, 0.25f);
  EXPECT_EQ(handle->detector->params().inputReuseMaxMs, 40);
}

}  // namespace
