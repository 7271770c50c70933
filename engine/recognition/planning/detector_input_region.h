// One active region as the frame pipeline hands it to the detector input planner.
#pragma once

#include <cstdint>
#include <string>

namespace tallyrig::planning {

struct DetectorInputRegion {
  std::string regionId;
  // Box in frame pixels, right and bottom exclusive (x, y, x + w, y + h of the region).
  int32_t x1 = 0;
  int32_t y1 = 0;
  int32_t x2 = 0;
  int32_t y2 = 0;
  std::string sourceProbe;  // for example "hand_active_region_1fps"
  std::string areaType;     // for example "dealer_hand"
  std::string trackId;
  std::string recordState;
  std::string note;  // left empty by the pipeline
};

}  // namespace tallyrig::planning
