// What the native region analysis keeps from one frame to the next; one per
// engine, used only on the frame-feeding thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "regions/adjacent_merge.h"
#include "regions/overlay_split.h"
#include "regions/point_classification.h"
#include "regions/raw_region.h"
#include "regions/region_track.h"
#include "regions/region_tracks.h"
#include "regions/ring_collection.h"
#include "regions/ring_fit.h"
#include "regions/sample_grid.h"

namespace tallyrig::regions {

// Stage order of the pass, indexes into RegionAnalysisState::stageTimes.
enum class PassStage {
  Sample, Classify, Suppress, RingFit, Regions, Split, Merge, Snapshot, Track, Assemble
};
inline constexpr int kPassStageCount = 10;

// Frame geometry the current grid was built for.
struct GridKey {
  int width = 0;
  int height = 0;
  int longSidePoints = 0;
  int rowStride = 0;

  bool operator==(const GridKey&) const = default;
};

struct RegionSnapshot {
  PixelRect box;
  int samplePointCount = 0;
  double supportRatio = 0.0;
};

struct RegionStats {
  int rawCount = 0;
  int splitCount = 0;
  int mergedCount = 0;
  int mergeCount = 0;  // merges done this frame
  std::vector<RegionSnapshot> rawSnapshot;
  std::vector<RegionSnapshot> splitSnapshot;
  std::vector<RegionSnapshot> mergedSnapshot;
  // Diagnostics of the split, merge and track stages; nothing depends on them.
  SplitCounters split;
  int mergeSweepCount = 0;
  std::vector<SplitDecision> splitDecisions;
  std::vector<SplitPieceCheck> splitPieceChecks;
  std::vector<SplitRegionSummary> splitSummaries;
  std::vector<MergeDecision> mergeDecisions;
  TrackDiagnostics trackDiagnostics;
};

struct RegionAnalysisState {
  int64_t lastTimestampMs = 0;  // last non-zero frame timestamp; 0 = none yet
  PointClassification previous;  // last processed frame, after suppression
  std::array<double, kPassStageCount> stageTimes{};  // ms
  std::vector<RegionTrack> tracks;
  int nextTrackId = 1;
  RingFitState ringFit;
  RegionScratch regionScratch;  // holds nothing from one frame to the next
  GridKey gridKey;
  std::vector<RawRegion> splitRegions;
  std::vector<RawRegion> mergedRegions;
  std::vector<RawRegion> rawRegions;
  std::vector<RawRegionDecision> rawRegionNotes;
  SampleGrid grid;
  PointClassification current;
  RegionStats regionStats;
  RingScratch ringScratch;

  // Back to the state of a fresh engine; stage times, split and merged lists and
  // the ring scratch stay, the next pass overwrites them.
  void reset();
};

}  // namespace tallyrig::regions
