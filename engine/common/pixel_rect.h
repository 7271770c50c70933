// An integer rectangle in frame pixels, read half-open: x <= px < x + w.
#pragma once

#include <cstdint>

namespace tallyrig {

struct PixelRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;

  // 64-bit sums, so rectangles reaching past the int32 range never wrap.
  bool contains(int64_t px, int64_t py) const {
    return px >= x && px < int64_t{x} + w && py >= y && py < int64_t{y} + h;
  }

  bool operator==(const PixelRect&) const = default;
};

}  // namespace tallyrig
