// What the native region pass hands the frame pipeline every frame.
#pragma once

#include <vector>

#include "common/active_region.h"
#include "regions/ring_fit.h"

namespace tallyrig::regions {

struct PreprocessPassResult {
  std::vector<ActiveRegion> regions;
  int mergedRegionCount = 0;
  int regionCount = 0;        // size of regions
  int samplePointCount = 0;   // grid points classified this frame
  int evidenceTotal = 0;      // sum of the regions' evidence points
  int evidenceMax = 0;        // largest evidence count of one region
  std::vector<RingMatch> ringMatches;
};

}  // namespace tallyrig::regions
