// The 8-connected groups of marked sample-grid points, found by row runs: a run is a
// stretch of marked points in one grid row, and two runs of neighbouring rows join
// when their columns overlap or meet at a corner.
#pragma once

#include <cstdint>
#include <vector>

#include "regions/sample_grid.h"

namespace tallyrig::regions {

struct GridRun {
  int row = 0;
  int first = 0;  // columns first..last
  int last = 0;
  int component = 0;
};

struct GridComponents {
  std::vector<GridRun> runs;  // row-major order
  // Components are numbered 0, 1, ... in the order of their first point (row-major),
  // as a flood fill started from each unvisited point in point order would find them.
  int count = 0;
};

// marks holds one byte per grid point (columns x rows of them); nonzero is marked.
GridComponents labelGridComponents(const SampleGrid& grid, const uint8_t* marks);

}  // namespace tallyrig::regions
