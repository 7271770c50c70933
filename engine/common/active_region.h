// One region where cards appeared, handed by region analysis to the planner,
// the detector input planning and the frame result.
#pragma once

#include <string>

namespace tallyrig {

struct ActiveRegion {
  std::string regionId;  // "region-<track>", "hand-color-..." or a special-area id
  std::string trackId;   // "track-<n>"
  int x = 0;             // box in frame pixels
  int y = 0;
  int w = 0;
  int h = 0;
  double supportRatio = 0.0;  // share of active points inside the box
  int stableFrameCount = 0;
  std::string recordState;  // "active", "reconfirming", "exit_probe", ...
  int samplePointCount = 0;
  int evidencePointCount = 0;
  std::string sourceProbe;  // "normal_active_region" for the track stage
  std::string areaType;     // area name for special-area regions
};

}  // namespace tallyrig
