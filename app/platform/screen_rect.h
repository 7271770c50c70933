// A rectangle on the desktop in root-window pixels, read half-open like the window
// system's own rectangles: left <= x < right, top <= y < bottom.
#pragma once

#include <cstdint>

struct ScreenRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  // Empty unless left < right and top < bottom.
  bool empty() const { return left >= right || top >= bottom; }
  bool contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const ScreenRect&) const = default;
};
