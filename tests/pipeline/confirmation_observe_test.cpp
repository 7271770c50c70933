// The confirmation budget measured while the engine runs: this executable switches
// TALLYRIG_CONFIRMATION_OBSERVE on before anything reads it (it is read once per
// process), so every detecting frame records its inference time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "api/engine_handle.h"
#include "pipeline/table_frames.h"
#include "support/synthetic_frame.h"
#include "tallyrig.h"

namespace {

const bool kObserveSwitchedOn = [] { return setenv("TALLYRIG_CONFIRMATION_OBSERVE", "1", 1) == 0; }();

TEST(ConfirmationObserve, EveryDetectingFrameIsRecordedForItsRoute) {
  ASSERT_TRUE(kObserveSwitchedOn);
  std::unique_ptr<tallyrig_handle, decltype(&tallyrig_destroy)> handle(tallyrig_create(), &tallyrig_destroy);
  ASSERT_EQ(tallyrig_init(handle.get(), "{}"), 0);
  ASSERT_EQ(tallyrig_set_game(handle.get(), R"({"game": {"name": "斗地主"}})"), 0);

  tallyrig::testing::SyntheticFrame frame(960, 540, tallyrig::testing::kTableGreen);
  int64_t timestampMs = 1000;
  const auto feed = [&] {
    const tallyrig_frame view{frame.pixels(), frame.width(), frame.height(), frame.stride(), timestampMs};
    timestampMs += 67;
    tallyrig_free_string(tallyrig_feed(handle.get(), &view));
  };
  // Frames without active regions detect nothing and record nothing.
  for (int index = 0; index < 3; ++index) feed();
  const auto& tracker = handle->pipeline.confirmation();
  EXPECT_TRUE(tracker.buckets().empty());

  table_frames::drawCards(frame, 380, 200, 2);
  for (int index = 0; index < 6; ++index) feed();
  ASSERT_EQ(tracker.buckets().size(), 1u);
  int recorded = 0;
  for (const auto& [route, totals] : tracker.buckets()[0].routes) {
    EXPECT_TRUE(route == 0 || route == 1) << route;
    recorded += totals.count;
  }
  // The region needs three frames to be emitted; a detection of under 1 ms is not recorded.
  EXPECT_GE(recorded, 1);
  EXPECT_LE(recorded, 4);
}

}  // namespace
