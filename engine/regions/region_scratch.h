// Work buffers the region stages reuse from frame to frame; they carry nothing
// from one frame to the next, only their capacity.
#pragma once

#include <cstdint>
#include <vector>

namespace tallyrig::regions {

struct RegionScratch {
  std::vector<uint8_t> visited;  // one byte per grid point
  std::vector<int> queue;        // grid indices of the component being grown
  // Split stage: dense-component label per grid point, the points of the
  // component being cut and its point count per grid row.
  std::vector<int32_t> labels;
  std::vector<int> componentPoints;
  std::vector<int32_t> rowCounts;
};

}  // namespace tallyrig::regions
