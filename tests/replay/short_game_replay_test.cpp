// One short Doudizhu game drawn by tools/make_replay.py (CTest writes it before this test
// runs; TALLYRIG_REPLAY_DIR names the folder), fed through the engine frame by frame:
// every seat's plays must come out right, in order, with none extra.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/replay_run.h"

namespace {

using tallyrig::testing::playsText;
using tallyrig::testing::runReplay;

TEST(ShortGameReplay, EverySeatsPlaysComeOutRight) {
  const char* dir = std::getenv("TALLYRIG_REPLAY_DIR");
  ASSERT_NE(dir, nullptr) << "TALLYRIG_REPLAY_DIR must name a folder written by tools/make_replay.py";
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(dir) / "expected.json")) << dir;

  const auto score = runReplay(dir);
  ASSERT_GT(score.frames, 100);
  int plays = 0;
  for (const auto& [seat, counts] : score.seats) {
    plays += counts.right + counts.missed;
    EXPECT_EQ(counts.missed, 0) << seat << " expected " << playsText(score.expectedPlays.at(seat)) << "\n counted "
                                << playsText(score.countedPlays.at(seat));
    EXPECT_EQ(counts.extra, 0) << seat << " expected " << playsText(score.expectedPlays.at(seat)) << "\n counted "
                               << playsText(score.countedPlays.at(seat));
  }
  EXPECT_GT(plays, 10);
}

}  // namespace
