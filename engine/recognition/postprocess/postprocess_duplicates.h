// Removal of duplicate cards, as overlapping tiles of a packed canvas produce them.
#pragma once

#include <vector>

#include "recognition/postprocess/card_detection.h"

namespace tallyrig::postprocess {

// Keeps the most confident of every group of boxes that overlap by IoU >= iouThreshold
// or where a less confident box lies containmentThreshold or more inside a kept one;
// labels and classes are ignored. The output is ordered by confidence, highest first
// (ties keep their input order; a NaN confidence counts as the lowest).
std::vector<CardDetection> suppressDuplicateDetections(const std::vector<CardDetection>& detections,
                                                       float iouThreshold,
                                                       float containmentThreshold);

}  // namespace tallyrig::postprocess
