/*
 * Labels marked points with a union-find over row runs instead of single points. The first pass
 * collects the runs and where each row's begin, the second walks neighbouring rows in step and
 * joins touching runs, and the last turns roots into component numbers.
 */
#include "regions/grid_components.h"

#include <cstring>

namespace tallyrig::regions {
namespace {

int findRoot(std::vector<int>& parent, int i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

// The root of a set is its first run in row-major order.
void unite(std::vector<int>& parent, int a, int b) {
  const int rootA = findRoot(parent, a);
  const int rootB = findRoot(parent, b);
  if (rootA < rootB) {
    parent[rootB] = rootA;
  } else if (rootB < rootA) {
    parent[rootA] = rootB;
  }
}

}  // namespace

GridComponents labelGridComponents(const SampleGrid& grid, const uint8_t* marks) {
  GridComponents result;
  const int columns = grid.columns;
  const int rows = grid.rows;
  if (columns <= 0 || rows <= 0 || marks == nullptr) return result;

  std::vector<GridRun>& runs = result.runs;
  // Row r owns runs rowStart[r] up to rowStart[r + 1], hence the extra entry; an empty row has
  // equal bounds.
  std::vector<int> rowStart(static_cast<size_t>(rows) + 1, 0);
  for (int row = 0; row < rows; ++row) {
    rowStart[row] = static_cast<int>(runs.size());
    const uint8_t* line = marks + static_cast<size_t>(row) * columns;
    int column = 0;
    while (column < columns) {
      while (column < columns && line[column] == 0) ++column;
      if (column == columns) break;
      const int first = column;
      while (column < columns && line[column] != 0) ++column;
      runs.push_back({row, first, column - 1, 0});
    }
  }
  rowStart[rows] = static_cast<int>(runs.size());

  std::vector<int> parent(runs.size());
  for (size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<int>(i);
  for (int row = 1; row < rows; ++row) {
    int above = rowStart[row - 1];
    int below = rowStart[row];
    while (above < rowStart[row] && below < rowStart[row + 1]) {
      const GridRun& a = runs[above];
      const GridRun& b = runs[below];
      // The added 1 lets corners touch: a run ending at column 4 joins one starting at 5 but not
      // one starting at 6.
      if (a.last + 1 < b.first) {
        ++above;
      } else if (b.last + 1 < a.first) {
        ++below;
      } else {
        unite(parent, above, below);
        // The run that ends first can touch nothing further in the other row, since runs in a row
        // are at least one unmarked column apart.
        if (a.last < b.last) {
          ++above;
        } else {
          ++below;
        }
      }
    }
  }

  std::vector<int> componentOfRoot(runs.size(), -1);
  for (size_t i = 0; i < runs.size(); ++i) {
    const int root = findRoot(parent, static_cast<int>(i));
    // A root is the earliest run of its set, so it is met first and the numbers follow first
    // points.
    if (componentOfRoot[root] < 0) componentOfRoot[root] = result.count++;
    runs[i].component = componentOfRoot[root];
  }
  return result;
}

}  // namespace tallyrig::regions
