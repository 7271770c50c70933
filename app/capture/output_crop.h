// Where a window's frame rectangle lies on its monitor's picture: the rectangle moved
// into the output's coordinates and cut to the output's size. The frames and the
// screenshot both use it, so the two always have the same size.
#pragma once

#include "platform/screen_rect.h"

// Empty when nothing of the window is on the output.
inline ScreenRect cropToOutput(const ScreenRect& frame, const ScreenRect& output) {
  int32_t x = frame.left - output.left;
  int32_t y = frame.top - output.top;
  int32_t w = frame.width();
  int32_t h = frame.height();
  if (x < 0) w += x, x = 0;
  if (y < 0) h += y, y = 0;
  if (x + w > output.width()) w = output.width() - x;
  if (y + h > output.height()) h = output.height() - y;
  if (w < 1 || h < 1) return {};
  return {x, y, x + w, y + h};
}
