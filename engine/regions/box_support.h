// Counting the sample points of a pixel box; the split, merge and track stages
// re-measure every box they consider with it.
#pragma once

#include <cstdint>

#include "common/pixel_rect.h"
#include "config/preprocess_settings.h"
#include "regions/point_classification.h"
#include "regions/sample_grid.h"

namespace tallyrig::regions {

struct BoxSupport {
  int32_t samplePointCount = 0;
  int32_t activePointCount = 0;
  int32_t evidencePointCount = 0;
};

// Grid points inside the half-open box that lie in no excluded rectangle, with
// how many of them are active and carry evidence.
BoxSupport measureBoxSupport(const SampleGrid& grid, const PointClassification& classification,
                             const PixelRect& box, const config::PreprocessSettings& settings);

}  // namespace tallyrig::regions
