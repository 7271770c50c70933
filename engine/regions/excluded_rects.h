// Whether a pixel lies in a pixel rectangle, read half-open (x <= px < x + width),
// or in one of the rectangles region analysis ignores.
#pragma once

#include <cstdint>
#include <vector>

#include "common/pixel_rect.h"

namespace tallyrig::regions {

// 64-bit sums, so rectangles reaching past the int32 range never wrap.
inline bool rectContains(const PixelRect& rect, int64_t px, int64_t py) {
  return px >= rect.x && px < int64_t{rect.x} + rect.width && py >= rect.y &&
         py < int64_t{rect.y} + rect.height;
}

inline bool insideAnyRect(const std::vector<PixelRect>& rects, int px, int py) {
  for (const PixelRect& rect : rects) {
    if (rectContains(rect, px, py)) return true;
  }
  return false;
}

}  // namespace tallyrig::regions
