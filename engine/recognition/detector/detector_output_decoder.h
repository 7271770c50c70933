// Decodes the detector model's raw output [1, 32, N] (or [32, N]) into scored,
// class-agnostically de-duplicated card boxes. Rows 0..3 are cx, cy, w, h (fractions of
// the input canvas, or its pixels when above 1.5); rows 4..31 the scores of classes 0..27.
#pragma once

#include <cstdint>
#include <vector>

#include "recognition/detector/detector_params.h"
#include "recognition/detector/detector_result.h"
#include "recognition/detector/model_spec.h"

namespace tallyrig::detector {

// Nothing unless the normalised shape is exactly [32, N], N >= 1, and data is set.
// `trace` may be null; when given it is emptied and records every stage.
std::vector<RawDetection> decodeDetections(const float* data, const std::vector<int32_t>& shape,
                                           const ModelSpec& spec, const DetectorParams& params,
                                           DetectorTrace* trace);

}  // namespace tallyrig::detector
