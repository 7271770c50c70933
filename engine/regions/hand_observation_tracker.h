// The memory around the hand-colour bootstrap: which frames may look for the hand's
// colour (a few right after a game is set up, then at most one every throttle period
// while the hand area shows several hand regions), and the rectangles of one frame's
// accepted candidates until the end of that frame tells which of them held a card.
#pragma once

#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/active_region.h"
#include "common/pixel_rect.h"
#include "regions/hand_color_bootstrap.h"

namespace tallyrig::regions {

struct HandCandidateRect {
  std::string ruleId;
  PixelRect candidateBox;
  PixelRect mergedBox;
  std::string key;  // "<bootstrapId>:<ruleId>:<k>"
};

struct HandObservationOutcome {
  bool observe = false;
  std::string reason;
};

struct HandCandidateRegions {
  std::vector<ActiveRegion> regions;
  std::vector<std::string> ruleIds;  // the rule of each region, same order
};

struct CandidateRectItem {
  std::string key;
  std::string ruleId;
  PixelRect candidateBox;
  PixelRect mergedBox;
  int32_t itemCount = 0;
  bool found = false;
  std::string reason;  // "no_item_in_candidate_rect" when not found
};

class HandObservationTracker {
 public:
  // No initial observation is allowed until resetInitialObservations.
  HandObservationTracker(int32_t initialObservationLimit, int64_t multipleHandThrottleMs,
                         int32_t candidateRectMarginPx);

  void resetInitialObservations();
  void clear();

  HandObservationOutcome observeHandRegionCount(int64_t timestampMs, int32_t handRegionCount);
  HandCandidateRegions addHandColorCandidates(const HandColorBootstrapResult& result);
  // Tests every remembered rectangle against the items (pixel boxes) and forgets them
  // all: a rectangle is tested on exactly one frame.
  std::vector<CandidateRectItem> pruneCandidateRects(const std::vector<PixelRect>& items);

  int32_t initialObservationCount() const { return initialObservationCount_; }
  const std::map<std::string, HandCandidateRect>& candidateRects() const { return candidateRects_; }

 private:
  int32_t initialObservationLimit_;
  int64_t multipleHandThrottleMs_;
  int32_t candidateRectMarginPx_;
  int32_t initialObservationCount_ = INT_MAX;
  int64_t lastMultipleHandMs_ = 0;
  bool multipleHandSeen_ = false;
  std::map<std::string, HandCandidateRect> candidateRects_;
};

}  // namespace tallyrig::regions
