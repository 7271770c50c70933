/*
 * Spreads sample points evenly over a frame and precomputes the byte offset of each, so readers
 * can go straight to a pixel. The long side gets the requested number of points and the short side
 * a proportional number, which keeps cells roughly square.
 */
#include "regions/sample_grid.h"

#include <algorithm>
#include <cmath>

namespace tallyrig::regions {

namespace {

constexpr int64_t kMaxGridPixels = 999'999'999;

// llrint rounds half to even in the default rounding mode, which is what keeps
// the points of a row symmetric on frames whose cells are whole pixels.
int roundedPosition(double position, int limit) {
  return static_cast<int>(std::clamp<long long>(std::llrint(position), 0, limit - 1));
}

}  // namespace

SampleGrid buildSampleGrid(int width, int height, int longSidePoints, int rowStride) {
  // Widened to 64 bits before multiplying, so large sizes can't overflow int and slip past the
  // limits.
  if (width < 1 || height < 1 || rowStride < int64_t{4} * width ||
      int64_t{width} * height > kMaxGridPixels) {
    return {};
  }
  const int longSide = std::max(width, height);
  const int shortSide = std::min(width, height);
  const int n = std::min(longSide, std::max(1, longSidePoints));
  // 1920x1080 with 96 points gives 0.5625 * 96 = 54 rows; 1000x1 rounds to 0 rows and returns
  // below without points.
  const int m = static_cast<int>(
      std::lround(static_cast<double>(shortSide) / static_cast<double>(longSide) * n));

  SampleGrid grid;
  grid.valid = true;
  const bool landscape = width >= height;
  grid.columns = landscape ? std::min(n, width) : std::min(m, width);
  grid.rows = landscape ? std::min(m, height) : std::min(n, height);
  if (grid.columns <= 0 || grid.rows <= 0) return grid;

  const double cellW = static_cast<double>(width) / grid.columns;
  const double cellH = static_cast<double>(height) / grid.rows;
  const size_t count = static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.rows);
  grid.x.reserve(count);
  grid.y.reserve(count);
  grid.byteOffset.reserve(count);
  for (int j = 0; j < grid.rows; ++j) {
    const int py = roundedPosition((0.5 + j) * cellH - 0.5, height);
    const double shift = (j % 2 == 1) ? cellW / 2 : 0.0;
    for (int k = 0; k < grid.columns; ++k) {
      // With cells of 20 pixels an even row starts at 9.5, rounded to 10, and an odd one at 20.
      // The last shifted point, 1919.5, rounds to 1920 and is clamped to 1919.
      const int px = roundedPosition((0.5 + k) * cellW - 0.5 + shift, width);
      grid.x.push_back(px);
      grid.y.push_back(py);
      grid.byteOffset.push_back(int64_t{py} * rowStride + int64_t{4} * px);
    }
  }
  return grid;
}

}  // namespace tallyrig::regions
