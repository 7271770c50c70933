// The scan of one special area on the current point classification: the connected
// groups of classified sample points whose boxes reach into the area, gated on
// evidence, as ActiveRegion observations. Side-by-side groups of the dealer's hand
// are joined, since one hand row often breaks into pieces at the gaps between cards.
#pragma once

#include <cstdint>
#include <vector>

#include "common/active_region.h"
#include "config/preprocess_settings.h"
#include "regions/point_classification.h"
#include "regions/sample_grid.h"
#include "regions/watched_area_probe.h"

namespace tallyrig::regions {

struct SpecialAreaScan {
  std::vector<ActiveRegion> observations;  // after the dealer-hand pre-merge
  int32_t componentCount = 0;              // observations emitted before the pre-merge
  int32_t areaPoints = 0;                  // sample points inside the area
  int32_t evidenceTotal = 0;               // over the final observations
  int32_t evidenceMax = 0;
};

// Only the probe's area name, source and rectangle are read. A classification that
// does not fit the grid, or an area without pixels, gives an empty scan.
SpecialAreaScan scanSpecialAreaRegions(const SampleGrid& grid, const PointClassification& classification,
                                       const SpecialAreaProbe& probe, const config::PreprocessSettings& settings,
                                       bool evidenceOn, int64_t frameIndex, int frameWidth, int frameHeight);

// Joins neighbouring observations of the dealer's hand; anything else comes back as given.
std::vector<ActiveRegion> premergeAreaComponents(const std::vector<ActiveRegion>& observations,
                                                 const SpecialAreaProbe& probe, int frameWidth, int gridColumns);

// 10 px when either value is not positive, else max(10, ceil(8 * frameWidth / gridColumns)).
int premergeGapPx(int frameWidth, int gridColumns);

// Shared height of the two boxes over the smaller height (at least 1); 0 when apart.
double verticalOverlapRatio(const ActiveRegion& a, const ActiveRegion& b);

// At most gapPx apart horizontally (0 when the boxes overlap) and sharing at least
// 0.35 of the smaller height.
bool isPremergeNeighbour(const ActiveRegion& a, const ActiveRegion& b, int gapPx);

}  // namespace tallyrig::regions
