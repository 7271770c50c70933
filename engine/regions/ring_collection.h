// Grid points of the ring colours, grouped into 8-connected components, as the
// ring stage feeds them to fitGlobalRings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/color_rule.h"
#include "config/preprocess_settings.h"
#include "regions/point_classification.h"
#include "regions/ring_fit.h"
#include "regions/sample_grid.h"

namespace tallyrig::regions {

// Working storage of the ring stage, reused across frames.
struct RingScratch {
  std::vector<uint8_t> ringMask;
  std::vector<uint8_t> visited;
  std::vector<int> ruleIndex;  // first matching ring rule per point, -1 for none
  std::vector<int> stack;
  std::vector<std::vector<RingPoint>> components;  // in cell coordinates
  std::vector<std::string> componentNames;         // id of the rule of each first point
};

// Reads the colours classifySamplePoints stored in current; points inside an
// excluded rectangle are never ring points.
void collectRingComponents(const SampleGrid& grid, const PointClassification& current,
                           const config::PreprocessSettings& settings,
                           const std::vector<ColorRule>& ringRules, int frameWidth,
                           int frameHeight, RingScratch& scratch);

}  // namespace tallyrig::regions
