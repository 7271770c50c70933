/*
 * Turns one frame's point colours into ring components in two passes: points outside the excluded
 * rectangles are marked when their colour matches a ring rule, then the marked points are
 * flood-filled into groups. Both passes share the vectors of RingScratch, which are refilled at
 * the start of each call, so a result lasts only until the next call.
 */
#include "regions/ring_collection.h"

#include <algorithm>

#include "regions/excluded_rects.h"

namespace tallyrig::regions {

namespace {

void markRingPoints(const SampleGrid& grid, const PointClassification& current,
                    const config::PreprocessSettings& settings,
                    const std::vector<ColorRule>& ringRules, size_t n, RingScratch& scratch) {
  // The channels may hold fewer entries than the grid; points past the shortest one keep mask 0
  // and rule -1.
  const size_t colours = std::min({current.r.size(), current.g.size(), current.b.size()});
  for (size_t i = 0; i < n && i < colours; ++i) {
    if (insideAnyRect(settings.excludedRects, grid.x[i], grid.y[i])) continue;
    for (size_t rule = 0; rule < ringRules.size(); ++rule) {
      if (ringRules[rule].matches(current.r[i], current.g[i], current.b[i])) {
        scratch.ringMask[i] = 1;
        scratch.ruleIndex[i] = static_cast<int>(rule);
        // The first matching rule wins, so the order of ringRules decides the name when two rules
        // accept one colour.
        break;
      }
    }
  }
}

}  // namespace

void collectRingComponents(const SampleGrid& grid, const PointClassification& current,
                           const config::PreprocessSettings& settings,
                           const std::vector<ColorRule>& ringRules, int frameWidth,
                           int frameHeight, RingScratch& scratch) {
  const int columns = grid.columns;
  const int rows = grid.rows;
  const size_t n = (columns > 0 && rows > 0)
                       ? std::min(static_cast<size_t>(columns) * rows, grid.x.size())
                       : 0;
  scratch.ringMask.assign(n, 0);
  scratch.visited.assign(n, 0);
  scratch.ruleIndex.assign(n, -1);
  scratch.components.clear();
  scratch.componentNames.clear();
  // Comes after the clearing above, so an unusable frame leaves no components of the previous one.
  if (n == 0 || frameWidth <= 0 || frameHeight <= 0) return;
  markRingPoints(grid, current, settings, ringRules, n, scratch);

  const double cellW = static_cast<double>(frameWidth) / columns;
  const double cellH = static_cast<double>(frameHeight) / rows;
  for (size_t start = 0; start < n; ++start) {
    if (scratch.ringMask[start] == 0 || scratch.visited[start] != 0) continue;
    std::vector<RingPoint> component;
    scratch.stack.clear();
    scratch.stack.push_back(static_cast<int>(start));
    scratch.visited[start] = 1;
    while (!scratch.stack.empty()) {
      const int index = scratch.stack.back();
      scratch.stack.pop_back();
      // From pixels to cells: 1920 pixels over 96 columns make cells of 20, so x = 970 becomes
      // 48.5.
      component.push_back({grid.x[index] / cellW, grid.y[index] / cellH});
      const int row = index / columns;
      const int column = index % columns;
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
          const int nr = row + dr;
          const int nc = column + dc;
          if ((dr == 0 && dc == 0) || nr < 0 || nr >= rows || nc < 0 || nc >= columns) continue;
          const size_t neighbour = static_cast<size_t>(nr) * columns + nc;
          if (neighbour >= n || scratch.ringMask[neighbour] == 0 ||
              scratch.visited[neighbour] != 0) {
            continue;
          }
          // Marked when pushed, not when popped, so a point with several ring neighbours enters
          // the component once.
          scratch.visited[neighbour] = 1;
          scratch.stack.push_back(static_cast<int>(neighbour));
        }
      }
    }
    scratch.components.push_back(std::move(component));
    // The fill ignores which rule a point matched, so a group can mix rules; its lowest index,
    // start, names it.
    scratch.componentNames.push_back(ringRules[scratch.ruleIndex[start]].id);
  }
}

}  // namespace tallyrig::regions
