// The diagnostic traces of the detection-mode decision, switched on by the
// environment variable TALLYRIG_DECIDE_TRACE (any value, read at every trace point).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/active_region.h"
#include "regions/point_classification.h"

namespace tallyrig::pipeline {

bool decideTraceEnabled();

struct ProbeTraceEntry {
  std::string regionId;
  bool sampled = false;
  size_t regionCount = 0;
};

std::string preMergeTraceText(int64_t frameIndex, const std::vector<ActiveRegion>& passRegions,
                              const std::vector<ProbeTraceEntry>& outcomes);
std::string masksTraceText(int64_t frameIndex, const regions::PointClassification& points, bool applyToHand);
std::string decideTraceText(int64_t frameIndex, const std::string& planType, int32_t minSamplePoints,
                            const std::vector<ActiveRegion>& passRegions, bool eligible);

// One debug record through the shared logger, when it admits debug records.
void writeDecideTrace(const std::string& text);

}  // namespace tallyrig::pipeline
