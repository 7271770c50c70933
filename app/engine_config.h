// The engine configuration document the application starts the engine with.
#pragma once

#include <string>

// The inference thread count from the reported logical processors: 4 when unknown,
// otherwise clamped to 4..8 (fewer starve the detector, more gain nothing).
int inferenceThreadCount(unsigned reportedProcessors);

// {"schemaVersion":1,"inference":{"numThreads":N}}, compact and in that key order.
std::string buildEngineConfigJson(int numThreads);
