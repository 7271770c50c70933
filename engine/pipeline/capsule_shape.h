// The size and shape test that every capsule candidate of the turn-prompt probe must
// pass, whether it came from a colour blob, a piece of a split blob or an outline.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "config/turn_prompt_config.h"

namespace tallyrig::pipeline {

// Capsule size bounds in full-resolution pixels. All four are fractions of the frame
// width, the heights too, so that they follow the client's scale rather than the
// window's shape.
struct CapsuleLimits {
  int32_t minWidthPx = 1;
  int32_t maxWidthPx = 2;
  int32_t minHeightPx = 1;
  int32_t maxHeightPx = 2;
};

CapsuleLimits capsuleLimitsFor(int32_t frameWidth, const config::TurnPromptConfig& settings);

// What the shape test measured on a box.
struct CapsuleShape {
  double aspect = 0.0;
  double fill = 0.0;
  double thickness = 0.0;
};

// Whether the box of mask (in the mask's pixels; scale maps one mask pixel to that
// many full-resolution pixels) holds a filled capsule: within the size limits, the
// aspect bounds, filled enough and thick enough (a filled capsule's largest inner
// distance is about half its height; an outline or a thin bar stays well below).
// shape, when given, receives what was measured before the test failed or passed.
bool checkCapsuleShape(const cv::Mat& mask, const cv::Rect& box, const config::TurnPromptConfig& settings,
                       int32_t scale, const CapsuleLimits& limits, CapsuleShape* shape = nullptr);

}  // namespace tallyrig::pipeline
