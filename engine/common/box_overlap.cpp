/*
 * Turns rectangles and centred boxes into edges in double precision, so that one formula computes
 * the overlap for both.
 */
#include "common/box_overlap.h"

#include <algorithm>

namespace tallyrig {
namespace {

double areaOf(const BoxEdges& box) {
  // Each side is clamped by itself; otherwise two negative sides would multiply to a positive
  // area.
  return std::max(0.0, box.right - box.left) * std::max(0.0, box.bottom - box.top);
}

}  // namespace

BoxEdges edgesOf(const PixelRect& rect) {
  // Pixel coordinates stay exact in double, and so do areas below 2^53.
  return {static_cast<double>(rect.x), static_cast<double>(rect.y),
          static_cast<double>(rect.x) + rect.width, static_cast<double>(rect.y) + rect.height};
}

BoxEdges edgesOfCentred(double centreX, double centreY, double width, double height) {
  return {centreX - width / 2.0, centreY - height / 2.0, centreX + width / 2.0, centreY + height / 2.0};
}

double intersectionOverUnion(const BoxEdges& a, const BoxEdges& b) {
  const double width = std::min(a.right, b.right) - std::max(a.left, b.left);
  const double height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  // Boxes that merely touch share an edge of width 0 and count as not overlapping.
  if (width <= 0.0 || height <= 0.0) return 0.0;
  const double intersection = width * height;
  const double unionArea = areaOf(a) + areaOf(b) - intersection;
  // Two 10 x 10 boxes shifted by 5 along x share 50 of 100 + 100 - 50 = 150, which gives 1/3.
  return unionArea > 0.0 ? intersection / unionArea : 0.0;
}

double intersectionOverUnion(const PixelRect& a, const PixelRect& b) {
  return intersectionOverUnion(edgesOf(a), edgesOf(b));
}

}  // namespace tallyrig
