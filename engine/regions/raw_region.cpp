#include "regions/raw_region.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "regions/excluded_rects.h"

namespace tallyrig::regions {

namespace {

// Neighbour order of the search: the eight neighbours as (column, row) offsets,
// then two rows up and down, which bridges a single row without seeds.
constexpr std::array<std::array<int, 2>, 10> kNeighbourSteps = {{
    {-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}, {0, -2}, {0, 2}}};

struct Component {
  int firstIndex = 0;
  int pointCount = 0;
  int activeCount = 0;
  int minX = INT_MAX;
  int minY = INT_MAX;
  int maxX = INT_MIN;
  int maxY = INT_MIN;
};

Component growComponent(const SampleGrid& grid, const PointClassification& classification,
                        int start, RegionScratch& buffers) {
  const int columns = grid.columns;
  const int rows = grid.rows;
  Component component;
  component.firstIndex = start;
  buffers.queue.clear();
  buffers.visited[start] = 1;
  buffers.queue.push_back(start);
  for (size_t head = 0; head < buffers.queue.size(); ++head) {
    const int index = buffers.queue[head];
    ++component.pointCount;
    if (classification.active[index] != 0) ++component.activeCount;
    component.minX = std::min(component.minX, grid.x[index]);
    component.maxX = std::max(component.maxX, grid.x[index]);
    component.minY = std::min(component.minY, grid.y[index]);
    component.maxY = std::max(component.maxY, grid.y[index]);
    const int row = index / columns;
    const int column = index % columns;
    for (const auto& [dc, dr] : kNeighbourSteps) {
      const int nr = row + dr;
      const int nc = column + dc;
      if (nr < 0 || nr >= rows || nc < 0 || nc >= columns) continue;
      const int neighbour = nr * columns + nc;
      if (classification.seed[neighbour] == 0 || buffers.visited[neighbour] != 0) continue;
      buffers.visited[neighbour] = 1;
      buffers.queue.push_back(neighbour);
    }
  }
  return component;
}

PixelRect componentBox(const Component& c, double hw, double hh, int frameWidth,
                               int frameHeight) {
  return cellExpandedBox(c.minX, c.minY, c.maxX, c.maxY, hw, hh, frameWidth, frameHeight);
}

// The component's own pixel span, without the half-cell margins of its box.
PixelRect evidenceBoxOf(const Component& c, int frameWidth, int frameHeight) {
  const int x0 = std::clamp(c.minX, 0, frameWidth);
  const int y0 = std::clamp(c.minY, 0, frameHeight);
  const int x1 = std::min(c.maxX + 1, frameWidth);
  const int y1 = std::min(c.maxY + 1, frameHeight);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

int countEvidenceIn(const SampleGrid& grid, const PointClassification& classification,
                    const PixelRect& box) {
  int count = 0;
  for (const int index : classification.evidenceIndices) {
    if (index < 0 || static_cast<size_t>(index) >= grid.x.size()) continue;
    if (rectContains(box, grid.x[index], grid.y[index])) ++count;
  }
  return count;
}

int clampToInt(double value, int limit) {
  return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(limit)));
}

}  // namespace

PixelRect cellExpandedBox(int minX, int minY, int maxX, int maxY, double halfCellWidth,
                                  double halfCellHeight, int frameWidth, int frameHeight) {
  const int left = clampToInt(std::floor(minX - halfCellWidth), frameWidth);
  const int top = clampToInt(std::floor(minY - halfCellHeight), frameHeight);
  const int right = clampToInt(std::ceil(maxX + halfCellWidth + 1), frameWidth);
  const int bottom = clampToInt(std::ceil(maxY + halfCellHeight + 1), frameHeight);
  return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

void extractRawRegions(const SampleGrid& grid, const PointClassification& classification,
                       const config::PreprocessSettings& settings, bool evidenceEnabled,
                       int frameWidth, int frameHeight, std::vector<RawRegion>& rawRegions,
                       std::vector<RawRegionDecision>* decisions, RegionScratch* buffers) {
  rawRegions.clear();
  const int64_t n = int64_t{grid.rows} * grid.columns;
  if (grid.rows <= 0 || grid.columns <= 0 || n <= 0 ||
      classification.seed.size() != static_cast<size_t>(n) ||
      classification.active.size() != static_cast<size_t>(n) ||
      grid.x.size() != static_cast<size_t>(n) || grid.y.size() != static_cast<size_t>(n) ||
      frameWidth <= 0 || frameHeight <= 0) {
    return;
  }
  RegionScratch ownBuffers;
  RegionScratch& work = buffers != nullptr ? *buffers : ownBuffers;
  work.visited.assign(static_cast<size_t>(n), 0);

  const double hw = static_cast<double>(frameWidth) / grid.columns / 2.0;
  const double hh = static_cast<double>(frameHeight) / grid.rows / 2.0;
  const int evidenceMin = std::max(settings.evidenceMinPoints, 0);
  for (int start = 0; start < n; ++start) {
    if (classification.seed[start] == 0 || work.visited[start] != 0) continue;
    const Component component = growComponent(grid, classification, start, work);

    RawRegionDecision decision;
    decision.firstIndex = component.firstIndex;
    decision.box = componentBox(component, hw, hh, frameWidth, frameHeight);
    decision.activePointCount = component.activeCount;
    decision.evidenceEnabled = evidenceEnabled;
    const BoxSupport support = measureBoxSupport(grid, classification, decision.box, settings);
    decision.samplePointCount = support.samplePointCount;
    decision.supportRatio = static_cast<double>(component.activeCount) /
                            std::max(1, support.samplePointCount);
    decision.pointGatePassed = support.samplePointCount >= settings.minRegionSamplePoints;
    if (!decision.pointGatePassed) {
      decision.reason = "observed-below-gate";
    } else {
      decision.evidenceBox = evidenceBoxOf(component, frameWidth, frameHeight);
      decision.evidencePointCount = countEvidenceIn(grid, classification, decision.evidenceBox);
      decision.evidenceGatePassed = !evidenceEnabled || decision.evidencePointCount >= evidenceMin;
      if (!decision.evidenceGatePassed) {
        decision.reason = "evidence-below-min";
      } else {
        RawRegion region;
        region.id = "raw-" + std::to_string(rawRegions.size() + 1);
        region.x = decision.box.x;
        region.y = decision.box.y;
        region.w = decision.box.width;
        region.h = decision.box.height;
        region.componentPointCount = component.pointCount;
        region.samplePointCount = support.samplePointCount;
        region.evidencePointCount = decision.evidencePointCount;
        region.pointDensity = static_cast<double>(component.pointCount) /
                              std::max<int64_t>(1, int64_t{region.w} * region.h);
        region.supportRatio = decision.supportRatio;
        decision.emitted = true;
        decision.reason = "emitted";
        decision.regionId = region.id;
        rawRegions.push_back(std::move(region));
      }
    }
    if (decisions != nullptr) decisions->push_back(std::move(decision));
  }
}

void setMeasuredBox(RawRegion& region, const PixelRect& box, const BoxSupport& support) {
  region.x = box.x;
  region.y = box.y;
  region.w = box.width;
  region.h = box.height;
  region.samplePointCount = support.samplePointCount;
  region.componentPointCount = support.samplePointCount;
  region.evidencePointCount = support.evidencePointCount;
  region.pointDensity = static_cast<double>(support.samplePointCount) /
                        std::max<int64_t>(1, int64_t{box.width} * box.height);
  region.supportRatio =
      static_cast<double>(support.activePointCount) / std::max(1, support.samplePointCount);
}

}  // namespace tallyrig::regions
