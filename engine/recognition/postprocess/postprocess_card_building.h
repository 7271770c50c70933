// Raw detector boxes (centre and size on the model input) turned into recognised-card
// records on the picture the detector saw.
#pragma once

#include <cstdint>
#include <vector>

#include "recognition/detector/detector_result.h"
#include "recognition/detector/letterbox.h"
#include "recognition/postprocess/card_detection.h"

namespace tallyrig::postprocess {

// Top-left corner and size as fractions of the letterboxed source picture.
struct SourceBox {
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
};

// Undoes the letterbox's padding and scale: the exact inverse of placing the source at
// scale x source + pad on the model input. A letterbox that was never computed (no
// source or input size, or no usable scale) is taken as no letterbox at all.
SourceBox letterboxToSource(const detector::RawDetection& raw, const detector::Letterbox& letterbox);

// One record per raw detection in input order; a detection with a non-finite box or
// score, or a class without a label, is dropped and counted. `invalidCounter` may be null.
std::vector<CardDetection> buildCardDetections(const std::vector<detector::RawDetection>& raw,
                                               const detector::Letterbox& letterbox,
                                               uint64_t* invalidCounter);

}  // namespace tallyrig::postprocess
