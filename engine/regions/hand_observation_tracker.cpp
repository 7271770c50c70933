/*
 * Grants or refuses the search for a hand colour frame by frame, and keeps accepted candidates in
 * a map until items can be counted against them. observeHandRegionCount gives the answer,
 * addHandColorCandidates stores the rectangles and returns them as regions, and
 * pruneCandidateRects counts and then empties the map, so it has to run after the add. Time comes
 * from the caller's timestamps, not from a clock.
 */
#include "regions/hand_observation_tracker.h"

#include <algorithm>

namespace tallyrig::regions {
namespace {

struct Edges {
  int64_t left = 0;
  int64_t top = 0;
  int64_t right = 0;
  int64_t bottom = 0;
};

// The edges are 64-bit so that neither x + width nor the margin can overflow. Right and bottom are
// exclusive.
Edges grown(const PixelRect& box, int64_t margin) {
  return {box.x - margin, box.y - margin, int64_t{box.x} + box.width + margin,
          int64_t{box.y} + box.height + margin};
}

// Overlapping with positive width and height, or centred inside: a card drawn a
// little off its coloured edge still counts.
bool counts(const PixelRect& item, const Edges& area) {
  const int64_t right = int64_t{item.x} + item.width;
  const int64_t bottom = int64_t{item.y} + item.height;
  if (std::max<int64_t>(item.x, area.left) < std::min(right, area.right) &&
      std::max<int64_t>(item.y, area.top) < std::min(bottom, area.bottom)) {
    return true;
  }
  // This decides for items without width or height, which can have no positive overlap: a box at
  // x=20 with width 0 counts while left <= 20 < right.
  const int64_t cx = item.x + int64_t{item.width} / 2;
  const int64_t cy = item.y + int64_t{item.height} / 2;
  return area.left <= cx && cx < area.right && area.top <= cy && cy < area.bottom;
}

}  // namespace

HandObservationTracker::HandObservationTracker(int32_t initialObservationLimit, int64_t multipleHandThrottleMs,
                                               int32_t candidateRectMarginPx)
    : initialObservationLimit_(initialObservationLimit),
      multipleHandThrottleMs_(multipleHandThrottleMs),
      candidateRectMarginPx_(candidateRectMarginPx) {}

void HandObservationTracker::resetInitialObservations() {
  // lastMultipleHandMs_ may keep its old value, because it is read only while multipleHandSeen_ is
  // true.
  initialObservationCount_ = 0;
  multipleHandSeen_ = false;
  candidateRects_.clear();
}

void HandObservationTracker::clear() {
  // INT_MAX is not below any limit, so the initial allowance stays shut; a 0 here would open it.
  initialObservationCount_ = INT_MAX;
  multipleHandSeen_ = false;
  candidateRects_.clear();
}

HandObservationOutcome HandObservationTracker::observeHandRegionCount(int64_t timestampMs, int32_t handRegionCount) {
  if (handRegionCount < 2) {
    if (initialObservationCount_ < initialObservationLimit_) {
      initialObservationCount_ += 1;
      return {true, "game_detected_initial_observation"};
    }
    return {false, "idle"};
  }
  // With a period of 1000 and a grant at 5000, a frame at 5999 is refused and one at 6000 is
  // granted. A refusal leaves the stored time alone, so frequent calls do not postpone the next
  // grant.
  if (multipleHandSeen_ && timestampMs - lastMultipleHandMs_ < multipleHandThrottleMs_) {
    return {false, "multiple_hand_regions_throttled"};
  }
  lastMultipleHandMs_ = timestampMs;
  multipleHandSeen_ = true;
  return {true, "multiple_hand_regions"};
}

HandCandidateRegions HandObservationTracker::addHandColorCandidates(const HandColorBootstrapResult& result) {
  HandCandidateRegions out;
  // Counts accepted candidates only, and keeps two patches of one rule under separate keys.
  int k = 0;
  for (const HandColorCandidate& candidate : result.candidates) {
    if (!candidate.accepted) continue;
    const std::string number = std::to_string(k);
    const std::string key = result.bootstrapId + ":" + candidate.ruleId + ":" + number;
    candidateRects_[key] = {candidate.ruleId, candidate.candidateBox, candidate.mergedBox, key};

    ActiveRegion region;
    region.regionId = "hand-color-" + std::to_string(result.frameIndex) + "-" + number;
    region.x = candidate.mergedBox.x;
    region.y = candidate.mergedBox.y;
    region.w = candidate.mergedBox.width;
    region.h = candidate.mergedBox.height;
    region.supportRatio = 1.0;
    region.stableFrameCount = 1;
    region.recordState = "hand_color_bootstrap";
    region.samplePointCount = candidate.hitPoints;
    region.evidencePointCount = 0;
    region.sourceProbe = "hand_active_region_1fps";
    region.areaType = "dealer_hand";
    out.regions.push_back(std::move(region));
    out.ruleIds.push_back(candidate.ruleId);
    ++k;
  }
  return out;
}

std::vector<CandidateRectItem> HandObservationTracker::pruneCandidateRects(const std::vector<PixelRect>& items) {
  std::vector<CandidateRectItem> out;
  // Results follow the text order of the keys, so a key ending in ":10" comes before one ending in
  // ":2".
  for (const auto& [key, rect] : candidateRects_) {
    const Edges area = grown(rect.candidateBox, candidateRectMarginPx_);
    CandidateRectItem item{key, rect.ruleId, rect.candidateBox, rect.mergedBox, 0, false, ""};
    for (const PixelRect& box : items) {
      if (counts(box, area)) item.itemCount += 1;
    }
    item.found = item.itemCount > 0;
    if (!item.found) item.reason = "no_item_in_candidate_rect";
    out.push_back(std::move(item));
  }
  candidateRects_.clear();
  return out;
}

}  // namespace tallyrig::regions
