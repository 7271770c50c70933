#include "regions/region_tracks.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "common/box_overlap.h"
#include "regions/box_support.h"
#include "regions/excluded_rects.h"

namespace tallyrig::regions {

namespace {

constexpr double kDefaultMatchIou = 0.3;
// Share of a region that must lie inside the emitted box for the emitted box to
// stand for it.
constexpr double kInsideEmittedMin = 0.9;
constexpr const char* kStateActive = "active";
constexpr const char* kStateReconfirming = "reconfirming";

int64_t areaOf(const PixelRect& r) {
  return std::max<int64_t>(0, r.width) * std::max<int64_t>(0, r.height);
}

PixelRect boxOf(const RawRegion& region) {
  return {region.x, region.y, region.w, region.h};
}

struct Overlap {
  int64_t width = 0;
  int64_t height = 0;
  int64_t area() const { return width > 0 && height > 0 ? width * height : 0; }
};

Overlap overlapOf(const PixelRect& a, const PixelRect& b) {
  return {std::min(int64_t{a.x} + a.width, int64_t{b.x} + b.width) - std::max(a.x, b.x),
          std::min(int64_t{a.y} + a.height, int64_t{b.y} + b.height) - std::max(a.y, b.y)};
}

// Share of a re-measured box's points that are active; 0 for a box without points.
double activeShare(const BoxSupport& support) {
  if (support.samplePointCount == 0) return 0.0;
  return static_cast<double>(support.activePointCount) / support.samplePointCount;
}

// The region lies, all but a tenth, inside a larger box emitted before.
bool liesInsideEmitted(const PixelRect& region, const RegionTrack& track) {
  if (!track.hasEmittedBox) return false;
  const int64_t emittedArea = areaOf(track.emittedBox);
  const int64_t regionArea = areaOf(region);
  if (emittedArea <= 0 || regionArea >= emittedArea) return false;
  const Overlap overlap = overlapOf(region, track.emittedBox);
  if (overlap.width < 1 || overlap.height < 1) return false;
  return static_cast<double>(overlap.area()) >=
         kInsideEmittedMin * static_cast<double>(std::max<int64_t>(1, regionArea));
}

// The box and counts an emission carries.
struct EmissionBox {
  PixelRect box;
  double supportRatio = 0.0;
  int32_t samplePointCount = 0;
  int32_t evidencePointCount = 0;
};

class TrackUpdate {
 public:
  TrackUpdate(std::vector<RegionTrack>& tracks, int& nextTrackId,
              std::vector<ActiveRegion>& activeRegions, const std::vector<RawRegion>& regions,
              const config::PreprocessSettings& settings, GridAndClassification measure,
              const std::vector<NamedRect>* ringRects, TrackDiagnostics* diagnostics)
      : tracks_(tracks), nextTrackId_(nextTrackId), out_(activeRegions), regions_(regions),
        settings_(settings), measure_(measure), ringRects_(ringRects), diagnostics_(diagnostics),
        confirm_(std::max(1, settings.regionConfirmFrames)),
        cap_(static_cast<size_t>(std::max(1, settings.maxTracks))),
        matchIouMin_(settings.trackMatchMinIou <= 0 ? kDefaultMatchIou
                                                    : settings.trackMatchMinIou),
        regionUsed_(regions.size(), false), trackForRegion_(regions.size(), -1),
        trackMatched_(tracks.size(), false), existingTracks_(tracks.size()) {}

  void run() {
    out_.clear();
    for (size_t i = 0; i < regions_.size(); ++i) matchRegion(i);
    for (size_t i = 0; i < regions_.size(); ++i) {
      if (!regionUsed_[i]) createTrack(i);
    }
    for (size_t j = 0; j < existingTracks_; ++j) {
      if (!trackMatched_[j]) missTrack(tracks_[j]);
    }
    rebuildTrackList();
  }

 private:
  bool isHigh(double supportRatio) const { return supportRatio > settings_.stableMinSupportRatio; }
  bool belowCap() const { return out_.size() < cap_; }

  int bestTrackFor(size_t i);
  void matchRegion(size_t i);
  bool consumeCovered(size_t i, RegionTrack& track);
  EmissionBox emissionBoxFor(const RawRegion& region, const RegionTrack& track) const;
  void emitOrSuppress(size_t i, RegionTrack& track, const EmissionBox& emission);
  void decideEmission(size_t i, RegionTrack& track, bool wasStable, const EmissionBox& emission);
  void sendExitProbe(RegionTrack& track, const PixelRect& box);
  void sendExitProbeIfOwed(RegionTrack& track, const PixelRect& box);
  void createTrack(size_t i);
  void missTrack(RegionTrack& track);
  void rebuildTrackList();
  std::optional<BoxSupport> measureBox(const PixelRect& box) const;
  void note(int regionIndex, const RegionTrack& track, const char* reason) {
    if (diagnostics_ != nullptr) diagnostics_->decisions.push_back({regionIndex, track.id, reason});
  }

  std::vector<RegionTrack>& tracks_;
  int& nextTrackId_;
  std::vector<ActiveRegion>& out_;
  const std::vector<RawRegion>& regions_;
  const config::PreprocessSettings& settings_;
  GridAndClassification measure_;
  const std::vector<NamedRect>* ringRects_;
  TrackDiagnostics* diagnostics_;
  int32_t confirm_;
  size_t cap_;
  double matchIouMin_;
  std::vector<bool> regionUsed_;
  std::vector<int> trackForRegion_;
  std::vector<bool> trackMatched_;
  size_t existingTracks_;  // tracks before this frame's new ones
};

std::optional<BoxSupport> TrackUpdate::measureBox(const PixelRect& box) const {
  if (!measure_.present()) return std::nullopt;
  return measureBoxSupport(*measure_.grid, *measure_.classification, box, settings_);
}

// Later tracks win ties, so a track split off an older one keeps its region.
int TrackUpdate::bestTrackFor(size_t i) {
  const PixelRect region = boxOf(regions_[i]);
  int best = -1;
  double bestIou = 0.0;
  for (size_t j = 0; j < existingTracks_; ++j) {
    if (trackMatched_[j]) continue;
    const double iou = intersectionOverUnion(region, tracks_[j].box);
    if (iou >= matchIouMin_ && iou >= bestIou) {
      best = static_cast<int>(j);
      bestIou = iou;
    }
  }
  if (diagnostics_ != nullptr) {
    diagnostics_->matches.push_back({static_cast<int32_t>(i), best, bestIou});
  }
  return best;
}

void TrackUpdate::matchRegion(size_t i) {
  const int best = bestTrackFor(i);
  if (best < 0) return;
  trackForRegion_[i] = best;
  RegionTrack& track = tracks_[static_cast<size_t>(best)];
  const RawRegion& region = regions_[i];
  trackMatched_[static_cast<size_t>(best)] = true;
  regionUsed_[i] = true;
  if (consumeCovered(i, track)) return;

  const PixelRect box = boxOf(region);
  const bool wasStable = isHigh(region.supportRatio);
  const int64_t regionArea = areaOf(box);
  const int64_t trackArea = areaOf(track.box);
  const int64_t larger = std::max<int64_t>(1, std::max(regionArea, trackArea));
  const double areaChange =
      static_cast<double>(std::llabs(regionArea - trackArea)) / static_cast<double>(larger);
  const double overlapScore =
      std::max(intersectionOverUnion(box, track.box),
               static_cast<double>(overlapOf(box, track.box).area()) / static_cast<double>(larger));
  const bool stableStep =
      areaChange <= settings_.stableAreaChangeMax && overlapScore >= matchIouMin_;
  track.box = box;
  track.matchedThisFrame = true;
  track.samplePointCount = region.samplePointCount;
  track.evidencePointCount = region.evidencePointCount;
  track.supportRatio = region.supportRatio;

  const int32_t oldCount = track.stableFrameCount;
  if (wasStable) {
    if (oldCount < confirm_ && !stableStep) {
      track.stableFrameCount = 1;
      track.state = kStateActive;
    } else {
      track.stableFrameCount = oldCount + 1;
      track.state = oldCount >= confirm_ && !stableStep ? kStateReconfirming : kStateActive;
    }
    track.exitProbeSent = false;
  } else {
    track.stableFrameCount = 0;
    track.state = kStateActive;
  }
  track.missingFrameCount = 0;
  track.alive = true;
  decideEmission(i, track, wasStable, emissionBoxFor(region, track));
}

// A confirmed track whose region shrank inside the box it was emitted with,
// while that box has gone quiet: the cards there were taken away under cover of
// something smaller, so the frame counts as a miss.
bool TrackUpdate::consumeCovered(size_t i, RegionTrack& track) {
  const PixelRect box = boxOf(regions_[i]);
  if (track.stableFrameCount < confirm_ || !liesInsideEmitted(box, track)) return false;
  double emittedSupport = 1.0;
  if (const std::optional<BoxSupport> support = measureBox(track.emittedBox)) {
    emittedSupport = activeShare(*support);
  }
  if (emittedSupport > settings_.stableMinSupportRatio) return false;

  ++track.missingFrameCount;
  track.suppressedBy = findCoveringRingRect(track.emittedBox, ringRects_);
  sendExitProbeIfOwed(track, track.emittedBox);
  track.alive = track.missingFrameCount <= settings_.missingGraceFrames;
  note(static_cast<int>(i), track, "covered-consumed");
  return true;
}

EmissionBox TrackUpdate::emissionBoxFor(const RawRegion& region, const RegionTrack& track) const {
  EmissionBox emission{boxOf(region), region.supportRatio, region.samplePointCount,
                       region.evidencePointCount};
  if (!liesInsideEmitted(emission.box, track)) return emission;
  emission.box = track.emittedBox;
  if (const std::optional<BoxSupport> support = measureBox(emission.box)) {
    emission.samplePointCount = support->samplePointCount;
    emission.evidencePointCount = support->evidencePointCount;
    emission.supportRatio = activeShare(*support);
  }
  return emission;
}

void TrackUpdate::emitOrSuppress(size_t i, RegionTrack& track, const EmissionBox& emission) {
  const std::string ring = findCoveringRingRect(emission.box, ringRects_);
  track.emittedBox = emission.box;
  track.hasEmittedBox = true;
  if (!ring.empty()) {
    track.suppressedBy = ring;
    track.emitted = false;
    track.exitProbeSent = false;
    note(static_cast<int>(i), track, "a4-suppressed");
    return;
  }
  appendTrackRegion(out_, track, emission.box, emission.supportRatio, track.stableFrameCount,
                    track.state, emission.samplePointCount, emission.evidencePointCount);
  track.emitted = true;
  note(static_cast<int>(i), track, "matched-emit");
}

void TrackUpdate::decideEmission(size_t i, RegionTrack& track, bool wasStable,
                                 const EmissionBox& emission) {
  if (!wasStable) {
    note(static_cast<int>(i), track, "not-wasStable");
  } else if (track.stableFrameCount < confirm_) {
    note(static_cast<int>(i), track, "sfc-below-confirm");
  } else if (!belowCap()) {
    note(static_cast<int>(i), track, "emit-cap-reached");
  } else {
    emitOrSuppress(i, track, emission);
  }
}

void TrackUpdate::sendExitProbe(RegionTrack& track, const PixelRect& box) {
  int32_t samplePoints = 0;
  int32_t evidencePoints = 0;
  if (const std::optional<BoxSupport> support = measureBox(box)) {
    samplePoints = support->samplePointCount;
    evidencePoints = support->evidencePointCount;
  }
  appendTrackRegion(out_, track, box, 0.0, track.stableFrameCount, "exit_probe", samplePoints,
                    evidencePoints);
  track.exitProbeSent = true;
}

// One exit probe per emission, and none for a track a ring mark covers.
void TrackUpdate::sendExitProbeIfOwed(RegionTrack& track, const PixelRect& box) {
  if (track.suppressedBy.empty() && track.emitted && !track.exitProbeSent && belowCap()) {
    sendExitProbe(track, box);
  }
}

void TrackUpdate::createTrack(size_t i) {
  const RawRegion& region = regions_[i];
  RegionTrack track;
  track.id = "track-" + std::to_string(nextTrackId_++);
  track.box = boxOf(region);
  track.stableFrameCount = isHigh(region.supportRatio) ? 1 : 0;
  track.state = kStateActive;
  track.alive = true;
  track.matchedThisFrame = true;
  track.samplePointCount = region.samplePointCount;
  track.evidencePointCount = region.evidencePointCount;
  track.supportRatio = region.supportRatio;
  tracks_.push_back(std::move(track));
  trackForRegion_[i] = static_cast<int>(tracks_.size() - 1);
  RegionTrack& created = tracks_.back();
  decideEmission(i, created, isHigh(region.supportRatio),
                 {created.box, created.supportRatio, created.samplePointCount,
                  created.evidencePointCount});
}

void TrackUpdate::missTrack(RegionTrack& track) {
  ++track.missingFrameCount;
  track.matchedThisFrame = false;
  const PixelRect checkBox = track.hasEmittedBox ? track.emittedBox : track.box;
  track.suppressedBy = findCoveringRingRect(checkBox, ringRects_);
  sendExitProbeIfOwed(track, checkBox);
  track.alive = track.missingFrameCount <= settings_.missingGraceFrames;
  if (track.alive) track.stableFrameCount = 0;
  note(-1, track, "no-candidate-match");
}

// Tracks of this frame's regions first, in region order, then the others in
// their old order; the dead ones and any beyond the cap are dropped.
void TrackUpdate::rebuildTrackList() {
  std::vector<bool> taken(tracks_.size(), false);
  std::vector<RegionTrack> rebuilt;
  rebuilt.reserve(std::min(tracks_.size(), cap_));
  const auto take = [&](size_t j) {
    if (taken[j] || !tracks_[j].alive) return;
    taken[j] = true;
    if (rebuilt.size() < cap_) rebuilt.push_back(std::move(tracks_[j]));
  };
  for (const int j : trackForRegion_) {
    if (j >= 0) take(static_cast<size_t>(j));
  }
  for (size_t j = 0; j < tracks_.size(); ++j) take(j);
  tracks_ = std::move(rebuilt);
}

}  // namespace

std::string findCoveringRingRect(const PixelRect& box,
                                 const std::vector<NamedRect>* ringRects) {
  if (ringRects == nullptr) return {};
  const int64_t cx = int64_t{box.x} + box.width / 2;
  const int64_t cy = int64_t{box.y} + box.height / 2;
  const double half = 0.5 * static_cast<double>(std::max<int64_t>(1, areaOf(box)));
  for (const NamedRect& ring : *ringRects) {
    if (rectContains(ring.box, cx, cy) ||
        static_cast<double>(overlapOf(box, ring.box).area()) >= half) {
      return ring.name;
    }
  }
  return {};
}

void appendTrackRegion(std::vector<ActiveRegion>& activeRegions, const RegionTrack& track,
                       const PixelRect& box, double supportRatio,
                       int32_t stableFrameCount, const std::string& recordState,
                       int32_t samplePointCount, int32_t evidencePointCount) {
  ActiveRegion region;
  region.regionId = "region-" + track.id;
  region.trackId = track.id;
  region.x = box.x;
  region.y = box.y;
  region.w = box.width;
  region.h = box.height;
  region.supportRatio = supportRatio;
  region.stableFrameCount = stableFrameCount;
  region.recordState = recordState;
  region.samplePointCount = samplePointCount;
  region.evidencePointCount = evidencePointCount;
  region.sourceProbe = "normal_active_region";
  activeRegions.push_back(std::move(region));
}

void updateRegionTracks(std::vector<RegionTrack>& tracks, int& nextTrackId,
                        std::vector<ActiveRegion>& activeRegions,
                        const std::vector<RawRegion>& mergedRegions,
                        const config::PreprocessSettings& settings,
                        GridAndClassification measure, const std::vector<NamedRect>* ringRects,
                        TrackDiagnostics* diagnostics) {
  TrackUpdate(tracks, nextTrackId, activeRegions, mergedRegions, settings, measure, ringRects,
              diagnostics)
      .run();
}

}  // namespace tallyrig::regions
