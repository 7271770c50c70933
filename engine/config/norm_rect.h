// Rectangles in normalised frame coordinates: x, y, w, h as fractions of the
// frame's width (x, w) and height (y, h), top-left corner first.
#pragma once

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

}  // namespace tallyrig::config
