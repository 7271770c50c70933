// How much two axis-aligned boxes overlap: the one intersection-over-union that the
// detector's suppression, region tracking and merging, and the detector evaluation
// all use.
#pragma once

#include "common/pixel_rect.h"

namespace tallyrig {

// A box by its edges: left <= x < right, top <= y < bottom.
struct BoxEdges {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
};

BoxEdges edgesOf(const PixelRect& rect);

// A box given by its centre and size.
BoxEdges edgesOfCentred(double centreX, double centreY, double width, double height);

// Intersection area over union area; 0 when the boxes do not overlap. A box with a
// negative width or height has no area.
double intersectionOverUnion(const BoxEdges& a, const BoxEdges& b);
double intersectionOverUnion(const PixelRect& a, const PixelRect& b);

}  // namespace tallyrig
