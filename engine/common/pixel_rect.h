// An integer rectangle in frame pixels: x <= px < x + width, y <= py < y + height.
#pragma once

#include <cstdint>

namespace tallyrig {

struct PixelRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

}  // namespace tallyrig
