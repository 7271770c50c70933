// Per-point colour classes of one frame on the sample grid and the seed state
// carried from frame to frame.
#pragma once

#include <cstdint>
#include <vector>

#include "common/color_rule.h"
#include "config/preprocess_settings.h"
#include "regions/sample_grid.h"

namespace tallyrig::regions {

// One entry per grid point in every per-point vector.
struct PointClassification {
  std::vector<uint8_t> active;         // near-white or an active-region rule
  std::vector<uint8_t> handCandidate;  // active, or light grey
  std::vector<uint8_t> evidence;       // an evidence rule, outside excluded rectangles
  std::vector<uint8_t> seed;           // a card came into view here
  std::vector<uint8_t> suppressed;     // held back as static
  std::vector<double> ageSeconds;      // how long the point has been a seed
  std::vector<double> cooldownSeconds; // time an inactive point stays a seed
  std::vector<uint8_t> r;
  std::vector<uint8_t> g;
  std::vector<uint8_t> b;
  std::vector<int> evidenceIndices;  // ascending
  int pointCount = 0;
  double dtSeconds = 0.0;
  bool suppressionNeeded = false;  // some seed is older than holdSeconds
};

// The light-grey test of the user's own hand cards.
bool isHandGrey(int r, int g, int b);

// Fills current from the frame's pixels and previous's seed state, then copies
// current into previous.
void classifySamplePoints(const SampleGrid& grid, const uint8_t* pixels,
                          const config::PreprocessSettings& settings,
                          const std::vector<ColorRule>& activeRules,
                          const std::vector<ColorRule>& evidenceRules, bool evidenceEnabled,
                          double dtSeconds, PointClassification& previous,
                          PointClassification& current);

// Turns the old members of a static seed component into suppressed points.
void suppressStaticSeeds(PointClassification& current, const SampleGrid& grid,
                         const config::PreprocessSettings& settings);

}  // namespace tallyrig::regions
