// Ring-shaped interface marks (timers and the like) found by least-squares
// circle fits on the sample grid. All geometry is in grid cells.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/pixel_rect.h"
#include "regions/point_classification.h"

namespace tallyrig::regions {

// Ring numbers keep counting across frames until the analysis is reset.
struct RingFitState {
  int nextRingNumber = 1;
  void reset() { nextRingNumber = 1; }
};

struct RingPoint {
  double x = 0.0;  // pixel x / cell width
  double y = 0.0;  // pixel y / cell height
};

struct CircleFit {
  bool ok = false;
  double centreX = 0.0;
  double centreY = 0.0;
  double radius = 0.0;
  double medianResidual = 0.0;  // relative to the radius
  double p90Residual = 0.0;
  int sectorCoverage = 0;  // non-empty sectors of 16
  int longestRun = 0;      // over the 16 sectors taken twice, so 32 for a full ring
  double largestGap = 0.0; // radians
};

struct RingProbe {
  int ringHits = 0;
  int innerHits = 0;
  int outerHits = 0;
  int halfRadiusActiveHits = 0;
  int outOfBounds = 0;
  bool accepted = false;
  std::string reason;
};

struct RingMatch {
  std::string ruleId;  // the cluster's name, or the ring id when it has none
  std::string id;      // "global-ring-<n>"
  PixelRect box;
  int ringSamples = 32;
  int ringHits = 0;
  int halfSamples = 32;
  int halfRadiusActiveHits = 0;
  int sectorCoverage = 0;
  double ringHitFraction = 0.0;
  double halfHitFraction = 0.0;
};

struct NamedRect {
  std::string name;
  PixelRect box;
};

struct RingFitResult {
  std::vector<RingMatch> matches;
  std::vector<NamedRect> namedRects;
};

CircleFit fitCircle(const std::vector<RingPoint>& points);

// Empty text when the test passed, else the first failed test's reason.
std::string checkRingComponent(const CircleFit& fit, int pointCount);
std::string checkCombinedRing(const CircleFit& fit, int pointCount);

RingProbe probeRing(const CircleFit& fit, const std::vector<uint8_t>& ringMask,
                    const PointClassification& current, int columns, int rows);

// Groups of candidate circles that belong to one ring: centres within 2.5 cells
// and radii within 2.5 of some member, transitively; in order of creation.
std::vector<std::vector<int>> clusterRingCandidates(const std::vector<CircleFit>& candidates);

RingFitResult fitGlobalRings(RingFitState& ringState,
                             const std::vector<std::vector<RingPoint>>& components,
                             const std::vector<std::string>& componentNames,
                             const std::vector<uint8_t>& ringMask,
                             const PointClassification& current, int columns, int rows,
                             int frameWidth, int frameHeight);

}  // namespace tallyrig::regions
