// The staggered sample grid region analysis classifies instead of every pixel.
#pragma once

#include <cstdint>
#include <vector>

namespace tallyrig::regions {

// Points in row-major order (index = row * columns + column); odd rows are
// shifted right by half a cell.
struct SampleGrid {
  bool valid = false;
  int columns = 0;
  int rows = 0;
  std::vector<int> x;               // pixel column of each point
  std::vector<int> y;               // pixel row of each point
  std::vector<int64_t> byteOffset;  // y * rowStride + 4 * x

  int pointCount() const { return static_cast<int>(x.size()); }
};

// The empty grid for impossible geometry (non-positive size, a stride below
// 4 * width, more than 999,999,999 pixels); a valid grid without points for a
// frame too thin to hold one row of them.
SampleGrid buildSampleGrid(int width, int height, int longSidePoints, int rowStride);

}  // namespace tallyrig::regions
