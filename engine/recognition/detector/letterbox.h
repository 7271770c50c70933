// The centred letterbox that fits a picture into a model input without distortion:
// scaled by the smaller of the two axis ratios, padded equally on both sides (the odd
// pixel goes right and bottom).
#pragma once

#include <cstdint>

#include "recognition/detector/model_spec.h"

namespace tallyrig::detector {

struct Letterbox {
  float scale = 1.0f;
  int32_t scaledWidth = 0;
  int32_t scaledHeight = 0;
  int32_t padLeft = 0;
  int32_t padTop = 0;
  int32_t padRight = 0;
  int32_t padBottom = 0;
  int32_t srcWidth = 0;
  int32_t srcHeight = 0;
  int32_t dstWidth = 0;
  int32_t dstHeight = 0;
};

// Scale 1 and all integers 0 unless both sizes are positive.
Letterbox computeLetterbox(int32_t srcWidth, int32_t srcHeight, const ModelSpec& spec);

}  // namespace tallyrig::detector
