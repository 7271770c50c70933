// Connected groups of seed points turned into pixel boxes: this frame's raw
// regions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/pixel_rect.h"
#include "config/preprocess_settings.h"
#include "regions/box_support.h"
#include "regions/point_classification.h"
#include "regions/region_scratch.h"
#include "regions/sample_grid.h"

namespace tallyrig::regions {

struct RawRegion {
  std::string id;  // "raw-<k>", k the 1-based position in this frame's raw list
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
  int32_t componentPointCount = 0;  // seed points of the component
  int32_t samplePointCount = 0;     // grid points in the box outside excluded rectangles
  int32_t evidencePointCount = 0;
  double pointDensity = 0.0;  // componentPointCount / max(1, w * h)
  double supportRatio = 0.0;  // component's active points / max(1, samplePointCount)
};

// Gives the region the box and the point counts, density and support ratio measured
// over it (the split pieces and merged unions are measured this way).
void setMeasuredBox(RawRegion& region, const PixelRect& box, const BoxSupport& support);

// Diagnostic note of one component of the regions stage; nothing depends on it.
struct RawRegionDecision {
  int firstIndex = 0;
  PixelRect box;
  PixelRect evidenceBox;  // zero when the component failed the point gate
  int32_t samplePointCount = 0;
  int32_t evidencePointCount = 0;
  int32_t activePointCount = 0;
  double supportRatio = 0.0;
  bool pointGatePassed = false;
  bool evidenceEnabled = false;
  bool evidenceGatePassed = false;
  bool emitted = false;
  std::string reason;  // "observed-below-gate", "evidence-below-min", "emitted"
  std::string regionId;
};

// The pixel box of a group of grid points whose positions span minX..maxX and
// minY..maxY: half a cell added on each side (plus the far pixel itself), clamped
// to the frame.
PixelRect cellExpandedBox(int minX, int minY, int maxX, int maxY, double halfCellWidth,
                                  double halfCellHeight, int frameWidth, int frameHeight);

// decisions and buffers may be null; without buffers the stage uses its own.
void extractRawRegions(const SampleGrid& grid, const PointClassification& classification,
                       const config::PreprocessSettings& settings, bool evidenceEnabled,
                       int frameWidth, int frameHeight, std::vector<RawRegion>& rawRegions,
                       std::vector<RawRegionDecision>* decisions, RegionScratch* buffers);

}  // namespace tallyrig::regions
