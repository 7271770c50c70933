// One region followed from frame to frame by the track stage.
#pragma once

#include <cstdint>
#include <string>

#include "common/pixel_rect.h"

namespace tallyrig::regions {

struct RegionTrack {
  std::string id;  // "track-<n>"
  PixelRect box;         // last matched region box
  PixelRect emittedBox;  // box of the last emission or suppressed emission
  int32_t stableFrameCount = 0;
  int32_t missingFrameCount = 0;  // frames since the last match
  std::string state;              // "active" or "reconfirming"
  bool emitted = false;
  bool exitProbeSent = false;
  bool hasEmittedBox = false;
  std::string suppressedBy;  // ring rectangle that last covered the track
  bool alive = false;
  bool matchedThisFrame = false;
  int32_t samplePointCount = 0;
  int32_t evidencePointCount = 0;
  double supportRatio = 0.0;
};

}  // namespace tallyrig::regions
