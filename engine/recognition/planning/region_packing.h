// Shelf packing of region rectangles onto a square canvas for the packed detector
// routes: searches the largest drawing scales at which every rectangle still fits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recognition/planning/detector_input_region.h"

namespace tallyrig::planning {

// One rectangle to pack, cut by the planner from one region.
struct PackCandidate {
  std::string tileId;  // "tile-<n>"
  const DetectorInputRegion* region = nullptr;  // non-owning; outlives the packing
  // Source rectangle in frame pixels, right and bottom exclusive, inside the frame.
  int32_t x1 = 0;
  int32_t y1 = 0;
  int32_t x2 = 0;
  int32_t y2 = 0;
  // How the planner cut the region.
  std::string name;
  std::string side;
  std::string group;
  int32_t partIndex = -1;
  int32_t partCount = 0;
  int32_t overlapPx = 0;
};

// One placed rectangle: where it comes from in the frame and where it is drawn.
struct PlanTile {
  int32_t srcX1 = 0;
  int32_t srcY1 = 0;
  int32_t srcX2 = 0;
  int32_t srcY2 = 0;
  int32_t packedX1 = 0;
  int32_t packedY1 = 0;
  int32_t packedX2 = 0;
  int32_t packedY2 = 0;
  double scale = 1.0;
  std::string regionId;
  std::string trackId;
  std::string areaType;
};

struct PackedLayout {
  int32_t canvasSize = 0;  // side of the square canvas
  std::vector<PlanTile> tiles;
  double scale = 1.0;  // smallest tile scale
  std::string reason;
};

// Not ok: canvasSize 0, no tiles, scale 1, empty reason.
struct PackResult {
  bool ok = false;
  PackedLayout layout;
};

// Working record of one packing run.
struct PackItem {
  PackCandidate candidate;
  double scale = 1.0;
  int32_t packedWidth = 1;
  int32_t packedHeight = 1;
};

// One order of the items placed on shelves.
struct ShelfLayout {
  std::vector<PlanTile> tiles;
  double minTileScale = 1.0;
  double maxTileScale = 1.0;
  int32_t boxX1 = 0;
  int32_t boxY1 = 0;
  int32_t boxX2 = 0;
  int32_t boxY2 = 0;
  bool valid = false;
  double fillRatio = 0.0;
  // boxHeight x canvasSize + boxWidth: prefers the layout whose lowest shelf ends
  // highest, then the narrowest.
  int64_t score = 0;
};

// Packs every candidate, without overlap, inside canvasMargin of a canvasSize square,
// each at the largest scale the bisection finds (never above its source size, never
// below minScale, or 0.25 when allowDownscale).
PackResult packRegions(const std::vector<PackCandidate>& candidates, int32_t canvasSize,
                       double minScale, bool allowDownscale, const char* reason,
                       int32_t canvasMargin, int32_t tileGap, double maxRoiUpscale);

// One packing run with every candidate at minScale + blend x (its max scale - minScale);
// tries four stable orders and keeps the most compact. On false `out` is untouched.
bool packShelfLayout(const std::vector<PackCandidate>& candidates,
                     const std::vector<double>& maxScales, double minScale, double blend,
                     int32_t canvasSize, int32_t canvasMargin, int32_t tileGap,
                     ShelfLayout& out);

}  // namespace tallyrig::planning
