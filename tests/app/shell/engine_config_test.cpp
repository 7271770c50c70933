/*
 * Checks that a reported count is held between 4 and 8 threads, and that the configuration text
 * comes out byte for byte.
 */
#include "engine_config.h"

#include <gtest/gtest.h>

namespace {

TEST(EngineConfig, ThreadCountIsFourToEight) {
  // Zero is accepted and gives the minimum, 6 passes through unchanged, and 15 is cut to 8.
  const std::vector<std::pair<unsigned, int>> cases = {{0, 4}, {1, 4}, {2, 4}, {4, 4}, {6, 6},
                                                       {8, 8}, {15, 8}, {16, 8}, {256, 8}};
  for (const auto& [reported, expected] : cases) EXPECT_EQ(inferenceThreadCount(reported), expected) << reported;
}

TEST(EngineConfig, DocumentIsCompactInItsKeyOrder) {
  EXPECT_EQ(buildEngineConfigJson(4), R"({"schemaVersion":1,"inference":{"numThreads":4}})");
  EXPECT_EQ(buildEngineConfigJson(8), R"({"schemaVersion":1,"inference":{"numThreads":8}})");
}

}  // namespace
