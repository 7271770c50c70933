// The track stage: merged regions followed from frame to frame, confirmed over
// several stable frames and emitted as the frame's active regions, with one exit
// probe when an emitted track is lost and no emission under a ring mark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/active_region.h"
#include "common/pixel_rect.h"
#include "config/preprocess_settings.h"
#include "regions/point_classification.h"
#include "regions/raw_region.h"
#include "regions/region_track.h"
#include "regions/ring_fit.h"
#include "regions/sample_grid.h"

namespace tallyrig::regions {

// What boxes are re-measured on; with either pointer null nothing is re-measured.
struct GridAndClassification {
  const SampleGrid* grid = nullptr;
  const PointClassification* classification = nullptr;

  bool present() const { return grid != nullptr && classification != nullptr; }
};

// Diagnostic records; nothing depends on them.
struct TrackMatchRecord {
  int32_t regionIndex = 0;
  int32_t trackIndex = -1;  // best track in the list as it stood, -1 for none
  double iou = 0.0;
};

struct TrackDecisionRecord {
  int32_t regionIndex = -1;  // -1 for a track without region this frame
  std::string trackId;
  std::string reason;  // "matched-emit", "a4-suppressed", "covered-consumed", ...
};

struct TrackDiagnostics {
  std::vector<TrackMatchRecord> matches;
  std::vector<TrackDecisionRecord> decisions;
};

// Name of the first ring rectangle that holds the box centre or covers at least
// half of the box; empty when none does or there are none.
std::string findCoveringRingRect(const PixelRect& box,
                                 const std::vector<NamedRect>* ringRects);

void appendTrackRegion(std::vector<ActiveRegion>& activeRegions, const RegionTrack& track,
                       const PixelRect& box, double supportRatio,
                       int32_t stableFrameCount, const std::string& recordState,
                       int32_t samplePointCount, int32_t evidencePointCount);

// Clears activeRegions and fills it with this frame's emissions and exit probes;
// updates the tracks in place. nextTrackId numbers new tracks. ringRects and
// diagnostics may be null.
void updateRegionTracks(std::vector<RegionTrack>& tracks, int& nextTrackId,
                        std::vector<ActiveRegion>& activeRegions,
                        const std::vector<RawRegion>& mergedRegions,
                        const config::PreprocessSettings& settings,
                        GridAndClassification measure, const std::vector<NamedRect>* ringRects,
                        TrackDiagnostics* diagnostics);

}  // namespace tallyrig::regions
