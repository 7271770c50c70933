// The merge stage: regions that overlap strongly, or sit side by side on one line
// with a small horizontal gap, become one region while the joined box stays well
// supported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "config/preprocess_settings.h"
#include "regions/point_classification.h"
#include "regions/raw_region.h"
#include "regions/sample_grid.h"

namespace tallyrig::regions {

enum class MergeDecisionCode : int32_t {
  Merged = 0,
  GapTooLarge = 1,
  VerticalOverlapTooSmall = 2,
  UnionSupportTooLow = 3,  // not above stableMinSupportRatio
};

// Diagnostic record of one tested pair; codes 1 and 2 carry zero counts.
struct MergeDecision {
  int32_t firstIndex = 0;
  int32_t secondIndex = 0;
  int32_t unionSamplePointCount = 0;
  int32_t unionActivePointCount = 0;
  double unionSupportRatio = 0.0;
  bool merged = false;
  MergeDecisionCode code = MergeDecisionCode::Merged;
};

// Most decisions recorded in one call: the pairs tested grow with the square of
// the region count, and a frame of thousands of regions would fill memory with them.
constexpr size_t kMostMergeDecisions = 4096;

// The horizontal gap across which two regions may merge: mergeGapMinPx, or
// horizontalMergeGapSamplePoints grid columns in pixels when that is wider.
int mergeGapLimitPx(const config::PreprocessSettings& settings, int gridColumns, int frameWidth);

// mergedRegions starts as a copy of splitRegions; after each merge the pairs are
// tested again from the first, skipping only pairs already refused with the same
// boxes. mergeCount, decisions and sweepCount may be null; decisions keeps the
// first kMostMergeDecisions records.
void mergeAdjacentRegions(const std::vector<RawRegion>& splitRegions,
                          std::vector<RawRegion>& mergedRegions, const SampleGrid& grid,
                          const PointClassification& classification,
                          const config::PreprocessSettings& settings, int frameWidth,
                          int* mergeCount, std::vector<MergeDecision>* decisions,
                          int* sweepCount);

}  // namespace tallyrig::regions
