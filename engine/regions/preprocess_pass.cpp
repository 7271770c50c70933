/*
 * Runs one frame through the region stages in a fixed order, each reading what earlier ones left
 * in the shared state: grid, point classes, ring rectangles, then raw, split and merged regions,
 * and finally tracks. The grid, the seed state, the ring fit, the tracks and the last timestamp
 * live in the state between calls, so frames of one stream need the same state object, in time
 * order. The result is rebuilt on each call, while counts and diagnostics of the region stages go
 * to the state's regionStats.
 */
#include "regions/preprocess_pass.h"

#include <algorithm>

#include "common/clock.h"
#include "regions/adjacent_merge.h"
#include "regions/overlay_split.h"
#include "regions/raw_region.h"
#include "regions/region_tracks.h"
#include "regions/ring_collection.h"

namespace tallyrig::regions {

namespace {

// The stride check is done in 64 bits because four times a very large width would overflow int. A
// width of 1920 needs a stride of at least 7680.
bool isBadFrame(const FrameInput& frame) {
  return frame.pixels == nullptr || frame.width < 1 || frame.height < 1 ||
         int64_t{frame.rowStride} < int64_t{4} * frame.width;
}

// Times consecutive stages: each lap ends one stage and starts the next.
class StageClock {
 public:
  explicit StageClock(RegionAnalysisState& state) : state_(state), lapStartNs_(nowNs()) {}
  void lap(PassStage stage) {
    const int64_t now = nowNs();
    state_.stageTimes[static_cast<size_t>(stage)] = elapsedMs(lapStartNs_, now);
    lapStartNs_ = now;
  }

 private:
  RegionAnalysisState& state_;
  int64_t lapStartNs_;
};

// Rebuilds the grid only when its key changes or it has no points. The row stride is part of the
// key because the grid's byte offsets depend on it, even at an unchanged frame size.
void refreshGrid(RegionAnalysisState& state, const FrameInput& frame,
                 const config::PreprocessSettings& settings) {
  const GridKey key{frame.width, frame.height, settings.sampleLongSidePoints, frame.rowStride};
  if (state.grid.pointCount() > 0 && state.gridKey == key) return;
  state.grid = buildSampleGrid(frame.width, frame.height, settings.sampleLongSidePoints,
                               frame.rowStride);
  state.gridKey = key;
}

// A first frame, or one stamped earlier than the last, ages nothing. The difference
// is taken in double: host timestamps may lie anywhere in the int64 range.
double frameIntervalSeconds(const RegionAnalysisState& state, const FrameInput& frame) {
  // Zero stands for no earlier timestamp, which is why assemble does not store a zero stamp.
  if (state.lastTimestampMs == 0) return 0.0;
  const double elapsedMs = static_cast<double>(frame.timestampMs) - static_cast<double>(state.lastTimestampMs);
  // Stamps of 10000 and then 10250 give 0.25 s; 10000 and then 9000 give 0, not a negative age
  // step.
  return std::max(0.0, elapsedMs / 1000.0);
}

std::vector<NamedRect> fitRings(RegionAnalysisState& state, PreprocessPassResult& result,
                                const FrameInput& frame,
                                const config::PreprocessSettings& settings,
                                const std::vector<ColorRule>& ringRules) {
  // Without ring rules the fit state is left untouched and the tracks get no rectangles.
  if (ringRules.empty()) return {};
  collectRingComponents(state.grid, state.current, settings, ringRules, frame.width,
                        frame.height, state.ringScratch);
  RingFitResult rings =
      fitGlobalRings(state.ringFit, state.ringScratch.components, state.ringScratch.componentNames,
                     state.ringScratch.ringMask, state.current, state.grid.columns,
                     state.grid.rows, frame.width, frame.height);
  result.ringMatches = std::move(rings.matches);
  // The explicit move is needed: a member of a local object is not moved implicitly on return.
  return std::move(rings.namedRects);
}

void snapshot(const std::vector<RawRegion>& regions, std::vector<RegionSnapshot>& list) {
  list.clear();
  list.reserve(regions.size());
  for (const RawRegion& r : regions) {
    list.push_back({{r.x, r.y, r.w, r.h}, r.samplePointCount, r.supportRatio});
  }
}

void assemble(RegionAnalysisState& state, PreprocessPassResult& result,
              std::vector<ActiveRegion>&& regions, const FrameInput& frame) {
  // Moved in first, because the count and the evidence sums below read result.regions.
  result.regions = std::move(regions);
  result.mergedRegionCount = static_cast<int>(state.mergedRegions.size());
  result.regionCount = static_cast<int>(result.regions.size());
  result.samplePointCount = state.current.pointCount;
  for (const ActiveRegion& region : result.regions) {
    result.evidenceTotal += region.evidencePointCount;
    result.evidenceMax = std::max(result.evidenceMax, region.evidencePointCount);
  }
  // An unstamped frame keeps the earlier stamp, so the next stamped one measures its interval from
  // there. The interval of this frame was already taken before classification.
  if (frame.timestampMs != 0) state.lastTimestampMs = frame.timestampMs;
}

}  // namespace

void runPreprocessPass(RegionAnalysisState& state, PreprocessPassResult& result,
                       const FrameInput& frame, const config::PreprocessSettings& settings,
                       const std::vector<ColorRule>& activeRules,
                       const std::vector<ColorRule>& evidenceRules, bool evidenceEnabled,
                       const std::vector<ColorRule>& ringRules) {
  result = PreprocessPassResult{};
  state.stageTimes.fill(0.0);
  StageClock clock(state);
  // Has to come before the first stage, so that a bad frame cannot disturb the grid, seeds, tracks
  // or timestamp.
  if (isBadFrame(frame)) return;

  refreshGrid(state, frame, settings);
  clock.lap(PassStage::Sample);

  classifySamplePoints(state.grid, frame.pixels, settings, activeRules, evidenceRules,
                       evidenceEnabled, frameIntervalSeconds(state, frame), state.previous,
                       state.current);
  clock.lap(PassStage::Classify);

  if (state.current.suppressionNeeded) {
    suppressStaticSeeds(state.current, state.grid, settings);
    // classifySamplePoints filled previous before the suppression. Without this second copy the
    // next frame would carry on from the old seeds and their ages, with the new suppressed flags
    // lost.
    state.previous = state.current;
  }
  // Lapped even when the step was skipped, or its time would count towards the ring fit.
  clock.lap(PassStage::Suppress);

  const std::vector<NamedRect> ringRects = fitRings(state, result, frame, settings, ringRules);
  clock.lap(PassStage::RingFit);

  // The notes are not part of RegionStats, so the reset of the stats below does not clear them.
  state.rawRegionNotes.clear();
  extractRawRegions(state.grid, state.current, settings, evidenceEnabled, frame.width,
                    frame.height, state.rawRegions, &state.rawRegionNotes, &state.regionScratch);
  clock.lap(PassStage::Regions);

  RegionStats& stats = state.regionStats;
  // Reset before the split, since the split and later stages write into its members through
  // pointers.
  stats = RegionStats{};
  splitOverlayRegions(state.rawRegions, state.splitRegions, state.grid, state.current, settings,
                      evidenceEnabled, frame.width, frame.height, &stats.split,
                      &stats.splitPieceChecks, &stats.splitDecisions, &stats.splitSummaries,
                      &state.regionScratch);
  clock.lap(PassStage::Split);

  mergeAdjacentRegions(state.splitRegions, state.mergedRegions, state.grid, state.current,
                       settings, frame.width, &stats.mergeCount, &stats.mergeDecisions,
                       &stats.mergeSweepCount);
  clock.lap(PassStage::Merge);
  // These counts come after the merge lap, so their time falls into the snapshot stage.
  stats.rawCount = static_cast<int>(state.rawRegions.size());
  stats.splitCount = static_cast<int>(state.splitRegions.size());
  stats.mergedCount = static_cast<int>(state.mergedRegions.size());

  snapshot(state.rawRegions, stats.rawSnapshot);
  snapshot(state.splitRegions, stats.splitSnapshot);
  snapshot(state.mergedRegions, stats.mergedSnapshot);
  clock.lap(PassStage::Snapshot);

  std::vector<ActiveRegion> regions;
  // No rectangles are passed as null instead of an empty list. ringRects is a local of this
  // function, so the pointer holds for this call but must not be kept beyond the pass.
  updateRegionTracks(state.tracks, state.nextTrackId, regions, state.mergedRegions, settings,
                     {&state.grid, &state.current}, ringRects.empty() ? nullptr : &ringRects,
                     &stats.trackDiagnostics);
  clock.lap(PassStage::Track);

  assemble(state, result, std::move(regions), frame);
  clock.lap(PassStage::Assemble);
}

}  // namespace tallyrig::regions
