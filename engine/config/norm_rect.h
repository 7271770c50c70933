// Rectangles in normalised frame coordinates: x, y, w, h as fractions of the
// frame's width (x, w) and height (y, h), top-left corner first, and their pixel
// rectangles in a frame, always clamped to the frame (a rectangle outside it gets a
// zero width or height).
#pragma once

#include <cstdint>

#include "common/pixel_rect.h"

namespace tallyrig::config {

struct NormRect {
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
  double h = 0.0;
};

// A rectangle that a document may or may not have given.
struct OptionalNormRect {
  NormRect rect;
  bool set = false;
};

// Inside the frame with a positive size and no NaN; the far edges may pass 1 by
// 0.000001 so that rectangles written with rounded fractions stay valid.
bool isValidNormRect(const NormRect& rect);

// Corner and size truncated separately; the far edge is the sum of the truncated
// corner and size. (0.0625, 0.25, 0.25, 0.5) on 1000 x 500 gives (62, 125, 250, 250).
PixelRect toPixelRect(const NormRect& rect, int32_t frameWidth, int32_t frameHeight);

// Every pixel the rectangle touches: near edges floored, far edges ceiled.
// (0.0625, 0.25, 0.25, 0.5) on 1000 x 500 gives (62, 125, 251, 250).
PixelRect toPixelRectFloorCeil(const NormRect& rect, int32_t frameWidth, int32_t frameHeight);

}  // namespace tallyrig::config
