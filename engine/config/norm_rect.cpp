#include "config/norm_rect.h"

#include <algorithm>
#include <cmath>

namespace tallyrig::config {
namespace {

// Clamping happens in double so that values such as 1e10, infinities and NaN never
// reach an integer conversion they would overflow.
int32_t clampedPixel(double value, int32_t limit) {
  if (std::isnan(value)) return 0;
  return static_cast<int32_t>(std::clamp(value, 0.0, static_cast<double>(std::max(limit, 0))));
}

PixelRect fromEdges(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

PixelRect toPixelRect(const NormRect& rect, int32_t frameWidth, int32_t frameHeight) {
  const double left = std::trunc(frameWidth * rect.x);
  const double top = std::trunc(frameHeight * rect.y);
  const double width = std::trunc(frameWidth * rect.w);
  const double height = std::trunc(frameHeight * rect.h);
  return fromEdges(clampedPixel(left, frameWidth), clampedPixel(top, frameHeight),
                   clampedPixel(left + width, frameWidth), clampedPixel(top + height, frameHeight));
}

PixelRect toPixelRectFloorCeil(const NormRect& rect, int32_t frameWidth, int32_t frameHeight) {
  const double left = std::floor(std::max(0.0, rect.x) * frameWidth);
  const double top = std::floor(std::max(0.0, rect.y) * frameHeight);
  const double right = std::ceil(std::max(0.0, rect.x + rect.w) * frameWidth);
  const double bottom = std::ceil(std::max(0.0, rect.y + rect.h) * frameHeight);
  return fromEdges(clampedPixel(left, frameWidth), clampedPixel(top, frameHeight),
                   clampedPixel(right, frameWidth), clampedPixel(bottom, frameHeight));
}

bool isValidNormRect(const NormRect& rect) {
  if (std::isnan(rect.x) || std::isnan(rect.y) || std::isnan(rect.w) || std::isnan(rect.h)) return false;
  constexpr double kFarEdgeLimit = 1.000001;
  return rect.x >= 0.0 && rect.y >= 0.0 && rect.w > 0.0 && rect.h > 0.0 &&
         rect.x + rect.w <= kFarEdgeLimit && rect.y + rect.h <= kFarEdgeLimit;
}

}  // namespace tallyrig::config
