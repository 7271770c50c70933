#include "regions/region_analysis_state.h"

namespace tallyrig::regions {

void RegionAnalysisState::reset() {
  lastTimestampMs = 0;
  previous = PointClassification{};
  current = PointClassification{};
  tracks.clear();
  nextTrackId = 1;
  ringFit.reset();
  rawRegions.clear();
  rawRegionNotes.clear();
  regionStats = RegionStats{};
  grid = SampleGrid{};
  gridKey = GridKey{};
}

}  // namespace tallyrig::regions
