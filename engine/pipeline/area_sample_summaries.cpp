/*
 * Condenses the final regions of fully scanned areas into summaries sorted by region id, and
 * counts the cards that belong to one summary. buildAreaSampleSummaries groups regions by area
 * type and joins them to scan outcomes whose region id equals that type; countSummaryCards then
 * needs the summary's id to pick plan tiles and its box to test overlap. Card coordinates are
 * fractions, so the frame size passed in must be the one whose pixels the summary's box uses.
 */
#include "pipeline/area_sample_summaries.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "pipeline/pipeline_orchestrator.h"
#include "pipeline/region_cadence_tracker.h"

namespace tallyrig::pipeline {
namespace {

struct CardBox {
  int64_t left = 0;
  int64_t top = 0;
  int64_t right = 0;
  int64_t bottom = 0;
};

// Rounds halves up: 0.5 of 5 pixels is 2.5 and gives 3. NaN becomes 0 and huge values are clamped,
// because converting a double outside the int64_t range is undefined behaviour.
int64_t rounded(float fraction, int32_t size) {
  const double value = std::floor(static_cast<double>(fraction) * size + 0.5);
  if (std::isnan(value)) return 0;
  return static_cast<int64_t>(std::clamp(value, -4e18, 4e18));
}

CardBox cardBox(const postprocess::CardDetection& card, int32_t width, int32_t height) {
  return {rounded(card.x, width), rounded(card.y, height), rounded(card.x + card.w, width),
          rounded(card.y + card.h, height)};
}

bool sameText(const std::optional<std::string>& card, const std::string& tile) {
  // An empty tile id means no match, even for a card whose own id is an empty string.
  return !tile.empty() && card.has_value() && *card == tile;
}

bool cameFromTile(const postprocess::CardDetection& card, const CardBox& box, const planning::PlanTile& tile) {
  if (sameText(card.track_id, tile.trackId) || sameText(card.source_region_id, tile.regionId)) return true;
  return tile.srcX1 < box.right && tile.srcX2 > box.left && tile.srcY2 > box.top && tile.srcY1 < box.bottom;
}

}  // namespace

AreaSampleSummary copyAreaSampleSummary(const AreaSampleSummary& summary) { return summary; }

int32_t countSummaryCards(const std::vector<postprocess::CardDetection>& cards, const AreaSampleSummary& summary,
                          int32_t frameWidth, int32_t frameHeight,
                          const std::optional<planning::DetectorInputPlan>& plan) {
  std::vector<const planning::PlanTile*> tiles;
  if (plan) {
    for (const planning::PlanTile& tile : plan->layout.tiles) {
      if (tile.areaType == summary.regionId) tiles.push_back(&tile);
    }
  }
  const int64_t boxLeft = summary.box.x;
  const int64_t boxTop = summary.box.y;
  const int64_t boxRight = boxLeft + summary.box.width;
  const int64_t boxBottom = boxTop + summary.box.height;

  int32_t count = 0;
  for (const postprocess::CardDetection& card : cards) {
    const CardBox box = cardBox(card, frameWidth, frameHeight);
    // The comparisons are strict, so a card spanning 10 to 20 does not overlap an area that starts
    // at 20.
    const bool overlapsBox = box.right > boxLeft && box.bottom > boxTop && boxRight > box.left && boxBottom > box.top;
    const bool fromTile = !overlapsBox && std::any_of(tiles.begin(), tiles.end(), [&](const planning::PlanTile* tile) {
      return cameFromTile(card, box, *tile);
    });
    if (overlapsBox || fromTile) count += 1;
  }
  return count;
}

std::vector<AreaSampleSummary> PipelineOrchestrator::buildAreaSampleSummaries(
    const std::vector<RegionSampleStatus>& outcomes, const std::vector<ActiveRegion>& regions, int64_t timestampMs) {
  // Holds pointers into regions, which must stay unchanged meanwhile. A list is created together
  // with its first entry, so an area found below has at least one region and the INT64 start
  // values are replaced.
  std::map<std::string, std::vector<const ActiveRegion*>> byArea;
  for (const ActiveRegion& region : regions) {
    if (!region.areaType.empty()) byArea[region.areaType].push_back(&region);
  }

  std::vector<AreaSampleSummary> summaries;
  for (const RegionSampleStatus& outcome : outcomes) {
    if (!outcome.sampled || !outcome.fullScan) continue;
    const auto area = byArea.find(outcome.regionId);
    if (area == byArea.end()) continue;
    AreaSampleSummary summary;
    summary.regionId = outcome.regionId;
    summary.timestampMs = timestampMs;
    summary.decisionReason = outcome.decisionReason;
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    uint32_t support = 0;
    for (const ActiveRegion* region : area->second) {
      // Summed as unsigned because signed overflow would be undefined, while unsigned wraps.
      support += static_cast<uint32_t>(region->samplePointCount);
      left = std::min<int64_t>(left, region->x);
      top = std::min<int64_t>(top, region->y);
      right = std::max<int64_t>(right, int64_t{region->x} + region->w);
      bottom = std::max<int64_t>(bottom, int64_t{region->y} + region->h);
    }
    summary.support = static_cast<int32_t>(support);
    summary.box = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                   static_cast<int32_t>(bottom - top)};
    summaries.push_back(std::move(summary));
  }
  // Stable, so summaries with equal ids keep the order of their outcomes.
  std::stable_sort(summaries.begin(), summaries.end(),
                   [](const AreaSampleSummary& a, const AreaSampleSummary& b) { return a.regionId < b.regionId; });
  return summaries;
}

}  // namespace tallyrig::pipeline
