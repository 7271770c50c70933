// Whether a pixel lies in one of the rectangles region analysis ignores.
#pragma once

#include <vector>

#include "common/pixel_rect.h"

namespace tallyrig::preprocess {

inline bool insideAnyRect(const std::vector<PixelRect>& rects, int px, int py) {
  for (const PixelRect& rect : rects) {
    if (rect.contains(px, py)) return true;
  }
  return false;
}

}  // namespace tallyrig::preprocess
