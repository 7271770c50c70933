// Mapping of cards found on a packed canvas back to the frame, through the tile each
// card overlaps most, followed by removal of the duplicates that overlapping tiles give.
#pragma once

#include <cstdint>
#include <vector>

#include "recognition/planning/detector_input_plan.h"
#include "recognition/postprocess/card_detection.h"

namespace tallyrig::postprocess {

inline constexpr float kMapIouThreshold = 0.45f;
inline constexpr float kMapContainmentThreshold = 0.7f;

// Detections come normalised to the canvas and leave normalised to the frame
// (frameWidth x frameHeight), each cut to the part inside its tile and tagged with the
// tile's region id, track id and area type. A detection that overlaps no tile, has a
// non-finite box, or meets a frame size below 1 is dropped and counted in
// `droppedCounter` (may be null).
std::vector<CardDetection> mapPacked(const std::vector<CardDetection>& detections,
                                     const planning::DetectorInputPlan& plan, int frameWidth,
                                     int frameHeight, uint64_t* droppedCounter);

}  // namespace tallyrig::postprocess
