/*
 * Derives the engine's start-up settings: 0 or 2 processors give 4 threads, 6 give 6 and 16 give
 * 8.
 */
#include "engine_config.h"

#include <algorithm>

int inferenceThreadCount(unsigned reportedProcessors) {
  if (reportedProcessors == 0) return 4;
  return static_cast<int>(std::clamp(reportedProcessors, 4u, 8u));
}

std::string buildEngineConfigJson(int numThreads) {
  return R"({"schemaVersion":1,"inference":{"numThreads":)" + std::to_string(numThreads) + "}}";
}
