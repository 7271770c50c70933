// The card-tracking hand-over of the frame's detection mode: which areas the
// detector looked at, so the script knows what it may conclude from absent cards.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "pipeline/pipeline_orchestrator.h"
#include "recognition/planning/detector_input_plan.h"
#include "tracking/area_names.h"
#include "tracking/business_frame_request.h"

namespace tallyrig::pipeline {
namespace {

// Tells the card-tracking script how far the absence of a card can be believed. A full frame
// counts as having observed every area, "no_active" as none, and a packed frame only those its
// tiles touched. For the packed case the normalised areas become pixel boxes, are tested against
// each tile's source rectangle, and the hits are passed on as area type names.
struct AreaBox {
  // Points at the key in the caller's area map, so a box must not outlive that map.
  const std::string* name;
  int32_t left, top, right, bottom;
};

int32_t clampTo(double value, int32_t limit) {
  if (!(value > 0.0)) return 0;  // NaN lands on 0 too
  if (value >= static_cast<double>(limit)) return limit;
  return static_cast<int32_t>(value);
}

AreaBox areaBox(const std::string& name, const config::NormRect& rect, int32_t width, int32_t height) {
  // Near edges round down and far edges up, so a partly covered pixel belongs to the area: at
  // width 1000, x 0.1234 and w 0.1 give left 123 and right 224.
  return {&name, clampTo(std::floor(rect.x * width), width), clampTo(std::floor(rect.y * height), height),
          clampTo(std::ceil((rect.x + rect.w) * width), width),
          clampTo(std::ceil((rect.y + rect.h) * height), height)};
}

bool overlaps(const planning::PlanTile& tile, const AreaBox& box) {
  // Strict comparison: a tile ending at 100 and a box starting at 100 only touch and do not count
  // as overlapping.
  return std::max(tile.srcX1, box.left) < std::min(tile.srcX2, box.right) &&
         std::max(tile.srcY1, box.top) < std::min(tile.srcY2, box.bottom);
}

}  // namespace

std::set<std::string> PipelineOrchestrator::areasHitByDetections(
    const std::vector<planning::PlanTile>& tiles, const std::map<std::string, config::NormRect>& areaRects,
    const tracking::AreaNameMap& areaNameMap, int32_t width, int32_t height) {
  std::set<std::string> hit;
  if (tiles.empty() || width <= 0 || height <= 0 || areaRects.empty()) return hit;
  std::vector<AreaBox> boxes;
  boxes.reserve(areaRects.size());
  for (const auto& [name, rect] : areaRects) boxes.push_back(areaBox(name, rect, width, height));
  for (const planning::PlanTile& tile : tiles) {
    for (const AreaBox& box : boxes) {
      if (!overlaps(tile, box)) continue;
      const auto mapped = areaNameMap.find(*box.name);
      // An area missing from the map still gets a name, by the same camel-to-snake conversion that
      // fills the map.
      hit.insert(mapped != areaNameMap.end() ? mapped->second : tracking::camelToSnake(*box.name));
    }
    // The tile's own area type is reported even when it overlaps no configured box; the set
    // removes repeats.
    if (!tile.areaType.empty()) hit.insert(tile.areaType);
  }
  return hit;
}

void PipelineOrchestrator::applyLuaDetectionMode(tracking::BusinessFrameRequest& request, const std::string& type,
                                                 const std::string& routeKey,
                                                 const std::optional<planning::DetectorInputPlan>& inputPlan) const {
  if (type == "packed") {
    request.observedAllAreas = false;
    request.observationSource = routeKey.empty() ? "packed" : routeKey;
    request.observedAreaTypes.clear();
    if (inputPlan) {
      const std::set<std::string> hit = areasHitByDetections(inputPlan->layout.tiles, request.areas, areaNameMap_,
                                                             request.imageWidth, request.imageHeight);
      // Copied from a set, so the names arrive sorted and without duplicates.
      request.observedAreaTypes.assign(hit.begin(), hit.end());
    }
  } else if (type == "no_active") {
    request.observedAllAreas = false;
    request.observationSource = "no_active";
    request.observedAreaTypes.clear();
  } else if (type == "full_frame" || type == "full_fallback") {
    request.observedAllAreas = true;
    request.observationSource = routeKey.empty() ? "full_fallback" : routeKey;
    request.observedAreaTypes.clear();
  }
}

}  // namespace tallyrig::pipeline
