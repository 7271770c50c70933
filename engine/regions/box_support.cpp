/*
 * Counts a box's grid points, and the active and evidence ones among them, in one of two ways. A
 * grid whose arrays match its column and row counts is walked row by row, with a binary search for
 * the columns inside the box; otherwise each point is tested. Excluded points are left out of the
 * total too, so they do not lower a support ratio.
 */
#include "regions/box_support.h"

#include <algorithm>

#include "regions/excluded_rects.h"

namespace tallyrig::regions {

namespace {

bool flagAt(const std::vector<uint8_t>& flags, size_t index) {
  return index < flags.size() && flags[index] != 0;
}

void countPoint(const PointClassification& classification, size_t index, BoxSupport& support) {
  ++support.samplePointCount;
  if (flagAt(classification.active, index)) ++support.activePointCount;
  if (flagAt(classification.evidence, index)) ++support.evidencePointCount;
}

// Compares sizes only; the row walk also relies on x ascending within a row and on one y per row.
bool gridIsRowOrdered(const SampleGrid& grid) {
  return grid.valid && grid.columns > 0 && grid.rows > 0 &&
         static_cast<size_t>(grid.columns) * grid.rows == grid.x.size() &&
         grid.y.size() == grid.x.size();
}

}  // namespace

BoxSupport measureBoxSupport(const SampleGrid& grid, const PointClassification& classification,
                             const PixelRect& box, const config::PreprocessSettings& settings) {
  BoxSupport support;
  const size_t points = grid.x.size();
  // Flags made for another grid size would not line up with these points, so the counts stay zero.
  if (classification.seed.size() != points) return support;
  const std::vector<PixelRect>& excluded = settings.excludedRects;
  const int64_t right = int64_t{box.x} + box.width;
  const int64_t bottom = int64_t{box.y} + box.height;

  if (!gridIsRowOrdered(grid)) {
    for (size_t i = 0; i < points && i < grid.y.size(); ++i) {
      if (rectContains(box, grid.x[i], grid.y[i]) && !insideAnyRect(excluded, grid.x[i], grid.y[i])) {
        countPoint(classification, i, support);
      }
    }
    return support;
  }

  const size_t columns = static_cast<size_t>(grid.columns);
  for (int row = 0; row < grid.rows; ++row) {
    const size_t rowStart = static_cast<size_t>(row) * columns;
    const int rowY = grid.y[rowStart];
    if (rowY < box.y || rowY >= bottom) continue;
    const auto first = grid.x.begin() + static_cast<std::ptrdiff_t>(rowStart);
    const auto last = first + static_cast<std::ptrdiff_t>(columns);
    // Both searches find the first x not below their bound, which keeps the range half-open: for x
    // 5, 15, 25, 35 and a box from 10 to 35, only 15 and 25 count.
    const auto begin = std::lower_bound(first, last, int64_t{box.x},
                                        [](int x, int64_t value) { return x < value; });
    const auto end =
        std::lower_bound(begin, last, right, [](int x, int64_t value) { return x < value; });
    for (auto it = begin; it != end; ++it) {
      const size_t index = static_cast<size_t>(it - grid.x.begin());
      if (!excluded.empty() && insideAnyRect(excluded, *it, rowY)) continue;
      countPoint(classification, index, support);
    }
  }
  return support;
}

}  // namespace tallyrig::regions
